#pragma once
// The Wintab tablets' family (kinds 2 to 5): the Wintab context opened for a
// capture and closed after it.
#include "capture/DeviceFamily.h"

namespace pvpad {

class TWintabFamily final : public TDeviceFamily {
 public:
  // A Wintab device counts as present.
  bool Present(const TParamStrParser& parsed, const std::string& settings) override;
  // TODO(Wintab): the Wintab search (kinds 2 to 5) when a Wintab enable is set
  // and no initial settings are given.
  std::unique_ptr<TSmartSyncThread> MakeSearch(const TFamilySearchRequest& request) override;
  bool StartCapture(DriverGlobals& g, const TDeviceParams& params, const TPadDimension& dimension) override;
  void StopCapture(DriverGlobals& g, int kind, int32_t lParam, bool showLogo) override;
  void InstallDisplay(DriverGlobals& g, const TDeviceParams& params, const TPadDimension& dimension) override;
};

// The tablet context closed, disabled and its packet handler removed, once.
void CloseWintab(DriverGlobals& g);

}  // namespace pvpad
