#pragma once
// The Wintab tablets' family (kinds 2 to 5): the Wintab context opened for a
// capture and closed after it.
#include <functional>
#include <memory>

#include "capture/DeviceFamily.h"

namespace pvpad {

class TWrapper2;
class TWintabTablet;

// What the Wintab family needs from the driver, filled by it.
struct TWintabFamilyServices {
  // 0, or the last-error code of a device that is not admitted; the search's verdict.
  std::function<int32_t(const TDeviceParams& params)> IsPadAllowed;
};

class TWintabFamily final : public TDeviceFamily {
 public:
  explicit TWintabFamily(TWintabFamilyServices services = {});
  ~TWintabFamily() override;
  // A Wintab device counts as present.
  bool Present(const TParamStrParser& parsed, const std::string& settings) override;
  // The Wintab search (kinds 2 to 5) when a Wintab enable is set and no
  // initial settings are given.
  std::unique_ptr<TSmartSyncThread> MakeSearch(const TFamilySearchRequest& request) override;
  bool StartCapture(DriverGlobals& g, const TDeviceParams& params, const TPadDimension& dimension) override;
  void StopCapture(DriverGlobals& g, int kind, int32_t lParam, bool showLogo) override;
  // The packet handler's carrier.
  void Startup(DriverGlobals& g) override;
  void Shutdown(DriverGlobals& g) override;

  // Null outside start-up and shut-down.
  TWrapper2* Handler() const { return FHandler.get(); }

 private:
  // The tablet context closed, disabled and its packet handler removed, once.
  void CloseWintab(DriverGlobals& g);

  TWintabFamilyServices FServices;
  std::unique_ptr<TWrapper2> FHandler;
  std::shared_ptr<TWintabTablet> FTablet;  // the capture's open tablet
};

}  // namespace pvpad
