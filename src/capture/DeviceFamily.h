#pragma once
// One interface per device family: presence, search, capture start and stop,
// display. The driver picks the family of a kind in one place
// (driver/DeviceFamilies.h); a family reaches higher layers only through the
// services struct the driver fills.
#include <cstdint>
#include <memory>
#include <string>

#include "capture/SmartSyncThread.h"
#include "model/DeviceKind.h"

namespace pvpad {

struct DriverGlobals;
struct TDeviceParams;
struct TPadDimension;
class TParamStrParser;

enum TSerialPortType : uint8_t { sptProlific = 0, sptNonProlific = 1 };
struct TSerialPortTypeSet {
  bool Prolific = true, NonProlific = true;
  bool Contains(TSerialPortType t) const { return t == sptProlific ? Prolific : NonProlific; }
};

// What a pad search asks of each family.
struct TFamilySearchRequest {
  bool SynchronizeCallback = false;
  TSerialPortTypeSet SerialPortTypes;
  std::string InitialSettings;  // 8-bit, at most 255 characters
  TDeviceKindSet Kinds;         // allowed and asked for; never empty
  bool EnableWintabDevices = false;  // the Wintab search: other tablets
  bool EnableTabletPC = false;       // and TabletPC pens
};

class TDeviceFamily {
 public:
  virtual ~TDeviceFamily() = default;
  TDeviceFamily() = default;
  TDeviceFamily(const TDeviceFamily&) = delete;
  TDeviceFamily& operator=(const TDeviceFamily&) = delete;

  // isRedorAvailable: whether the device of the parsed `settings` is attached.
  virtual bool Present(const TParamStrParser& parsed, const std::string& settings) = 0;
  // The family's search thread for `request`, made suspended; null when the
  // family has none for those kinds.
  virtual std::unique_ptr<TSmartSyncThread> MakeSearch(const TFamilySearchRequest& request) = 0;
  // A second search of the family for the digitizers it reads; none by default.
  virtual std::unique_ptr<TSmartSyncThread> MakeDigitizerSearch(const TFamilySearchRequest& /*request*/) {
    return nullptr;
  }
  // Opens the configured device for a capture; true when it captures.
  // Called under CaptureLock.
  virtual bool StartCapture(DriverGlobals& g, const TDeviceParams& params, const TPadDimension& dimension) = 0;
  // Closes the device of `kind` (the kind the capture started with);
  // `lParam` bit 0 keeps a colour pad in its mode, `showLogo` lets a display
  // show the after-sign logo first. Called under CaptureLock.
  virtual void StopCapture(DriverGlobals& g, int kind, int32_t lParam, bool showLogo) = 0;
  // The display objects of the configured device (the placeholders without one).
  virtual void InstallDisplay(DriverGlobals& g, const TDeviceParams& params, const TPadDimension& dimension) = 0;
};

}  // namespace pvpad
