/*
 * Implements the queue that carries a worker's synchronised calls to its owner's thread, the base
 * that runs Execute on a std::thread of its own, and the three workers. A worker's Synchronize
 * queues the call and blocks until the owner's Serve runs it; after Close the calls run on the
 * worker itself. Each Execute starts a capture or key write, polls every 100 ms until the pad
 * confirms or Terminate is called, stops what it started and ends with ReportToParent (1 or 2),
 * which the owner polls through ParentResult. Terminate sets the stop event, so a worker's sleep
 * ends at once.
 */
#include "driver/SyncPidThread.h"
#include "PVPad.h"

#include <algorithm>
#include <stdexcept>

#include "base/Log.h"
#include "base/FileLog.h"
#include "base/Helpers.h"
#include "base/LanguageTexts.h"
#include "devices/display/LcdObjects.h"
#include "devices/hid/HidInputVGV1.h"
#include "devices/hid/HidOpenHelperVGV1.h"
#include "platform/Codepage.h"
#include "platform/MessageBox.h"
#include "platform/ThreadTop.h"
#include "platform/Time.h"
#include "security/keys/HidKeys.h"
#include "state/DriverGlobals.h"

namespace pvpad {
namespace {

constexpr uint32_t kPollMs = 100;

std::string AnsiOfUtf16(const std::u16string& text) { return platform::Utf16ToAnsi(text); }

}  // namespace

void TSyncDispatcher::Run(const std::function<void()>& fn) {
  // The record lives on this frame; the owner touches it only under FLock and this call does not
  // return before done is set, so the pointer in the queue stays valid.
  TCall call{&fn, nullptr, false};
  {
    std::unique_lock lock(FLock);
    // With no owner serving, queuing would wait forever; fn runs here instead, with FLock released
    // first so that fn itself is not run under the lock.
    if (FClosed) {
      lock.unlock();
      fn();
      return;
    }
    FQueue.push_back(&call);
    FChanged.notify_all();
    FChanged.wait(lock, [&] { return call.done; });
  }
  // An exception fn threw on the owner's thread is raised again here, on the worker.
  if (call.error) std::rethrow_exception(call.error);
}

void TSyncDispatcher::RunQueued(std::unique_lock<std::mutex>& lock) {
  while (!FQueue.empty()) {
    TCall* call = FQueue.front();
    FQueue.pop_front();
    // fn runs without the lock, so other calls can be queued meanwhile; done is set only after
    // locking again, so the waiting worker sees error and done together.
    lock.unlock();
    try {
      (*call->fn)();
    } catch (...) {
      call->error = std::current_exception();
    }
    lock.lock();
    call->done = true;
    FChanged.notify_all();
  }
}

void TSyncDispatcher::Serve(uint32_t timeoutMs) {
  std::unique_lock lock(FLock);
  // Waits only while the queue is empty; after timeoutMs with no call it returns having run
  // nothing.
  if (FQueue.empty()) FChanged.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return !FQueue.empty(); });
  RunQueued(lock);
}

void TSyncDispatcher::Close() {
  std::unique_lock lock(FLock);
  // Set under the same lock Run checks, so no call can be queued after this and left unserved.
  FClosed = true;
  // What is queued now runs here: no owner serves any more.
  RunQueued(lock);
}

TSyncPidThreadBase::~TSyncPidThreadBase() {
  // Subclasses join in their own destructors; this one is the last guard.
  Terminate();
  if (FThread.joinable()) FThread.join();
}

void TSyncPidThreadBase::Start() {
  // The exchange makes a second Start do nothing, so at most one thread is made.
  if (FStarted.exchange(true)) return;
  FThread = std::thread([this] { Body(); });
}

void TSyncPidThreadBase::Terminate() {
  FTerminated = true;
  FStop.Set();
}

void TSyncPidThreadBase::WaitFor() {
  // From the worker's own thread join would fail with std::system_error, so it is skipped there.
  if (FThread.joinable() && FThread.get_id() != std::this_thread::get_id()) FThread.join();
}

void TSyncPidThreadBase::Body() {
  platform::RunThreadTop("TSyncPidThread", [this] {
    try {
      Execute();
    } catch (const std::exception& e) {
      // The owner's time limit or Cancel ends the wait; no result is set here.
      Log(std::string("TSyncPidThread.Execute: exception. ") + e.what());
      platform::MessageRequest box;
      box.text = platform::Utf8ToUtf16(e.what());
      box.icon = platform::MessageIcon::Warning;
      box.owner = ParentHandle();
      platform::ShowMessage(box);
    }
  });
  // Set whether Execute returned or threw, so the owner can tell a worker that ended without a
  // result (ParentResult still 0).
  FFinished = true;
  FChanged.Set();
}

void TSyncPidThreadBase::Synchronize(const std::function<void()>& fn) {
  if (FDispatcher)
    FDispatcher->Run(fn);
  else
    fn();
}

