// Starting and ending a capture, choosing the pad, button handlers.
#include <algorithm>

#include "api/ExportState.h"
#include "PVPad.h"
#include "api/ExportSupport.h"
#include "driver/CaptureControl.h"
#include "driver/DocViewer.h"
#include "driver/PadChoice.h"
#include "driver/PadPresence.h"
#include "driver/PadSettings.h"
#include "model/DeviceKindFilter.h"
#include "model/ParamStrParser.h"
#include "platform/Time.h"
#include "record/BioData.h"
#include "record/BitmapTracer.h"
#include "security/keys/HidKeys.h"

using pvpad::Exports;
using pvpad::TParamStrParser;
using pvpad::ReadRegistryPadSettings;

namespace {

// "name(\"reserved\", True, ..., \"settings\") called."
std::string CalledLine(std::string_view name, const unsigned char* first,
                       std::initializer_list<PVBool> flags, std::string_view settings) {
  // For example, CalledLine("x", r, {1, 0}, "s") gives x("<r>", True, False, "s") called.
  std::string line(name);
  line += "(\"" + Ansi(FromShortString(first)) + "\"";
  for (PVBool f : flags) line += std::string(", ") + BoolText(f);
  line += ", \"" + Ansi(settings) + "\") called.";
  return line;
}

// Sets CaptureStarting under DeviceLock for the life of the object.
class CaptureStartingScope {
 public:
  // The flag is only written while holding this lock. Because the object lives inside
  // startCapture's lambda, the destructor clears the flag on every early return or exception.
  explicit CaptureStartingScope(DriverGlobals& g) : g_(g), lock_(RequiredLock(g.DeviceLock, "DeviceLock")) {
    std::scoped_lock hold(lock_);
    g_.CaptureStarting = true;
  }
  ~CaptureStartingScope() {
    std::scoped_lock hold(lock_);
    g_.CaptureStarting = false;
  }
  // A copy would clear CaptureStarting twice, so copying is forbidden.
  CaptureStartingScope(const CaptureStartingScope&) = delete;
  CaptureStartingScope& operator=(const CaptureStartingScope&) = delete;

 private:
  DriverGlobals& g_;
  std::mutex& lock_;
};

// Shared by stopCapture and stopRead. Every path returns 1, even after a caught exception.
PVBool StopCaptureBody(PIDType* pid, GMTStampType* stamp, int32_t lParam) {
  InitializeDLL();
  ProfilerScope profile("stopCapture");
  auto& g = Globals();
  Log("stopCapture: entering, LParam = 0x" + HexText(uint32_t(lParam), 8));
  // The whole stop is one step against a start on another thread: a start
  // that is still searching makes its filter and opens its pad after it,
  // never in the middle (its filter would be dropped, its frames lost).
  std::scoped_lock capture(g.CaptureLock);
  // Ignore256Pad therefore holds only until the next stop.
  g.Ignore256Levels = false;
  // The tracer stops with every capture; its frames stay for the read-out.
  if (g.globBitmapTracer) g.globBitmapTracer->Stop();
  // Stays zeroed when there is no record, so the host then gets a mask of timer bytes only.
  pvpad::TPadId identity{};
  try {
    // The device is closed and the filter flushed here. The filter object itself is only dropped
    // further down, under BioDataLock.
    pvpad::CloseCaptureDevice(lParam, true);
    pvpad::FlushFrameFilter();
    Log("stopCapture: setting biodata information.");
    {
      std::scoped_lock hold(RequiredLock(g.BioDataLock, "BioDataLock"));
      if (g.globBioData) {
        identity = g.globBioData->PID;
        if (stamp) *stamp = g.globBioData->GMTStamp;
      } else if (stamp) {
        *stamp = GMTStampType{};
      }
    }
    // The identity handed back is masked: each byte combined with the lowest
    // byte of the performance counter, read 1 ms apart.
    Log("stopCapture: querying timer.");
    // One 1 ms sleep per byte, so each call costs at least one millisecond per identity byte.
    for (auto& byte : identity) {
      byte = uint8_t(byte ^ uint8_t(pvpad::platform::PerformanceCounter()));
      pvpad::platform::Sleep(1);
    }
    // Skipped when an exception is thrown above, so *pid is then left unchanged.
    if (pid) *pid = pvpad::ToPIDType(identity);
  } catch (const std::exception& e) {
    // stopCapture never fails: the device is closed as far as it could be.
    Log(std::string("stopCapture: ") + e.what());
  }
  // These resets sit outside the try, so they happen even when closing the device threw.
  g.EmulateSecurity = false;
  g.ForceEmulation = false;
  Exports().EmulateDocument = false;
  Log("stopCapture: removing filter.");
  {
    std::scoped_lock hold(RequiredLock(g.BioDataLock, "BioDataLock"));
    // Same lock as the record read above, so no reader sees the filter half-removed.
    g.globFrameFilter.reset();
  }
  {
    std::scoped_lock hold(g.ValueLock);
    g.SignPageStream.reset();
  }
  g.SignOnCurrentPage = false;
  Log("stopCapture: exiting.");
  return 1;
}

}  // namespace

