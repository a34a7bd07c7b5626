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

class TWrapper;
class TSerialPort;

// What the serial family needs from the driver, filled by it.
struct TSerialFamilyServices {
  // The "Unhandled exception in <routine>" box before an exception passes on.
  std::function<void(std::string_view routine, std::string_view message)> ShowUnhandledException;
  // setCom's and setPadType's work, which the port probe does too.
  std::function<void(DriverGlobals& g, uint8_t port)> SetComPort;
  std::function<void(DriverGlobals& g, std::string_view type)> SetPadTypeText;
};

class TSerialFamily final : public TDeviceFamily {
 public:
  explicit TSerialFamily(TSerialFamilyServices services);
  ~TSerialFamily() override;

  bool Present(const TParamStrParser& parsed, const std::string& settings) override;
  std::unique_ptr<TSmartSyncThread> MakeSearch(const TFamilySearchRequest& request) override;
  bool StartCapture(DriverGlobals& g, const TDeviceParams& params, const TPadDimension& dimension) override;
  void StopCapture(DriverGlobals& g, int kind, int32_t lParam, bool showLogo) override;
  // The receive parser collects the type answer again.
  void OnStartRead(DriverGlobals& g) override;
  // The receive parser's capture state.
  void ResetForCapture(DriverGlobals& g) override;
  // The wrapper with the capture port on the shared capture object, which
  // start-up made first.
  void Startup(DriverGlobals& g) override;
  void Shutdown(DriverGlobals& g) override;

  // Null outside start-up and shut-down.
  TWrapper* Wrapper() const { return FWrapper.get(); }
  TSerialPort* Comm() const;
  // checkCom's work through the family's services.
  std::string CheckComPort(uint8_t port, platform::Event* stop = nullptr) const;

  const TSerialFamilyServices& Services() const { return FServices; }

 private:
  TSerialFamilyServices FServices;
  std::unique_ptr<TWrapper> FWrapper;
};

// checkCom's work: the pad type found on the port, "no pad" when none; a set
// `stop` ends the probe at once.
std::string CheckComPort(const TSerialFamilyServices& services, uint8_t port, platform::Event* stop = nullptr);

}  // namespace pvpad
