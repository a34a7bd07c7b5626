#pragma once
// The biometric data of the current signature; used only under BioDataLock.
namespace pvpad {

class TBioData {
 public:
  TBioData() = default;
  bool Pad255 = false;  // the pressure of this capture has 256 levels
};

}  // namespace pvpad
