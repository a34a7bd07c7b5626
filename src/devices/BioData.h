#pragma once
// The biometric data of the current signature.
namespace pvpad {

class TBioData {
 public:
  TBioData() = default;
};

}  // namespace pvpad
