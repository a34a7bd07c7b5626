#pragma once
// The HID family: the maker's HID pads through the input factory and the
// pad-communication library, and the digitizers (kinds 7 and 8) with their
// fallback to the driver's digitizer reader.
#include <cstdint>
#include <functional>
#include <string>

#include "capture/DeviceFamily.h"
#include "devices/hid/HidInputFactory.h"
#include "devices/hid/HidPenDecryption.h"
#include "devices/hid/HidInputVGV1.h"

namespace pvpad {

// What the HID family needs from the driver, filled by it.
struct THidFamilyServices {
  // The first generation's keys (the key store and the ciphers).
  THidV1KeyServices V1Keys;
  // Confirms a found pad's identity; a first-generation pad's presence asks it.
  std::function<bool(const TDeviceParams& params)> GetDeviceID;
  // 0, or the last-error code of a pad that is not admitted; the search's verdict.
  std::function<int32_t(const TDeviceParams& params)> IsPadAllowed;
  // The admission list's verdict on the serial number an opened pad reports.
  std::function<bool(const std::string& serialNumber)> IsSerialAdmitted;
  // The digitizer reader, for the digitizers the factory has no object for:
  // whether the capture start's Init found one, its start (true when its
  // reports flow), its stop, whether the configured one is attached, and
  // its search thread.
  std::function<bool(DriverGlobals& g)> FindDigitizer;
  std::function<bool(DriverGlobals& g)> StartDigitizer;
  std::function<void(DriverGlobals& g)> StopDigitizer;
  std::function<bool(const TDeviceParams& params)> DigitizerPresent;
  std::function<std::unique_ptr<TSmartSyncThread>(const TFamilySearchRequest& request)> MakeDigitizerSearch;
  // The real-time decryption of the encrypted pads' pen reports; filled by
  // start-up, cleared by shut-down (both while no capture runs).
  THidPenDecryption* PenDecryption = nullptr;
};

class THidFamily final : public TDeviceFamily {
 public:
  explicit THidFamily(THidFamilyServices services) : FServices(std::move(services)) {}

  bool Present(const TParamStrParser& parsed, const std::string& settings) override;
  std::unique_ptr<TSmartSyncThread> MakeSearch(const TFamilySearchRequest& request) override;
  std::unique_ptr<TSmartSyncThread> MakeDigitizerSearch(const TFamilySearchRequest& request) override;
  bool StartCapture(DriverGlobals& g, const TDeviceParams& params, const TPadDimension& dimension) override;
  void StopCapture(DriverGlobals& g, int kind, int32_t lParam, bool showLogo) override;
  void InstallDisplay(DriverGlobals& g, const TDeviceParams& params, const TPadDimension& dimension) override;

  const THidFamilyServices& Services() const { return FServices; }
  void SetPenDecryption(THidPenDecryption* decryption) { FServices.PenDecryption = decryption; }

 private:
  bool StartDigitizerCapture(DriverGlobals& g);
  // The display pair of the kind's row over `pad` (borrowed until the next
  // install); the placeholders for a kind without one.
  void InstallPadDisplay(DriverGlobals& g, const TDeviceParams& params, const TPadDimension& dimension,
                         THidInputVG* pad);
  // The capture start's decryption part for an encrypted pad in sign mode:
  // held reports released (decrypted) or dropped; false fails the start.
  bool PrepareDecryption(THidInputVGEncrypted& pad, const std::string& key);

  THidFamilyServices FServices;
  // The use of the factory's object the running capture holds; read and
  // written only under CaptureLock, by the capture's start and stop.
  THidInputRef FCaptureUse;
};

// Reads a HID pad's clock into the record's time stamp.
void GetHidGmt();

}  // namespace pvpad
