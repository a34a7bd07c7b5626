#include "devices/tablet/WintabFamily.h"

#include <utility>

#include "base/Log.h"
#include "capture/SmartSyncThread.h"
#include "devices/display/LcdObjects.h"
#include "devices/tablet/WintabTablet.h"
#include "platform/Codepage.h"
#include "state/DriverGlobals.h"

namespace pvpad {

bool TWintabFamily::Present(const TParamStrParser& /*parsed*/, const std::string& /*settings*/) { return true; }

std::unique_ptr<TSmartSyncThread> TWintabFamily::MakeSearch(const TFamilySearchRequest& /*request*/) {
  return nullptr;
}

bool TWintabFamily::StartCapture(DriverGlobals& /*g*/, const TDeviceParams& /*params*/,
                                 const TPadDimension& /*dimension*/) {
  // TODO(Wintab): the tablet dimension is cleared first.
  Log("StartRead2: using wintab driver (not a Pennavox device).");
  return !platform::AnsiSameText(StartWintab(), "no pad");
}

void TWintabFamily::StopCapture(DriverGlobals& g, int /*kind*/, int32_t /*lParam*/, bool /*showLogo*/) {
  CloseWintab(g);
}

void TWintabFamily::InstallDisplay(DriverGlobals& /*g*/, const TDeviceParams& /*params*/,
                                   const TPadDimension& /*dimension*/) {
  InstallLCDObjects(nullptr, nullptr);
}

void CloseWintab(DriverGlobals& g) {
  if (g.WintabClosed) return;
  if (auto tablet = std::exchange(g.globTablet, nullptr)) {
    tablet->Close();
    tablet->Disable();
    tablet->RemovePacketHandler();
  }
  g.WintabClosed = true;
}

}  // namespace pvpad
