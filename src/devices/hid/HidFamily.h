#pragma once
// The HID family: the maker's HID pads through the input factory and the
// pad-communication library.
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
  // The real-time decryption of the encrypted pads' pen reports; filled by
  // start-up, cleared by shut-down (both while no capture runs).
  THidPenDecryption* PenDecryption = nullptr;
};

class THidFamily final : public TDeviceFamily {
 public:
  explicit THidFamily(THidFamilyServices services) : FServices(std::move(services)) {}

  bool Present(const TParamStrParser& parsed, const std::string& settings) override;
  std::unique_ptr<TSmartSyncThread> MakeSearch(const TFamilySearchRequest& request) override;
  bool StartCapture(DriverGlobals& g, const TDeviceParams& params, const TPadDimension& dimension) override;
  void StopCapture(DriverGlobals& g, int kind, int32_t lParam, bool showLogo) override;
  // The class table with the first generation's keys, then the factory.
  void Startup(DriverGlobals& g) override;
  void Shutdown(DriverGlobals& g) override;

  const THidFamilyServices& Services() const { return FServices; }
  // The input factory; null outside start-up and shut-down.
  THidInputFactory* Factory() const { return FFactory.get(); }
  void SetPenDecryption(THidPenDecryption* decryption) { FServices.PenDecryption = decryption; }

 private:
  // The display pair of the kind's row over `pad` (borrowed until the next
  // install); the placeholders for a kind without one.
  void InstallPadDisplay(DriverGlobals& g, const TDeviceParams& params, const TPadDimension& dimension,
                         THidInputVG* pad);
  // The capture start's decryption part for an encrypted pad in sign mode:
  // held reports released (decrypted) or dropped; false fails the start.
  bool PrepareDecryption(THidInputVGEncrypted& pad, const std::string& key);

  THidFamilyServices FServices;
  std::unique_ptr<THidInputFactory> FFactory;
  // The use of the factory's object the running capture holds; read and
  // written only under CaptureLock, by the capture's start and stop.
  THidInputRef FCaptureUse;
};

// Reads a HID pad's clock into the record's time stamp.
void GetHidGmt();

}  // namespace pvpad