extern "C" {

PVBool startCapture(const PVShortString reserved, PVBool Checkpad, PVBool AllowDialog,
                    PVBool NoAutoSearch, PVBool UseRegistry, unsigned char* settings,
                    int32_t capacity) {
  return Guarded("startCapture", PVBool{0}, [&] {
    InitializeDLL();
    ProfilerScope profile("startCapture");
    if (LogEnabled())
      Log(CalledLine("startCapture", reserved, {Checkpad, AllowDialog, NoAutoSearch, UseRegistry},
                     FromCapacityString(settings, capacity)));
    auto& g = Globals();
    // Read once, so every check in this start uses the same options.
    const uint32_t options = g.DriverOptions;
    g.EmulateSecurity = (options & PVPAD_OPT_EMULATE_SECURITY) != 0;
    g.ForceEmulation = (options & PVPAD_OPT_FORCE_EMULATION) != 0;
    // Cleared before any early return, so a failure below is not mistaken for the previous one.
    g.LastPadError = PVPAD_ERROR_NONE;
    pvpad::ImportHidKeys();
    // From here until the lambda returns, CaptureStarting is set under DeviceLock.
    CaptureStartingScope starting(g);
    pvpad::CloseDocViewer(false);
    Log("startCapture: entering.");
    // Returns 0 without changing the host's settings buffer.
    if (pvpad::CaptureRunning()) {
      // The running capture keeps its port; the search below would not find it.
      Log("startCapture: a capture is already running; stopCapture ends it first.");
      return PVBool{0};
    }
    // A start that fails before the device part leaves no traced frames of the last capture either.
    if (g.globBitmapTracer) {
      g.globBitmapTracer->Stop();
      g.globBitmapTracer->Clear();
    }
    std::string text = FromCapacityString(settings, capacity);
    // The registry replaces what the host passed and is written back at once.
    if (UseRegistry) {
      text = pvpad::WithinCapacity(ReadRegistryPadSettings(), capacity);
      // Each step writes the text back, so after a failure the host's buffer still shows the last
      // settings tried.
      ToCapacityString(text, settings, capacity);
    }
    bool found = true;
    // With pad search disabled, found stays true and the host's settings are used as given.
    if ((options & PVPAD_OPT_NO_PAD_SEARCH) == 0) {
      Log("startCapture: calling FastGetDeviceSettings.");
      found = pvpad::FastGetDeviceSettings(Checkpad, AllowDialog, NoAutoSearch, UseRegistry, text, capacity);
      ToCapacityString(text, settings, capacity);
    }
    if (found) {
      // The device-kind filter may rewrite the settings, so the result is trimmed to capacity
      // again before it is applied.
      if (g.globDeviceKindFilter) text = g.globDeviceKindFilter->CheckAllowed(text);
      text = pvpad::WithinCapacity(text, capacity);
      ToCapacityString(text, settings, capacity);
      found = pvpad::ApplyPadSettings(text);
    }
    if (!found) {
      Log("startCapture: unable to locate serial device.");
      return PVBool{0};
    }
    Log("startCapture: calling StartReadFoo.");
    // Only this step starts reading; its result is startCapture's result.
    return PVBool(pvpad::StartReadFoo());
  });
}

PVBool checkConnectedPad(const PVShortString reserved, PVBool AllowDialog, PVBool NoAutoSearch,
                         PVBool UseRegistry, unsigned char* settings, int32_t capacity) {
  return Guarded("checkConnectedPad", PVBool{0}, [&] {
    InitializeDLL();
    std::string text = FromCapacityString(settings, capacity);
    if (LogEnabled())
      Log(CalledLine("checkConnectedPad", reserved, {AllowDialog, NoAutoSearch, UseRegistry}, text));
    // Checkpad is always passed as true here, unlike in startCapture.
    const bool found = pvpad::FastGetDeviceSettings(true, AllowDialog, NoAutoSearch, UseRegistry, text, capacity);
    ToCapacityString(text, settings, capacity);
    return PVBool(found);
  });
}

PVBool configurePad(const PVShortString command, PVBool UseForm2, PVBool AutoSearch,
                    PVBool UseRegistry, unsigned char* settings, int32_t capacity) {
  return Guarded("configurePad", PVBool{0}, [&] {
    InitializeDLL();
    std::string text = FromCapacityString(settings, capacity);
    if (LogEnabled())
      Log(CalledLine("configurePad", command, {UseForm2, AutoSearch, UseRegistry}, text));
    const bool result = pvpad::ConfigurePad(FromShortString(command), UseForm2, AutoSearch, UseRegistry, text, capacity);
    ToCapacityString(text, settings, capacity);
    return PVBool(result);
  });
}

PVBool stopCapture(PIDType* pid, GMTStampType* stamp, int32_t LParam) {
  // The fallback value is 1, so stopCapture reports success even when Guarded catches an
  // exception.
  return Guarded("stopCapture", PVBool{1}, [&] { return StopCaptureBody(pid, stamp, LParam); });
}

PVBool stopRead(PIDType* pid, GMTStampType* stamp) {
  return Guarded("stopRead", PVBool{1}, [&] {
    InitializeDLL();
    Log("StopRead called.");
    if (auto& tracer = Globals().globBitmapTracer) tracer->Stop();
    return StopCaptureBody(pid, stamp, 0);
  });
}

PVBool isRedorAvailable(const PVShortString settings) {
  return Guarded("isRedorAvailable", PVBool{0}, [&] {
    InitializeDLL();
    return PVBool(pvpad::IsRedorAvailable(FromShortString(settings)));
  });
}

PVBool Is256Pad(void) {
  return Guarded("Is256Pad", PVBool{0}, [&] {
    InitializeDLL();
    auto& g = Globals();
    std::scoped_lock hold(RequiredLock(g.BioDataLock, "BioDataLock"));
    // Is256Pad reports true when either the captured record says so or the parsed settings allow a
    // maximum pressure of 255 or more. Ignore256Levels plays no part in this answer.
    const bool pad255 = g.globBioData && g.globBioData->Pad255;
    const bool kind255 =
        g.globPSP && WithPSP(g, [](const TParamStrParser& psp) { return psp.GetMaxPressure() >= 255; });
    return PVBool(pad255 || kind255);
  });
}

void Ignore256Pad(void) {
  Guarded("Ignore256Pad", [&] {
    InitializeDLL();
    Globals().Ignore256Levels = true;
  });
}

void RegisterBigButtonHandler(PVProcedure handler) {
  Guarded("RegisterBigButtonHandler", [&] {
    InitializeDLL();
    Globals().BigButtonHandler = handler;
  });
}

void RegisterSmallButtonHandler(PVProcedure handler) {
  Guarded("RegisterSmallButtonHandler", [&] {
    InitializeDLL();
    Globals().SmallButtonHandler = handler;
  });
}

PVBool startRead(void) {
  // Starts reading with the settings already applied by an earlier startCapture.
  return Guarded("startRead", PVBool{0}, [&] { return PVBool(pvpad::StartReadFoo()); });
}

void clearBioData(void) {
  Guarded("clearBioData", [&] { pvpad::ClearBioData(); });
}

}  // extern "C"
