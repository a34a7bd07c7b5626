/*
 * Lists the HID pads through the pad library on a progress thread and reports each accepted one.
 * Execute walks the library's device enumeration and hands each handle to CheckSingleDevice. That
 * method filters by the kind derived from vendor and product id, builds a TDeviceParams, and asks
 * the admission callback for an error code before ReportDevice. The pass ends with SetFinished
 * and, when set, OnFinish.
 */
#include "devices/hid/PvPadComSearchThread.h"

#include <cstdio>
#include <exception>
#include <utility>

#include "base/Log.h"
#include "base/FileLog.h"
#include "base/ShortString.h"
#include "model/VidsArray.h"
#include "platform/Codepage.h"

namespace pvpad {

// The primary vendor list is checked first, so a vid found in both lists gets SearchName.
std::string PvPadComDisplayName(TDeviceKind kind, uint32_t vid) {
  const TKindRow* row = ModelRowOfKind(kind);
  if (!row) return {};
  if (ModelVids().IsValid(vid)) return row->SearchName;
  if (ExtraModelVids().IsValid(vid)) return row->SearchNameExtra;
  return {};
}

TPvPadComSearchThread::TPvPadComSearchThread(bool synchronizeCallback, TPvPadCom& padCom,
                                             std::function<int32_t(const TDeviceParams&)> admission)
    : TSmartSyncProgressThread(synchronizeCallback, "TPvPadComSearchThread"),
      FPadCom(padCom),
      FUse(padCom),
      FAdmission(std::move(admission)) {}

// Waiting here keeps the thread from outliving FPadCom, FUse and FAdmission.
TPvPadComSearchThread::~TPvPadComSearchThread() { WaitFor(); }

void TPvPadComSearchThread::Execute() {
  Log("TPvPadComSearchThread.Execute: entering");
  // Progress is one step: 1/0 now, 1/1 only when the enumeration loop ends without an exception.
  SetProgress(1, 0);
  Log("TPvPadComSearchThread.Execute: step 1.");
  ReportPortAdd(kPortPadLibrary);
  Log("TPvPadComSearchThread.Execute: step 2.");
  try {
    Log("TPvPadComSearchThread.Execute: step 3.");
    Log("TPvPadComSearchThread.Execute: GetDeviceCount = " + std::to_string(int32_t(FPadCom.GetDeviceCount())));
    // Enumeration stops at a zero handle or on Terminate; a terminated pass still sets progress to
    // 1/1.
    for (TDeviceHandle device = FPadCom.EnumerateDevicesStart(); device != 0 && !Terminated();
         device = FPadCom.EnumerateDevicesNext())
      CheckSingleDevice(device);
    SetProgress(1, 1);
  } catch (const std::exception& e) {
    // After an exception, progress stays 1/0, but SetFinished and OnFinish still run.
    Log(std::string("TPvPadComSearchThread.Execute: exception. ") + e.what());
  }
  SetFinished();
  if (OnFinish) {
    Log("TPvPadComSearchThread.Execute: running OnFinish");
    SmartSynchronize(OnFinish);
  }
}

void TPvPadComSearchThread::CheckSingleDevice(TDeviceHandle device) {
  const uint32_t pid = FPadCom.GetProductId(device, 0);
  const uint32_t vid = FPadCom.GetVendorId(device);
  const TDeviceKind kind = DeviceKindFromIds(vid, pid);
  const bool accepted = PadHidKinds.Contains(kind);
  Log("TPvPadComSearchThread.CheckSingleDevice: the following device found. VendorID = 0x" + HexText(vid, 4) +
      ", , ProductID = 0x" + HexText(pid, 4) + ", PennavoxDevice = " + (accepted ? "True" : "False"));
  if (!accepted) return;
  TDeviceParams params;
  SetDefaultDeviceParams(params);
  params.Kind = kind;
  params.PortNumber = kPortPadLibrary;
  params.DeviceName = platform::Utf16ToAnsi(FPadCom.GetVendorName(device)) + " " +
                      platform::Utf16ToAnsi(FPadCom.GetProductName(device, 0));
  // A non-empty display name replaces the library's vendor-plus-product text.
  if (std::string name = PvPadComDisplayName(kind, vid); !name.empty()) params.DeviceName = std::move(name);
  // Only first-generation kinds carry an ID.
  params.HasID = FirstGenerationKinds.Contains(kind);
  params.HID_VID = vid;
  params.HID_PID = pid;
  params.HID_Usage = 0;
  params.DeviceVersion = int32_t(FPadCom.GetUsbVersion(device));
  params.UniqueID = platform::Utf16ToAnsi(FPadCom.GetSerialNumber(device));
  Log("TPvPadComSearchThread.CheckSingleDevice: Pennavox device found = " + platform::AnsiToUtf8(params.DeviceName));
  // Without an admission callback, every accepted pad is reported with code 0.
  const int32_t code = FAdmission ? FAdmission(params) : 0;
  ReportDevice(params, code);
}

}  // namespace pvpad
