/*
 * Connects the Wintab capture to the device-family interface. Startup makes the TWrapper2 that
 * carries the packet handler, and MakeSearch builds the one-pass search thread. StartCapture opens
 * a tablet into FTablet through StartWintab; StopCapture and Shutdown close it through
 * CloseWintab. The global WintabClosed flag makes the close happen once, and StartWintab reads it
 * to see whether a tablet is already open.
 */
#include "devices/tablet/WintabFamily.h"

#include <utility>

#include "base/Log.h"
#include "capture/SmartSyncThread.h"
#include "devices/display/LcdObjects.h"
#include "devices/tablet/WintabSearchThread.h"
#include "devices/tablet/WintabTablet.h"
#include "devices/tablet/Wrapper2.h"
#include "platform/Codepage.h"
#include "state/DriverGlobals.h"

namespace pvpad {

TWintabFamily::TWintabFamily(TWintabFamilyServices services) : FServices(std::move(services)) {}

TWintabFamily::~TWintabFamily() = default;

bool TWintabFamily::Present(const TParamStrParser& /*parsed*/, const std::string& /*settings*/) { return true; }

std::unique_ptr<TSmartSyncThread> TWintabFamily::MakeSearch(const TFamilySearchRequest& request) {
  // No search is made when the requested kinds share none with WintabKinds, when neither enable is
  // set, or when initial settings are given.
  if ((request.Kinds * WintabKinds).Empty()) return nullptr;
  if (!(request.EnableWintabDevices || request.EnableTabletPC) || !request.InitialSettings.empty()) return nullptr;
  DriverGlobals* g = InstalledGlobals();
  auto admission = FServices.IsPadAllowed;
  // Without an admission service, every find gets code 0.
  if (!admission) admission = [](const TDeviceParams&) { return int32_t{0}; };
  return std::make_unique<TWintabSearchThread>(request.SynchronizeCallback, request.EnableWintabDevices,
                                               request.EnableTabletPC,
                                               WintabLayerPath(g ? g->LibraryFolder : std::string()),
                                               std::move(admission));
}

bool TWintabFamily::StartCapture(DriverGlobals& g, const TDeviceParams& /*params*/,
                                 const TPadDimension& /*dimension*/) {
  if (g.globCapture) g.globCapture->Tablet.With([](TTabletCaptureState& s) { s.TabletDim = TSensorSize{}; });
  Log("StartRead2: using wintab driver (not a Pennavox device).");
  // Any returned name other than "no pad", in any case, counts as success; an EWintabLoad from
  // StartWintab passes out to the caller.
  return !platform::AnsiSameText(StartWintab(FHandler.get(), FTablet), "no pad");
}

void TWintabFamily::StopCapture(DriverGlobals& g, int /*kind*/, int32_t /*lParam*/, bool /*showLogo*/) {
  CloseWintab(g);
}

void TWintabFamily::Startup(DriverGlobals& /*g*/) { FHandler = std::make_unique<TWrapper2>(); }

void TWintabFamily::Shutdown(DriverGlobals& g) {
  // No packet handler runs on the handler once it is freed.
  CloseWintab(g);
  FHandler.reset();
}

void TWintabFamily::CloseWintab(DriverGlobals& g) {
  if (g.WintabClosed) return;
  // FTablet is emptied before the close; the context is closed and disabled before queued messages
  // are dropped and the handler is disarmed.
  if (auto tablet = std::exchange(FTablet, nullptr)) {
    tablet->Close();
    tablet->Disable();
    tablet->RemovePacketHandler();
  }
  g.WintabClosed = true;
}

}  // namespace pvpad
