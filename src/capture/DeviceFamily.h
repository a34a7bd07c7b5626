#pragma once
// One interface per device family: presence, search, capture start and stop,
// and the family's own objects. The driver picks the family of a kind in one place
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
  // Opens the configured device for a capture; true when it captures.
  // Called under CaptureLock.
  virtual bool StartCapture(DriverGlobals& g, const TDeviceParams& params, const TPadDimension& dimension) = 0;
  // Closes the device of `kind` (the kind the capture started with);
  // `lParam` bit 0 keeps a colour pad in its mode, `showLogo` lets a display
  // show the after-sign logo first. Called under CaptureLock.
  virtual void StopCapture(DriverGlobals& g, int kind, int32_t lParam, bool showLogo) = 0;

  // The family's start-up objects: made at the start-up step that makes
  // them, freed at the shut-down step that frees them. None by default.
  virtual void Startup(DriverGlobals& /*g*/) {}
  virtual void Shutdown(DriverGlobals& /*g*/) {}
  // The steps every capture start runs on every family, whatever the kind,
  // in this order: the start's re-arming (OnStartRead), the reset of the
  // capture state (ResetForCapture), the preparation before the
  // dimensions are read (PrepareCapture); then StartCapture on the family of
  // the kind alone. Called under CaptureLock.
  virtual void OnStartRead(DriverGlobals& /*g*/) {}
  virtual void ResetForCapture(DriverGlobals& /*g*/) {}
  virtual void PrepareCapture(DriverGlobals& /*g*/) {}
};

}  // namespace pvpad
