#pragma once
// The HID digitizers' family (kinds 7 and 8): the driver's digitizer reader
// over the controller's snapshots of the hidraw nodes, and its search.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "capture/DeviceFamily.h"

namespace pvpad {

class TJvHidDeviceController;
class THIDTablet;

// What the digitizer family needs from the driver, filled by it.
struct TDigitizerFamilyServices {
  // 0, or the last-error code of a device that is not admitted; the search's verdict.
  std::function<int32_t(const TDeviceParams& params)> IsPadAllowed;
};

class TDigitizerFamily final : public TDeviceFamily {
 public:
  explicit TDigitizerFamily(TDigitizerFamilyServices services = {});
  ~TDigitizerFamily() override;

  // Whether the reader finds the configured digitizer.
  bool Present(const TParamStrParser& parsed, const std::string& settings) override;
  std::unique_ptr<TSmartSyncThread> MakeSearch(const TFamilySearchRequest& request) override;
  bool StartCapture(DriverGlobals& g, const TDeviceParams& params, const TPadDimension& dimension) override;
  // Kind 7 starts through the reader as kind 8 does, so it stops the same way.
  void StopCapture(DriverGlobals& g, int kind, int32_t lParam, bool showLogo) override;

  // The controller with its error handler, then the reader on it.
  void Startup(DriverGlobals& g) override;
  // The reader, then its controller.
  void Shutdown(DriverGlobals& g) override;
  // Every start looks for the configured digitizer again.
  void PrepareCapture(DriverGlobals& g) override;

  // Null outside start-up and shut-down.
  THIDTablet* Tablet() const { return FTablet.get(); }
  TJvHidDeviceController* Controller() const { return FController.get(); }

 private:
  TDigitizerFamilyServices FServices;
  std::unique_ptr<TJvHidDeviceController> FController;
  std::unique_ptr<THIDTablet> FTablet;
};

}  // namespace pvpad
