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

namespace platform {
class Event;
}
class TSerialFamily;
class TWintabFamily;
class THidFamily;
class TDigitizerFamily;
class THidPenDecryption;
struct TDigitizerDimension;

class TDeviceFamilies {
 public:
  // One object per family id; a missing one stands for the no-device family.
  // The typed accessors below give null for these (a test's families).
  explicit TDeviceFamilies(std::array<std::unique_ptr<TDeviceFamily>, kFamilyIdCount> families);
  // The driver's own families, each kept by its type too.
  TDeviceFamilies(std::unique_ptr<TSerialFamily> serial, std::unique_ptr<TWintabFamily> wintab,
                  std::unique_ptr<THidFamily> hid, std::unique_ptr<TDigitizerFamily> digitizer);
  ~TDeviceFamilies();
  TDeviceFamilies(const TDeviceFamilies&) = delete;
  TDeviceFamilies& operator=(const TDeviceFamilies&) = delete;

  TDeviceFamily& Of(TFamilyId id) const;
  TDeviceFamily& OfKind(int kind) const;
  // Every family in id order, for the steps each capture start runs on all.
  template <class F>
  void ForEach(F&& f) const {
    for (const auto& family : FFamilies) f(*family);
  }

  // The driver's family objects by type; null where another object stands in.
  TSerialFamily* Serial() const { return FSerial; }
  TWintabFamily* Wintab() const { return FWintab; }
  THidFamily* Hid() const { return FHid; }
  TDigitizerFamily* Digitizer() const { return FDigitizer; }

 private:
  std::array<std::unique_ptr<TDeviceFamily>, kFamilyIdCount> FFamilies;
  TSerialFamily* FSerial = nullptr;
  TWintabFamily* FWintab = nullptr;
  THidFamily* FHid = nullptr;
  TDigitizerFamily* FDigitizer = nullptr;
};

// The driver's families with the services it fills.
std::unique_ptr<TDeviceFamilies> MakeDeviceFamilies();
// The no-device family: "Unknown device kind" and the display placeholders at a start.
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

// checkCom's work through the serial family; "no pad" without it.
std::string SerialCheckComPort(uint8_t port, platform::Event* stop = nullptr);

// The HID family's real-time decryption (the library's one decryptor from
// start-up to shut-down); nothing without the driver's HID family.
void SetHidPenDecryption(DriverGlobals& g, THidPenDecryption* decryption);
// Kinds 7 and 8 take their pen area from the digitizer the reader found.
TDigitizerDimension DriverDigitizerDimension();

}  // namespace pvpad
