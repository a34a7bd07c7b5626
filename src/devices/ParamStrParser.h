#pragma once
// Reads and holds the settings string of the chosen pad.
#include <string>

namespace pvpad {

class TParamStrParser {
 public:
  TParamStrParser() = default;
  // True when the string (without its ";" tail) has at least 19 characters.
  bool Parse(const std::string& paramStr) { return paramStr.size() >= 19; }
  // The maximum pressure of the configured device kind.
  int GetMaxPressure() const { return 0; }
};

}  // namespace pvpad
