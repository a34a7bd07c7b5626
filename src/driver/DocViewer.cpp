/*
 * Opens, uses and closes the document viewer pad kept in the globals. OpenDocViewer applies the
 * configured settings to get a use from the HID input factory, opens it, checks the pad's own
 * serial against the filter and stores it in globDocViewer. CloseDocViewer and ReleaseDocViewer
 * move that use out of the globals under DeviceLock into a TViewerGiveBack. Each function declares
 * its TViewerGiveBack before its lock, so the destructor runs after the lock is let go; it waits
 * for button callbacks and then returns the use to the factory. TryViewDocument and
 * DocViewerEnableLcdButton open the viewer on demand and then call the pad under the lock.
 */
#include "driver/DocViewer.h"

#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>

#include "base/Log.h"
#include "base/Profiler.h"
#include "base/ShortString.h"
#include "devices/hid/HidInputFactory.h"
#include "devices/hid/HidInputVGTinzelMBase.h"
#include "driver/CaptureControl.h"
#include "driver/PadChoice.h"
#include "driver/PadSettings.h"
#include "model/DeviceKind.h"
#include "model/DeviceKindFilter.h"
#include "model/DeviceParams.h"
#include "model/PadSerialFilter.h"
#include "model/ParamStrParser.h"
#include "platform/Bitmap.h"
#include "platform/Codepage.h"
#include "state/DriverGlobals.h"

namespace pvpad {

namespace {

using TViewerUse = THidInputUse<THidInputVGTinzelMBase>;

// The highest button code the pad's 8-bit field carries.
constexpr uint32_t kMaxLcdButtonCode = 0xFF;

// The one mutex every read or change of globDocViewer holds; it is a std::mutex, so no code
// holding it may take it again.
std::mutex& ViewerLock(DriverGlobals& g) { return RequiredLock(g.DeviceLock, "DeviceLock"); }

// Gives a use back to the factory; with no lock of ours held, as freeing the
// pad joins its poll thread.
void GiveViewerBack(DriverGlobals& /*g*/, const TViewerUse& use) {
  THidInputFactory* const factory = DriverFactory();
  // An empty use (nothing opened or taken) or a missing factory leaves nothing to give back.
  if (!use || !factory) return;
  try {
    factory->Release(use);
  } catch (const std::exception& e) {
    Log(std::string("CloseDocViewer: ") + e.what());
  }
}

// The viewer's use taken out of the globals under DeviceLock; given back
// when this goes (after the lock). A taken viewer's poll is off by then:
// a display-button callback still running is waited for first, so none
// runs once the export returns.
class TViewerGiveBack {
 public:
  explicit TViewerGiveBack(DriverGlobals& g) : FGlobals(g) {}
  // Only a use taken from the globals waits for callbacks: its button poll may still be running
  // one. A use kept after a refused open goes straight back.
  ~TViewerGiveBack() {
    if (FTaken && FUse) {
      try {
        FUse->WaitForButtonCallbacks();
      } catch (const std::exception& e) {
        Log(std::string("CloseDocViewer: ") + e.what());
      }
    }
    GiveViewerBack(FGlobals, FUse);
  }
  TViewerGiveBack(const TViewerGiveBack&) = delete;
  TViewerGiveBack& operator=(const TViewerGiveBack&) = delete;
  void Take() {
    // Without an open viewer FUse stays empty, so get() gives null and the callers return early.
    if (!FGlobals.globDocViewer) return;
    FUse = *FGlobals.globDocViewer;
    FGlobals.globDocViewer.reset();
    FTaken = true;
  }
  // Holds a use that failed to open so that it goes back after the lock, not under it.
  void Keep(const TViewerUse& use) { FUse = use; }
  THidInputVGTinzelMBase* get() const { return FUse.get(); }