bool TSyncPidThreadBase::SleepUnlessTerminated(uint32_t ms) {
  // Returns false at once when already terminated; otherwise the wait ends early when Terminate
  // sets FStop.
  if (FTerminated) return false;
  FStop.Wait(ms);
  return !FTerminated;
}

void TSyncPidThreadBase::ReportToParent(int result) {
  // The result is stored before the event is set, so a waiter woken by the event reads it.
  FParentResult = result;
  FChanged.Set();
}

void TSyncPidThreadBase::AnnounceSuccess() {
  // With this option bit set only the beep is given and no box is shown.
  if ((Globals().DriverOptions & PVPAD_OPT_PAD_ID_BEEP) != 0) {
    platform::InformationBeep();
    return;
  }
  platform::MessageRequest box;
  box.text = ConfigText(0) + u"\r" + ConfigText(1);
  box.caption = u"PAD ID";
  box.icon = platform::MessageIcon::Information;
  box.owner = ParentHandle();
  platform::ShowMessage(box);
}

// ---- serial pads ----

TPIDTakerV2::TPIDTakerV2(const TDeviceParams& params, TPidCaptureOps ops) : FParams(params), FOps(std::move(ops)) {}

TPIDTakerV2::~TPIDTakerV2() {
  Terminate();
  WaitFor();
}

void TPIDTakerV2::ShowLCDText(const std::string& text) {
  const std::vector<std::string> lines = WrapTextByChars(ConvertAnsiOem(text, true), 30, " \r");
  WithLCD([&](TLCDBase& lcd, TLCDHLBase&) {
    lcd.ClearScreen();
    const int n = static_cast<int>(lines.size());
    for (int i = 0; i < n; ++i) {
      // Lines are centred on 40 columns and put two rows apart around row 12: two lines of 10
      // characters go to column 15, rows 10 and 12; with more than 12 lines the first rows fall
      // below 0 and are skipped.
      const int column = 20 - static_cast<int>(lines[static_cast<std::size_t>(i)].size()) / 2;
      const int row = 2 * i - n + 12;
      if (column < 0 || row < 0) continue;
      lcd.TextOut(uint16_t(column), uint16_t(row), lines[static_cast<std::size_t>(i)]);
    }
  });
}

void TPIDTakerV2::Execute() {
  DriverGlobals& g = Globals();
  Log("TPIDTakerV2.Execute: entering.");
  bool started = false;
  // The capture this worker started is stopped on every way out.
  auto stop = [&](bool showSuccess) {
    // Runs on the owner's thread; clearing started makes a second call stop nothing.
    Synchronize([&] {
      if (showSuccess) {
        ShowLCDText(AnsiOfUtf16(ConfigText(0)) + " " + AnsiOfUtf16(ConfigText(1)));
      } else {
        WithLCD([](TLCDBase& lcd, TLCDHLBase&) { lcd.ClearScreen(); });
      }
      if (started && FOps.StopRead) FOps.StopRead(localfakePID, FGMT);
      started = false;
    });
  };
  try {
    Synchronize([&] {
      bool showDefault = true;
      {
        // The default picture is switched off while StartRead runs and restored after; DisplayLock
        // is held for each step but not across StartRead.
        std::scoped_lock hold(g.DisplayLock);
        if (g.globLCDHLData) {
          showDefault = g.globLCDHLData->ShowDefaultPicture;
          g.globLCDHLData->ShowDefaultPicture = false;
        }
      }
      StartReadResult = FOps.StartRead && FOps.StartRead();
      started = StartReadResult;
      std::scoped_lock hold(g.DisplayLock);
      if (g.globLCDHLData) g.globLCDHLData->ShowDefaultPicture = showDefault;
    });
    // A failed start still waits for the owner's Terminate (window closed, time limit) before
    // reporting Cancel.
    if (!StartReadResult) {
      Log("TPIDTakerV2.Execute: StartRead failed.");
      while (SleepUnlessTerminated(kPollMs)) {
      }
      ReportToParent(kResultCancel);
      Log("TPIDTakerV2.Execute: exiting.");
      return;
    }
    Log("TPIDTakerV2.Execute: capture started.");
    SleepUnlessTerminated(600);
    WithLCD([](TLCDBase& lcd, TLCDHLBase&) { lcd.Load8x8Font(BuiltinLCDFont8x8()); });
    Synchronize([&] { ShowLCDText(AnsiOfUtf16(GetLV(FParams.DeviceVersion < 2 ? u"fiveSec" : u"fiveSec2"))); });
    // Each GetPID waits up to 2 s for the frame, then 100 ms pass before the next try.
    while (!FPidSynchronized && !Terminated()) {
      if (FOps.GetPID && FOps.GetPID()) {
        FPidSynchronized = true;
        Log("TPIDTakerV2.Execute: pad identity received.");
        break;
      }
      SleepUnlessTerminated(kPollMs);
    }
    // An identity that came in after Terminate still counts as cancelled.
    const bool success = FPidSynchronized && !Terminated();
    stop(success);
    if (success) AnnounceSuccess();
    ReportToParent(success ? kResultOk : kResultCancel);
  } catch (...) {
    // An error from stopping is dropped so the first exception reaches Body.
    try {
      stop(false);
    } catch (...) {
    }
    throw;
  }
  Log("TPIDTakerV2.Execute: exiting.");
}

