#pragma once
// What the configuration and pad-ID windows need of the driver, filled by the
// export layer when the library loads (the windows sit below the driver and
// cannot call it). Every entry refuses on the window thread: a driver call
// there could wait for a lock a thread holds while it waits for the window
// thread. Window code reaches them through its form's TDriverWorker.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "PVPad.h"
#include "model/DeviceKind.h"
#include "model/DeviceParams.h"
#include "model/PID.h"
#include "platform/Event.h"

namespace pvpad {

// The configuration wizard's pad search: one phase, started when made; its
// events run on the window thread. Freeing it stops it and waits for its
// threads (not on the window thread).
struct TWizardSearchRequest {
  TDeviceKindSet Kinds;
  bool ProlificPorts = false;  // the ports of USB-serial adapters
  bool OtherPorts = false;     // every other serial port
  bool EnableWintab = false;
  bool EnableTabletPC = false;
};
struct TWizardSearchEvents {
  std::function<void(const TDeviceParams& params, int32_t errorCode)> OnDeviceFound;
  std::function<void(int32_t max, int32_t position)> OnProgress;
  std::function<void()> OnFinish;
};
class TWizardSearch {
 public:
  virtual ~TWizardSearch() = default;
};

// What the configuration window's tablet probe found (no context, no capture state).
struct TWindowTabletProbe {
  bool Present = false;
  std::string WintabID, DeviceName;  // 8-bit
};

struct TWindowServices {
  // The configuration wizard's.
  std::function<std::unique_ptr<TWizardSearch>(const TWizardSearchRequest&, TWizardSearchEvents)> MakeWizardSearch;
  std::function<TPadId()> ReadPID;
  std::function<void(uint8_t oemType)> SetOEMType;
  std::function<void(uint8_t port)> SetCom;
  // The probe's answer for the port; `stop` ends a probe early where it can.
  std::function<std::string(uint8_t port, platform::Event* stop)> CheckCom;
  std::function<void(const std::string& padType)> SetPadType;
  std::function<std::vector<std::string>()> EnumPorts;
  std::function<std::vector<std::string>()> ListUsbSerialPorts;
  std::function<bool(TPadId& pid)> GetPID;
  std::function<bool(const TDeviceParams& params, uint64_t owner)> GetDeviceID;
  std::function<void()> ResetPID;
  std::function<void(const TPadId& pid)> SetPID;
  std::function<TDeviceParams()> ReadConfiguredParams;
  std::function<void(const TDeviceParams& params)> PublishConfiguredParams;
  // The capture start with no stored identity taken for the call.
  std::function<bool()> StartRead;
  std::function<void()> StopRead;
  std::function<void(const PVCanvas* canvas, int32_t width, int32_t height)> RegisterCanvas;
  std::function<void()> UnregisterCanvas;
  std::function<bool()> FramesAvailable;
  std::function<TDataFrame()> GetFrame;
  std::function<void()> ClearBioData;
  std::function<void(bool enabled)> ClearScreenEnabled;
  // The configuration window's Wintab probe and its test's tablet region (screen pixels).
  std::function<TWindowTabletProbe()> ProbeWintab;
  std::function<void(int32_t x1, int32_t y1, int32_t x2, int32_t y2)> SetWintabRegion;
  std::function<TDeviceKindSet()> AllowedKinds;
};

// The installed services (all empty until the export layer installs them).
const TWindowServices& WindowServices();
// Installs a set (a test's fake, or the export layer's); the previous one is replaced.
void InstallWindowServices(TWindowServices services);

// Throws std::logic_error (and logs "WindowServices.<name>: refused on the
// window thread.") on the window thread, std::runtime_error when the service
// is not installed; otherwise calls it.
void CheckServiceCall(std::string_view name, bool installed);
template <class Fn, class... Args>
auto CallService(std::string_view name, const Fn& service, Args&&... args) {
  CheckServiceCall(name, bool(service));
  return service(std::forward<Args>(args)...);
}

// Installs a set for the life of the object and restores the one before.
class ScopedWindowServices {
 public:
  explicit ScopedWindowServices(TWindowServices services) : FPrevious(WindowServices()) {
    InstallWindowServices(std::move(services));
  }
  ~ScopedWindowServices() { InstallWindowServices(std::move(FPrevious)); }
  ScopedWindowServices(const ScopedWindowServices&) = delete;
  ScopedWindowServices& operator=(const ScopedWindowServices&) = delete;

 private:
  TWindowServices FPrevious;
};

}  // namespace pvpad
