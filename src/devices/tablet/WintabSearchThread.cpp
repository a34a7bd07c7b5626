/*
 * Runs one search pass on its thread. When a Wintab enable is set and the thread is not
 * terminated, it reports the Wintab port, probes the layer for its name, turns that name into
 * finds and reports each find with its admission code, between progress 0 and 1 of 1. The thread
 * is marked finished and OnFinish is synchronized in every case.
 */
#include "devices/tablet/WintabSearchThread.h"

#include <exception>
#include <utility>

#include "base/FileLog.h"
#include "devices/tablet/Tablet.h"
#include "devices/tablet/WintabFinds.h"
#include "platform/Codepage.h"

namespace pvpad {

TWintabSearchThread::TWintabSearchThread(bool synchronizeCallback, bool enableWintabDevices, bool enableTabletPC,
                                         std::string layerPath,
                                         std::function<int32_t(const TDeviceParams&)> admission)
    : TSmartSyncProgressThread(synchronizeCallback, "TWintabSearchThread"),
      FEnableWintabDevices(enableWintabDevices),
      FEnableTabletPC(enableTabletPC),
      FLayerPath(std::move(layerPath)),
      FAdmission(std::move(admission)) {}

// Waits for Execute to end before the members it reads are destroyed.
TWintabSearchThread::~TWintabSearchThread() { WaitFor(); }

void TWintabSearchThread::Execute() {
  if ((FEnableWintabDevices || FEnableTabletPC) && !Terminated()) {
    SetProgress(1, 0);
    ReportPortAdd(kPortWintabDevice);
    std::string name;
    try {
      const TWintabProbe probe = ProbeWintab(FLayerPath);
      // An absent or Pennavox tablet leaves the name empty, which still reports one dkNoDevice
      // find.
      if (probe.Present && platform::AnsiLowerCase(probe.WintabID).find("pennavox") == std::string::npos)
        name = probe.DeviceName;
    } catch (const std::exception& e) {
      // A layer without one of its names: no tablet, the search goes on.
      GetFileLog().AddLine(std::string("TWintabSearchThread.Execute: exception. ") + e.what());
    }
    for (TDeviceKind kind : WintabFindKinds(name, FEnableWintabDevices, FEnableTabletPC)) {
      TDeviceParams params;
      params.Kind = kind;
      params.DeviceName = name;
      params.PortNumber = kPortWintabDevice;
      params.HasID = false;
      params.DeviceVersion = 0;
      params.OEMType = 0;
      ReportDevice(params, FAdmission ? FAdmission(params) : 0);
    }
    SetProgress(1, 1);
  }
  SetFinished();
  if (OnFinish) {
    GetFileLog().AddLine("TWintabSearchThread.Execute: running OnFinish");
    SmartSynchronize(OnFinish);
  }
}

}  // namespace pvpad
