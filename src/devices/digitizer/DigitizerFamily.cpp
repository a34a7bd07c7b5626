/*
 * Runs the HID digitizer family on two objects made in Startup: a device controller with the
 * default error handler, and the tablet reader built on that controller. Shutdown removes them in
 * the reverse order. The presence test, the search, each capture's start and stop, and the
 * preparation all go through these two objects. Every method checks for null, so outside start-up
 * and shut-down a call reports no device, gives no search or fails the start.
 */
#include "devices/digitizer/DigitizerFamily.h"

#include "base/Log.h"
#include "base/ShortString.h"
#include "devices/digitizer/HidDeviceController.h"
#include "devices/digitizer/HidSearchThread.h"
#include "devices/digitizer/HidTablet.h"
#include "devices/display/DeviceResources.h"
#include "devices/display/LcdObjects.h"
#include "model/DeviceParams.h"
#include "model/ParamStrParser.h"
#include "platform/Codepage.h"
#include "state/DriverGlobals.h"

namespace pvpad {

TDigitizerFamily::TDigitizerFamily(TDigitizerFamilyServices services) : FServices(std::move(services)) {}

TDigitizerFamily::~TDigitizerFamily() = default;

bool TDigitizerFamily::Present(const TParamStrParser& parsed, const std::string& /*settings*/) {
  // The digitizers are there when the reader finds the configured one.
  return FTablet && FTablet->Present(parsed.Params);
}

std::unique_ptr<TSmartSyncThread> TDigitizerFamily::MakeSearch(const TFamilySearchRequest& request) {
  // Only a request that names at least one HID kind gets a search; an empty intersection with
  // HidKinds means none was asked for.
  if ((request.Kinds * HidKinds).Empty()) return nullptr;
  if (!FController) return nullptr;
  auto admission = FServices.IsPadAllowed;
  // Without a driver verdict every pad is admitted, since 0 is the admitted answer.
  if (!admission) admission = [](const TDeviceParams&) { return int32_t{0}; };
  return std::make_unique<THIDSearchThread>(request.SynchronizeCallback, *FController, request.EnableTabletPC,
                                            std::move(admission));
}

bool TDigitizerFamily::StartCapture(DriverGlobals& g, const TDeviceParams& params, const TPadDimension& /*dimension*/) {
  if (g.UseDefaultForeground) LoadDefaultForeground(g, params.Kind);
  Log("StartRead2: opening HID device " + HexText(params.HID_VID, 4) + "/" + HexText(params.HID_PID, 4) + "/" +
      HexText(params.HID_Usage, 4) + "/" + platform::AnsiToUtf8(params.UniqueID));
  Log("StartRead2: calling globHIF.Get.");
  // A reader that exists but reports itself unavailable fails the start just as a missing one
  // does.
  if (!FTablet || !FTablet->IsAvailable()) {
    Log("StartRead2: HidInput cannot be created.");
    return false;
  }
  Log("StartRead2: globHidTablet initialised");
  // A digitizer that cannot be opened gives no input: the start fails.
  if (!FTablet->StartCapture()) return false;
  Log("StartRead2: globHidTablet data capture started");
  return true;
}

void TDigitizerFamily::StopCapture(DriverGlobals& /*g*/, int /*kind*/, int32_t /*lParam*/, bool /*showLogo*/) {
  InstallLCDObjects(nullptr, nullptr);
  if (FTablet) FTablet->Stop();
  InstallLCDObjects(nullptr, nullptr);
}

void TDigitizerFamily::Startup(DriverGlobals& /*g*/) {
  FController = std::make_unique<TJvHidDeviceController>();
  FController->OnDeviceCreateError = &TDefaultHidErrorHandler::DefaultHandler;
  // The reader is built on the controller, which is why Shutdown resets the reader before the
  // controller.
  FTablet = std::make_unique<THIDTablet>(*FController);
}

void TDigitizerFamily::Shutdown(DriverGlobals& /*g*/) {
  FTablet.reset();
  FController.reset();
}

void TDigitizerFamily::PrepareCapture(DriverGlobals& /*g*/) {
  if (FTablet) FTablet->Init();
}

}  // namespace pvpad
