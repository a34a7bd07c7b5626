#pragma once
// Reads and holds the settings string of the chosen pad.
namespace pvpad {

class TParamStrParser {
 public:
  TParamStrParser() = default;
};

}  // namespace pvpad
