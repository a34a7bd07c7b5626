#include "driver/CaptureControl.h"
#include "driver/DocViewer.h"
#include "PVPad.h"

#include <cstring>
#include <mutex>
#include <string>
#include <string_view>

#include "base/Log.h"
#include "base/FileLog.h"
#include "base/ShortString.h"
#include "base/ThreadSafe.h"
#include "capture/FrameFilter.h"
#include "devices/display/LcdObjects.h"
#include "capture/CaptureShared.h"
#include "driver/DeviceFamilies.h"
#include "driver/PadChoice.h"
#include "driver/Startup.h"
#include "driver/UnhandledMessage.h"
#include "model/DeviceKind.h"
#include "model/DeviceKindNames.h"
#include "model/PID.h"
#include "model/PadDimension.h"
#include "model/ParamStr.h"
#include "model/ParamStrParser.h"
#include "platform/Event.h"
#include "record/BioData.h"
#include "record/BioDataClear.h"
#include "record/BioDataExport.h"
#include "record/BitmapTracer.h"
#include "record/SignFinishedHandler.h"
#include "security/encryptors/Emulation.h"
#include "state/DriverGlobals.h"

namespace pvpad {
namespace {

TDeviceParams ConfiguredDevice(DriverGlobals& g) {
  if (!g.globPSP) throw std::logic_error("the settings parser does not exist");
  return WithPSP(g, [](const TParamStrParser& psp) { return psp.Params; });
}

// The capture state a new start begins from (before the device opens).
void ResetCaptureState(DriverGlobals& g) {
  // The tablets' next packet starts the capture; their accepted area is set anew.
  if (g.globCapture)
    g.globCapture->Tablet.With([](TTabletCaptureState& s) {
      s.TabletFirstPacket = true;
      s.APD = TSensorSize{};
    });
  Families(g).ForEach([&g](TDeviceFamily& family) { family.ResetForCapture(g); });
  if (g.globDataReady) g.globDataReady->Set(true);
  g.SerialInputEnabled = true;
  g.PIDReceived = false;
  {
    std::scoped_lock hold(RequiredLock(g.BioDataLock, "BioDataLock"));
    g.FrameReadIndex = 0;
    // The previous capture's frames, identity and time stamp go, so two
    // captures never mix; the host's output rectangle stays.
    if (g.globBioData) {
      g.globBioData->ClearFrames();
      g.globBioData->PID = TPadId{};
      g.globBioData->GMTStamp = GMTStampType{};
      // A cleared record (clearBioData, GetBioDataString) lost the rectangle
      // of a canvas that is still registered.
      if (g.CanvasOutputRect) g.globBioData->OutputRect = *g.CanvasOutputRect;
    }
    if (g.globBioDataExport) g.globBioDataExport->FreeAll();
  }
  // Nothing of the previous signature is handed out for this one: its
  // picture (a pad that does not make one now would show the old) and the
  // frames traced from it.
  g.ReplaceSignatureSmoothData(nullptr);
  if (g.globBitmapTracer) g.globBitmapTracer->Clear();
  ResetPID(g);
}

// Clears the record as clearBioData does; `framesOnly` for ClearBioDataFrames.
void ClearCaptured(DriverGlobals& g, bool framesOnly) {
  {
    std::scoped_lock hold(RequiredLock(g.BioDataLock, "BioDataLock"));
    if (framesOnly) {
      if (g.globBioData) g.globBioData->ClearFrames();
      g.FrameReadIndex = 0;
      if (g.globBioDataExport) g.globBioDataExport->FreeAll();
    } else {
      ClearCapturedBioDataLocked(g);
    }
  }
  if (g.globEmulation) g.globEmulation->ClearBioData();
}

void EndCapture(DriverGlobals& g) {
  g.CaptureRunning = false;
  g.CaptureKind = dkNoDevice;
}

}  // namespace

bool CaptureRunning() { return Globals().CaptureRunning.load(); }

bool StartReadFoo() {
  InitializeDLL();
  Log("StartReadFoo: Entering.");
  auto& g = Globals();
  std::scoped_lock capture(g.CaptureLock);
  g.globSE.Mode = 0;
  if (g.CaptureRunning) {
    // One capture at a time: the running one keeps its port and HID object.
    Log("StartReadFoo: a capture is already running; stopCapture ends it first.");
    Log("StartReadFoo: Exiting. Result = False");
    return false;
  }
  // Every start begins without traced frames or a trace thread: a serial
  // capture after an encrypted one, or a start that fails, must not hand out
  // the last capture's frames. The encrypted kinds start it again below.
  if (g.globBitmapTracer) {
    g.globBitmapTracer->Stop();
    g.globBitmapTracer->Clear();
  }
  const TDeviceParams params = ConfiguredDevice(g);
  if (const int32_t code = IsPadAllowed(params, true); code != 0) {
    Log("StartReadFoo: IsPadAllowed returned error code " + std::to_string(code));
    g.LastPadError = code;
    return false;
  }
  if (!CheckDevicePublicKey1()) {
    g.LastPadError = PVPAD_ERROR_KEY_HASH_REFUSED;
    return false;
  }
  bool result = false;
  try {
    WithUnhandledMessage("StartReadFoo", [&] {
      result = true;
      if (g.globEmulation) {
        g.globEmulation->Reset();
        const std::unique_ptr<TParamStrParser> psp = WithPSP(g, [](const TParamStrParser& p) { return p.Clone(); });
        g.globEmulation->SetEmulationData(*psp, DeviceKindDisplayName(unsigned(params.Kind)));
        if ((!EncryptedPadKinds.Contains(params.Kind) && g.EmulateSecurity) || g.ForceEmulation) {
          result = g.globEmulation->GenerateAESKey();
          if (!result) Log("StartReadFoo: the emulation made no data key; no capture starts.");
        }
      }
      Families(g).ForEach([&g](TDeviceFamily& family) { family.OnStartRead(g); });
      // Both buttons drop their pending presses.
      if (g.globCapture) g.globCapture->OnStartRead();
      if (g.globSignFinishedHandler) g.globSignFinishedHandler->OnStartRead();
      if (result) result = StartRead2();
      if (result && EncryptedPadKinds.Contains(params.Kind) && g.globBitmapTracer) g.globBitmapTracer->Start();
      if (result) ShowCaptureStartDisplay();
    });
  } catch (...) {
    // Nothing stays open behind a failed start, the trace thread included.
    if (g.globBitmapTracer) g.globBitmapTracer->Stop();
    if (g.CaptureRunning) {
      try {
        CloseCaptureDevice(0, false);
      } catch (...) {
      }
    }
    throw;
  }
  Log(std::string("StartReadFoo: Exiting. Result = ") + BoolText(result));
  return result;
}

bool StartRead2() {
  Log("StartRead2: Entering.");
  auto& g = Globals();
  bool result = false;
  const TDeviceParams params = ConfiguredDevice(g);
  ResetCaptureState(g);
  {
    auto filter = std::shared_ptr<TFrameFilterBase>(CreateFrameFilter(params, g.DriverOptions));
    std::scoped_lock hold(RequiredLock(g.BioDataLock, "BioDataLock"));
    g.globFrameFilter = std::move(filter);
  }
  Families(g).ForEach([&g](TDeviceFamily& family) { family.PrepareCapture(g); });
  TPadDimension dimension;
  GetPadDimensions(params.Kind, params.DeviceVersion, dimension);
  {
    const bool pad255 = WithPSP(g, [](const TParamStrParser& psp) { return psp.GetMaxPressure() >= 255; });
    std::scoped_lock hold(RequiredLock(g.BioDataLock, "BioDataLock"));
    if (g.globBioData) {
      g.globBioData->SetInputDevice(params.Kind, params.DeviceVersion);
      g.globBioData->Pad255 = pad255;
    }
  }
  LogDeviceParams("StartRead2.globPSP: ", params);
  ReleaseDocViewer();
  result = FamilyOf(g, params.Kind).StartCapture(g, params, dimension);
  if (result) {
    g.CaptureKind = params.Kind;
    g.CaptureRunning = true;
  }
  return result;
}

void CloseCaptureDevice(int32_t lParam, bool showLogo) {
  auto& g = Globals();
  // By the device the capture opened; without a capture by the configured one.
  const auto configured = [&g](auto read) { return g.globPSP ? WithPSP(g, read) : decltype(WithPSP(g, read)){}; };
  const int kind = g.CaptureRunning ? int(g.CaptureKind)
                                    : configured([](const TParamStrParser& psp) { return int(psp.Params.Kind); });
  try {
    FamilyOf(g, kind).StopCapture(g, kind, lParam, showLogo);
  } catch (...) {
    EndCapture(g);
    throw;
  }
  EndCapture(g);
}

void FlushFrameFilter() {
  auto& g = Globals();
  std::shared_ptr<TFrameFilterBase> filter;
  {
    std::scoped_lock hold(RequiredLock(g.BioDataLock, "BioDataLock"));
    filter = g.globFrameFilter;
  }
  if (!filter) return;
  filter->OnEndOfLine();
  filter->FinishInput();
  std::scoped_lock hold(RequiredLock(g.BioDataLock, "BioDataLock"));
  TDataFrameEx frame;
  while (filter->ExtractFrame(frame))
    if (g.globBioData) g.globBioData->AddInputFrame(frame);
}

void StopRunningCapture() noexcept {
  try {
    auto& g = Globals();
    std::scoped_lock capture(g.CaptureLock);
    if (!g.CaptureRunning) return;
    Log("StopRunningCapture: closing the running capture.");
    if (g.globBitmapTracer) g.globBitmapTracer->Stop();
    CloseCaptureDevice(0, false);
    FlushFrameFilter();
    g.SerialInputEnabled = false;
    std::scoped_lock hold(RequiredLock(g.BioDataLock, "BioDataLock"));
    g.globFrameFilter.reset();
  } catch (const std::exception& e) {
    try {
      Log(std::string("StopRunningCapture: ") + e.what());
    } catch (...) {
    }
  } catch (...) {
  }
}

void ClearBioData() {
  InitializeDLL();
  Log("ClearBioData called.");
  try {
    WithUnhandledMessage("ClearBioData", [] { ClearCaptured(Globals(), false); });
  } catch (const std::exception& e) {
    Log(std::string("ClearBioData: exception. ") + e.what());
    throw;
  }
}

void ClearBioDataFrames() {
  Log("ClearBioDataFrames called.");
  WithUnhandledMessage("ClearBioDataFrames", [] { ClearCaptured(Globals(), true); });
}

bool GetPIDold(uint8_t (&pid)[5]) {
  InitializeDLL();
  auto& g = Globals();
  Log("GetPIDold: entering.");
  Log("GetPIDold: step 1.");
  if (g.PIDReceivedEvent) g.PIDReceivedEvent->Reset();
  Log("GetPIDold: step 2.");
  auto copy = [&] {
    std::scoped_lock hold(g.ValueLock);
    std::memcpy(pid, g.globPID.data(), 5);
  };
  bool result = false;
  if (g.PIDReceived) {
    Log("GetPIDold: step 3.");
    copy();
    Log("GetPIDold: step 4.");
    result = true;
  } else {
    Log("GetPIDold: step 5.");
    if (g.PIDReceivedEvent) g.PIDReceivedEvent->Wait(2000);
    Log("GetPIDold: step 6.");
    if (g.PIDReceived) {
      Log("GetPIDold: step 7.");
      copy();
      Log("GetPIDold: step 8.");
      result = true;
      Log("GetPIDold: step 9.");
    }
  }
  Log("GetPIDold: step 10.");
  ClearBioDataFrames();
  Log("GetPIDold: exiting.");
  return result;
}

}  // namespace pvpad
