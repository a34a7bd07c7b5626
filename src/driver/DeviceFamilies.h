#pragma once
// The selector: the one place (beside start-up) that names every device
// family. A kind's family comes from its model row; a settings string's
// device part decides the quick pad check.
#include <array>
#include <memory>
#include <string>

#include "capture/DeviceFamily.h"
#include "model/DeviceKind.h"

namespace pvpad {

class TDeviceFamilies {
 public:
  // One object per family id; a missing one stands for the no-device family.
  explicit TDeviceFamilies(std::array<std::unique_ptr<TDeviceFamily>, kFamilyIdCount> families);
  ~TDeviceFamilies();
  TDeviceFamilies(const TDeviceFamilies&) = delete;
  TDeviceFamilies& operator=(const TDeviceFamilies&) = delete;

  TDeviceFamily& Of(TFamilyId id) const;
  TDeviceFamily& OfKind(int kind) const;

 private:
  std::array<std::unique_ptr<TDeviceFamily>, kFamilyIdCount> FFamilies;
};

// The driver's families with the services it fills.
std::unique_ptr<TDeviceFamilies> MakeDeviceFamilies();
// The no-device family: "Unknown device kind" at a start, the display placeholders.
std::unique_ptr<TDeviceFamily> MakeNoDeviceFamily();

// The family of a kind by its row; None outside the kinds.
TFamilyId FamilyOfKind(int kind);
// The quick pad check's rule: a device part beginning "wintab" is a Wintab
// device, one beginning "hid:" a HID device (either case), anything else a
// serial pad's type.
TFamilyId FamilyOfDevicePart(const std::string& settings);

// The installed globals' families (made with the globals).
TDeviceFamilies& Families(DriverGlobals& g);
TDeviceFamily& FamilyOf(DriverGlobals& g, int kind);

}  // namespace pvpad