// ---- first-generation HID pads ----

TPIDTakerHID::TPIDTakerHID(const TDeviceParams& params, TPidCaptureOps ops, THidInputFactory& factory,
                           THidInputUse<THidInputVGV1> hid)
    : FParams(params), FOps(std::move(ops)), FFactory(factory), FHidInput(hid) {}

TPIDTakerHID::~TPIDTakerHID() {
  Terminate();
  WaitFor();
  // A destructor must not throw, so a failed release is only logged.
  try {
    FFactory.Release(FHidInput);
  } catch (const std::exception& e) {
    Log(std::string("TPIDTakerHID.Destroy: ") + e.what());
  }
}

void TPIDTakerHID::Execute() {
  DriverGlobals& g = Globals();
  Log("TPIDTakerHID.Execute: entering.");
  bool started = false;
  auto stop = [&] {
    Synchronize([&] {
      if (started && FOps.StopRead) FOps.StopRead(localfakePID, FGMT);
      started = false;
    });
  };
  try {
    Synchronize([&] {
      // The pad opens without going into sign mode.
      const bool signMode = g.SetSignModeOnStart.exchange(false);
      try {
        started = FOps.StartRead && FOps.StartRead();
      } catch (...) {
        g.SetSignModeOnStart = signMode;
        throw;
      }
      g.SetSignModeOnStart = signMode;
      // Sync mode is set only on a pad whose capture started.
      if (started) FHidInput->SetMode(hmSync);
    });
    if (!started) Log("TPIDTakerHID.Execute: StartRead failed.");
    while (started && !FPidSynchronized && !Terminated()) {
      if (FHidInput->GetReport() == horkAESConfirmed) {
        // A key the store did not take is no success: the next capture could not read the pad.
        if (StoreHidKey(FParams.UniqueID, FHidInput->ConfirmedKey())) {
          FPidSynchronized = true;
          Log("TPIDTakerHID.Execute: key confirmed and stored.");
        } else {
          Log("TPIDTakerHID.Execute: key confirmed, but it could not be stored.");
        }
        break;
      }
      SleepUnlessTerminated(kPollMs);
    }
    // As with serial pads, a failed start waits for Terminate before reporting Cancel.
    if (!started) {
      while (SleepUnlessTerminated(kPollMs)) {
      }
    }
    stop();
    const bool success = FPidSynchronized && !Terminated();
    if (success) AnnounceSuccess();
    ReportToParent(success ? kResultOk : kResultCancel);
  } catch (...) {
    try {
      stop();
    } catch (...) {
    }
    throw;
  }
  Log("TPIDTakerHID.Execute: exiting.");
}

TSyncPidThreadHidWrite::TSyncPidThreadHidWrite(THidInputVGV1* AHidInput, const uint8_t* APKey, uint32_t ASize)
    : FPKey(APKey), FSize(ASize), FHidInput(AHidInput) {}

TSyncPidThreadHidWrite::~TSyncPidThreadHidWrite() {
  Terminate();
  WaitFor();
}

void TSyncPidThreadHidWrite::Execute() {
  Log("TSyncPidThreadHidWrite.Execute: entering.");
  // On a failed start Terminate skips the loop, so the result is Cancel.
  Synchronize([&] { Started = FHidInput && FHidInput->StartSetAESKey(FPKey, FSize); });
  if (!Started) Terminate();
  while (!FPidSynchronized && !Terminated()) {
    Synchronize([&] {
      // Each report is read on the owner's thread; the sleep follows only while the key is not yet
      // written.
      if (FHidInput->GetReport() == horkAESWritten) FPidSynchronized = true;
    });
    if (!FPidSynchronized) SleepUnlessTerminated(kPollMs);
  }
  // The pad goes back to stand-by only when the key write started.
  if (Started) Synchronize([&] { FHidInput->SetMode(hmStandBy); });
  const bool success = FPidSynchronized && !Terminated();
  if (success) AnnounceSuccess();
  ReportToParent(success ? kResultOk : kResultCancel);
  Log("TSyncPidThreadHidWrite.Execute: exiting.");
}

std::unique_ptr<TSyncPidThreadBase> CreatePidTaker(const TDeviceParams& Params, TPidCaptureOps ops) {
  // Other kinds need no factory; a first-generation kind gives null when there is no factory or no
  // VGV1 object for the pad.
  if (!FirstGenerationKinds.Contains(Params.Kind)) return std::make_unique<TPIDTakerV2>(Params, std::move(ops));
  THidInputFactory* const factory = DriverFactory();
  if (!factory) return nullptr;
  THidInputUse<THidInputVGV1> hid = GetVGV1(*factory, Params);
  if (!hid) return nullptr;
  return std::make_unique<TPIDTakerHID>(Params, std::move(ops), *factory, hid);
}

}  // namespace pvpad