 private:
  DriverGlobals& FGlobals;
  TViewerUse FUse;
  bool FTaken = false;
};

TDeviceParams ConfiguredParams(DriverGlobals& g) {
  return WithPSP(g, [](const TParamStrParser& psp) { return psp.Params; });
}

std::string ConfiguredSettings(DriverGlobals& g) {
  return WithPSP(g, [](const TParamStrParser& psp) { return psp.ParamStr(); });
}

std::string CutToLength(const std::string& text, std::size_t maxLength) {
  return text.size() > maxLength ? text.substr(0, maxLength) : text;
}

// OpenVGTinzel with the factory's use handed out.
bool OpenVGTinzelUse(bool UseRegistry, std::string& Settings, std::size_t maxLength, TViewerUse& use) {
  ProfilerScope profile("OpenVGTinzel");
  auto& g = Globals();
  bool result = false;
  try {
    // With UseRegistry the caller's Settings is replaced by the registry's string, cut to
    // maxLength.
    if (UseRegistry) Settings = CutToLength(ReadRegistryPadSettings(), maxLength);
    // The kind filter may rewrite the settings; the result is cut again because the filter's
    // answer may be longer.
    if (g.globDeviceKindFilter) Settings = CutToLength(g.globDeviceKindFilter->CheckAllowed(Settings), maxLength);
    if (!ApplyPadSettings(Settings)) return false;
    const TDeviceParams params = ConfiguredParams(g);
    // Only the kinds in TinzelKinds can be viewers; any other configured kind fails here, before
    // the factory is asked.
    if (!TinzelKinds.Contains(params.Kind)) return false;
    // The settings hold the serial number in its settings-safe form; the
    // opened pad's own number is checked again.
    if (g.globPadSerialFilter && !g.globPadSerialFilter->MayBeEnabled(params.UniqueID)) {
      Log("OpenVGTinzel: device with serial number " + platform::AnsiToUtf8(params.UniqueID) +
          " is not allowed by filter.");
      return false;
    }
    LogDeviceParams("OpenVGTinzel: globPSP = ", params);
    Log("OpenVGTinzel: opening HID device " + HexText(params.HID_VID, 4) + "/" + HexText(params.HID_PID, 4) + "/" +
        HexText(params.HID_Usage, 4) + "/" + platform::AnsiToUtf8(params.UniqueID));
    THidInputFactory* const factory = DriverFactory();
    Log("OpenVGTinzel: globHIF = 0x" + HexText(reinterpret_cast<uintptr_t>(factory), 2 * sizeof(void*)) + ".");
    // Without a factory, use stays empty and the result is false.
    if (factory) use = factory->GetVGTinzelMBase(params);
    result = use.get() != nullptr;
    Log(std::string("OpenVGTinzel: Result = ") + BoolText(result));
  } catch (const std::exception& e) {
    Log(std::string("OpenVGTinzel: exception. ") + e.what());
  }
  return result;
}

}  // namespace

// Only proves that the factory hands out the configured pad; the use is given back at once, and no
// lock is held.
bool OpenVGTinzel(bool UseRegistry, std::string& Settings, std::size_t maxLength) {
  TViewerUse use;
  const bool result = OpenVGTinzelUse(UseRegistry, Settings, maxLength, use);
  GiveViewerBack(Globals(), use);
  return result;
}

bool OpenDocViewer() {
  ProfilerScope profile("OpenDocViewer");
  auto& g = Globals();
  // Read before DeviceLock is taken. Empty configured settings make OpenVGTinzelUse read the
  // registry instead (UseRegistry = settings.empty()).
  std::string settings = ConfiguredSettings(g);
  // Declared before the lock so that its destructor, which gives the use back, runs after the lock
  // is released.
  TViewerGiveBack refused(g);
  std::scoped_lock hold(ViewerLock(g));
  // A capture's pad is never taken: Open would close it under the capture.
  if (g.CaptureStarting || CaptureRunning()) return false;
  // An open viewer is reused; no second use is taken from the factory.
  if (g.globDocViewer) return true;
  TViewerUse use;
  if (!OpenVGTinzelUse(settings.empty(), settings, kShortStringMax, use)) {
    Log("OpenDocViewer: OpenVGTinzel failed.");
    refused.Keep(use);
    return false;
  }
  bool opened = false;
  try {
    opened = use->OpenUse(false);
    // The earlier MayBeEnabled check used the serial from the settings; this one uses the serial
    // the opened pad reports, and closes the pad if the filter refuses it.
    if (opened && g.globPadSerialFilter && !g.globPadSerialFilter->IsEnabled(use->ReportedSerial())) {
      Log("OpenVGTinzel: device with serial number " + platform::AnsiToUtf8(use->ReportedSerial()) +
          " is not allowed by filter.");
      use->CloseUse();
      opened = false;
    }
  } catch (const std::exception& e) {
    Log(std::string("OpenDocViewer: exception. ") + e.what());
    opened = false;
  }
  if (!opened) {
    Log("OpenDocViewer: globDocViewer.Open failed.");
    // An exception from OpenUse also ends here, so a use that may be half-open still goes back to
    // the factory.
    refused.Keep(use);
    return false;
  }
  // refused holds nothing on this path, so its destructor gives nothing back; the use now lives
  // only in the globals.
  g.globDocViewer = std::make_unique<TDocViewerUse>(use);
  return true;
}

bool CloseDocViewer(bool SetStandBy) {
  auto& g = Globals();
  ProfilerScope profile(std::string("CloseDocViewer(") + BoolText(SetStandBy) + ") called.");
  // Destroyed after hold: the wait for callbacks and the return to the factory happen outside
  // DeviceLock.
  TViewerGiveBack closed(g);
  std::scoped_lock hold(ViewerLock(g));
  closed.Take();
  THidInputVGTinzelMBase* pad = closed.get();
  if (pad == nullptr) return false;
  // A failed stand-by or poll switch is only logged; CloseUse still runs and the call still
  // answers true.
  try {
    if (SetStandBy) pad->SetMode(hmStandBy);
    pad->EnableButtonPoll(false);
  } catch (const std::exception& e) {
    Log(std::string("CloseDocViewer: exception. ") + e.what());
  }
  pad->CloseUse();
  return true;
}

TViewDocResult TryViewDocument(const PVBitmap* Image, bool ShowSignButton, bool SetViewMode) {
  ProfilerScope profile("TryViewDocument");
  TViewDocResult result = vdrError;
  std::string message;
  try {
    // OpenDocViewer takes and releases DeviceLock itself, so another thread may close the viewer
    // before the lock is taken again below.
    if (!OpenDocViewer()) return result;
    if (Image == nullptr) {
      // A null image closes the viewer with stand-by and still answers vdrError.
      CloseDocViewer(true);
      return result;
    }
    const std::optional<TBitmap> bitmap = CopyBitmapFromHandle(Image);
    if (!bitmap) {
      Log("TryViewDocument: the bitmap handle is not a valid bitmap.");
      // An invalid bitmap answers vdrError but leaves the viewer open.
      return result;
    }
    auto& g = Globals();
    std::string pageNumber;
    {
      // ValueLock is released before DeviceLock is taken, so this function never holds both at
      // once.
      std::scoped_lock values(g.ValueLock);
      pageNumber = g.DocumentText;
    }
    std::scoped_lock hold(ViewerLock(g));
    // Checked again under the lock because of the gap after OpenDocViewer.
    if (g.globDocViewer && g.globDocViewer->get()) {
      result = (*g.globDocViewer)->ViewDocument(pageNumber, *bitmap, ShowSignButton, SetViewMode);
      if (result != vdrSuccess) message = "TryViewDocument: globDocViewer.ViewDocument failed.";
    } else {
      message = "TryViewDocument: globDocViewer released by another thread.";
    }
  } catch (const std::exception& e) {
    Log(std::string("TryViewDocument: exception. ") + e.what());
  }
  // Logged after the try block ends, so DeviceLock is no longer held.
  if (!message.empty()) Log(message);
  return result;
}

void DocViewerEnableLcdButton(uint32_t ButtonCode, uint32_t Enable) {
  // The pad's field is 8 bits: a larger code would name another button.
  if (ButtonCode > kMaxLcdButtonCode) {
    Log("DocViewerEnableLcdButton: button code " + std::to_string(ButtonCode) + " is out of range.");
    return;
  }
  // The answer of the button switch is not passed on; a failure to open the viewer only ends the
  // call.
  if (!OpenDocViewer()) return;
  WithDocViewer([&](THidInputVGTinzelMBase& pad) {
    return pad.EnableLcdButton(static_cast<uint8_t>(ButtonCode), Enable != 0);
  });
}

bool WithDocViewer(const std::function<bool(THidInputVGTinzelMBase&)>& call) {
  auto& g = Globals();
  std::scoped_lock hold(ViewerLock(g));
  // Answers false without calling when the viewer is closed or holds an empty use.
  if (!g.globDocViewer || !g.globDocViewer->get()) return false;
  // call runs with DeviceLock held, so it must not call WithDocViewer or any other function here
  // that takes the lock.
  return call(*g.globDocViewer->get());
}

void ReleaseDocViewer() {
  auto& g = Globals();
  TViewerGiveBack released(g);
  std::scoped_lock hold(ViewerLock(g));
  // Unlike CloseDocViewer, the pad gets no stand-by and exceptions are not caught; if one is
  // thrown, the destructor still gives the use back as the stack unwinds.
  released.Take();
  if (released.get() != nullptr) {
    released.get()->EnableButtonPoll(false);
    released.get()->CloseUse();
  }
}

void TDocViewerReopen::Reopen() noexcept {
  // exchange clears the flag, so an explicit Reopen followed by the destructor opens the viewer
  // only once.
  if (!std::exchange(FWasOpen, false)) return;
  try {
    OpenDocViewer();
  } catch (const std::exception& e) {
    Log(std::string("OpenDocViewer: exception. ") + e.what());
  }
}

}  // namespace pvpad
