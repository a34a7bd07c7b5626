// Starting and ending a capture, choosing the pad, button handlers.
#include "api/ExportState.h"
#include "api/ExportSupport.h"
#include "driver/PadSettings.h"
#include "model/ParamStrParser.h"
#include "platform/Time.h"
#include "record/BioData.h"
#include "record/BioDataClear.h"

using pvpad::Exports;
using pvpad::ReadRegistryPadSettings;
using pvpad::WriteRegistryPadSettings;

namespace {

// "name(\"reserved\", True, ..., \"settings\") called."
std::string CalledLine(std::string_view name, const unsigned char* first,
                       std::initializer_list<PVBool> flags, std::string_view settings) {
  std::string line(name);
  line += "(\"" + Ansi(FromShortString(first)) + "\"";
  for (PVBool f : flags) line += std::string(", ") + BoolText(f);
  line += ", \"" + Ansi(settings) + "\") called.";
  return line;
}

// Sets CaptureStarting under DeviceLock for the life of the object.
class CaptureStartingScope {
 public:
  explicit CaptureStartingScope(DriverGlobals& g) : g_(g), lock_(Required(g.DeviceLock, "DeviceLock")) {
    std::scoped_lock hold(lock_);
    g_.CaptureStarting = true;
  }
  ~CaptureStartingScope() {
    std::scoped_lock hold(lock_);
    g_.CaptureStarting = false;
  }
  CaptureStartingScope(const CaptureStartingScope&) = delete;
  CaptureStartingScope& operator=(const CaptureStartingScope&) = delete;

 private:
  DriverGlobals& g_;
  std::mutex& lock_;
};

class FlagScope {
 public:
  explicit FlagScope(std::atomic<bool>& flag) : flag_(flag) { flag_ = true; }
  ~FlagScope() { flag_ = false; }
  FlagScope(const FlagScope&) = delete;
  FlagScope& operator=(const FlagScope&) = delete;

 private:
  std::atomic<bool>& flag_;
};

PVBool StopCaptureBody(PIDType* pid, GMTStampType* stamp, int32_t lParam) {
  InitializeDLL();
  ProfilerScope profile("stopCapture");
  auto& g = Globals();
  Log("stopCapture: entering, LParam = 0x" + HexText(uint32_t(lParam), 8));
  g.Ignore256Levels = false;
  // Closing the device by kind and the frame flush come with the device
  // families.
  pvpad::TPadId identity{};
  {
    Log("stopCapture: setting biodata information.");
    std::scoped_lock hold(Required(g.BioDataLock, "BioDataLock"));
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
  for (auto& byte : identity) {
    byte = uint8_t(byte ^ uint8_t(pvpad::platform::PerformanceCounter()));
    pvpad::platform::Sleep(1);
  }
  if (pid) *pid = pvpad::ToPIDType(identity);
  g.EmulateSecurity = false;
  g.ForceEmulation = false;
  Exports().EmulateDocument = false;
  Log("stopCapture: removing filter.");
  {
    std::scoped_lock hold(Required(g.BioDataLock, "BioDataLock"));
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
    const uint32_t options = g.DriverOptions;
    g.EmulateSecurity = (options & 0x80) != 0;
    g.ForceEmulation = (options & 0x800) != 0;
    g.LastPadError = 0;
    CaptureStartingScope starting(g);
    Log("startCapture: entering.");
    if (UseRegistry) ToCapacityString(ReadRegistryPadSettings(), settings, capacity);
    // The pad search and the device start come with the device families;
    // until then no pad is found.
    Log("startCapture: unable to locate serial device.");
    return PVBool{0};
  });
}

PVBool checkConnectedPad(const PVShortString reserved, PVBool AllowDialog, PVBool NoAutoSearch,
                         PVBool UseRegistry, unsigned char* settings, int32_t capacity) {
  return Guarded("checkConnectedPad", PVBool{0}, [&] {
    InitializeDLL();
    if (LogEnabled())
      Log(CalledLine("checkConnectedPad", reserved, {AllowDialog, NoAutoSearch, UseRegistry},
                     FromCapacityString(settings, capacity)));
    // The quick pad check comes with the pad search.
    return PVBool{0};
  });
}

PVBool configurePad(const PVShortString command, PVBool UseForm2, PVBool AutoSearch,
                    PVBool UseRegistry, unsigned char* settings, int32_t capacity) {
  return Guarded("configurePad", PVBool{0}, [&] {
    InitializeDLL();
    const std::string current = FromCapacityString(settings, capacity);
    if (LogEnabled())
      Log(CalledLine("configurePad", command, {UseForm2, AutoSearch, UseRegistry}, current));
    Log("configurePad: start.");
    auto& g = Globals();
    FlagScope inConfigure(g.InConfigurePad);
    const std::string cmd = FromShortString(command);
    if (platform::AnsiSameText(cmd, "registry-load")) {
      Log("configurePad: registry-load.");
      ToCapacityString(ReadRegistryPadSettings(), settings, capacity);
      return PVBool{1};
    }
    Log("configurePad: step 1.");
    if (platform::AnsiSameText(cmd, "registry-save")) {
      Log("configurePad: registry-save.");
      WriteRegistryPadSettings(current);
      return PVBool{1};
    }
    // The configuration window and the silent search come with the windows
    // and the pad search; until then no pad is chosen.
    return PVBool{0};
  });
}

PVBool stopCapture(PIDType* pid, GMTStampType* stamp, int32_t LParam) {
  return Guarded("stopCapture", PVBool{1}, [&] { return StopCaptureBody(pid, stamp, LParam); });
}

PVBool stopRead(PIDType* pid, GMTStampType* stamp) {
  return Guarded("stopRead", PVBool{1}, [&] {
    Log("StopRead called.");
    return StopCaptureBody(pid, stamp, 0);
  });
}

PVBool isRedorAvailable(const PVShortString settings) {
  return Guarded("isRedorAvailable", PVBool{0}, [&] {
    InitializeDLL();
    const std::string text = FromShortString(settings);
    if (LogEnabled()) Log("isRedorAvailable: Entering (" + Ansi(text) + ")");
    if (text.empty()) return PVBool{0};
    pvpad::TParamStrParser parser;
    parser.Parse(text);
    // Wintab settings and HID digitizers count as present; serial and HID pads
    // are probed, which comes with their families.
    const bool result = parser.IsWintab() || parser.Params.Kind == 8;
    Log(std::string("isRedorAvailable: Exiting, result = ") + BoolText(result));
    return PVBool(result);
  });
}

PVBool Is256Pad(void) {
  return Guarded("Is256Pad", PVBool{0}, [&] {
    InitializeDLL();
    auto& g = Globals();
    std::scoped_lock hold(Required(g.BioDataLock, "BioDataLock"));
    const bool pad255 = g.globBioData && g.globBioData->Pad255;
    const bool kind255 = g.globPSP && g.globPSP->GetMaxPressure() >= 255;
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
  return Guarded("startRead", PVBool{0}, [&] {
    InitializeDLL();
    Log("StartReadFoo: Entering.");
    Globals().globSE.Mode = 0;
    // Admission, emulation and the device start come with the device families.
    Log("StartReadFoo: Exiting. Result = False");
    return PVBool{0};
  });
}

void clearBioData(void) {
  Guarded("clearBioData", [&] {
    InitializeDLL();
    Log("ClearBioData called.");
    auto& g = Globals();
    std::scoped_lock hold(Required(g.BioDataLock, "BioDataLock"));
    ClearCapturedBioDataLocked(g);
  });
}

}  // extern "C"
