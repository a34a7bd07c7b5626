#pragma once
// The serial pads' family: presence by the pad's type answer on its port,
// the COM-port search, the capture port of the wrapper, the serial display.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "capture/DeviceFamily.h"
#include "platform/Event.h"

namespace pvpad {

// What the serial family needs from the driver, filled by it.
struct TSerialFamilyServices {
  // The "Unhandled exception in <routine>" box before an exception passes on.
  std::function<void(std::string_view routine, std::string_view message)> ShowUnhandledException;
};

class TSerialFamily final : public TDeviceFamily {
 public:
  explicit TSerialFamily(TSerialFamilyServices services) : FServices(std::move(services)) {}

  bool Present(const TParamStrParser& parsed, const std::string& settings) override;
  std::unique_ptr<TSmartSyncThread> MakeSearch(const TFamilySearchRequest& request) override;
  bool StartCapture(DriverGlobals& g, const TDeviceParams& params, const TPadDimension& dimension) override;
  void StopCapture(DriverGlobals& g, int kind, int32_t lParam, bool showLogo) override;
  void InstallDisplay(DriverGlobals& g, const TDeviceParams& params, const TPadDimension& dimension) override;

  const TSerialFamilyServices& Services() const { return FServices; }

 private:
  TSerialFamilyServices FServices;
};

// setCom's and setPadType's work.
void SetComPort(DriverGlobals& g, uint8_t port);
void SetPadTypeText(DriverGlobals& g, std::string_view type);
// checkCom's work: the pad type found on the port, "no pad" when none; a set
// `stop` ends the probe at once.
std::string CheckComPort(uint8_t port, platform::Event* stop = nullptr);

}  // namespace pvpad
