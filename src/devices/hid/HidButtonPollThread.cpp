#include "devices/hid/HidButtonPollThread.h"

#include <chrono>
#include <exception>
#include <optional>
#include <vector>
#include <thread>
#include <mutex>
#include <memory>
#include <functional>
#include <string>

#include "base/Log.h"
#include "platform/EndingThreads.h"
#include "platform/ThreadTop.h"

namespace pvpad {

THidInputVGTinzelMBase_ButtonPollThread::THidInputVGTinzelMBase_ButtonPollThread(TPad& device, TNotify notify,
                                                                                 uint32_t periodMs)
    : FShared(std::make_shared<TShared>()) {
  FShared->FDevice = &device;
  FShared->Notify.push_back(std::move(notify));
  FShared->PeriodMs = periodMs;
  Start();
}

void THidInputVGTinzelMBase_ButtonPollThread::Start() {
  FThread = std::thread([shared = FShared] {
    platform::RunThreadTop("THidInputVGTinzelMBase_ButtonPollThread", [&shared] { Execute(shared); });
    shared->Ended->Set();
  });
}

THidInputVGTinzelMBase_ButtonPollThread::~THidInputVGTinzelMBase_ButtonPollThread() { Terminate(); }

bool THidInputVGTinzelMBase_ButtonPollThread::Enable(bool enabled) {
  std::scoped_lock hold(FShared->FPollCS);
  const bool previous = FShared->FEnabled;
  FShared->FEnabled = enabled;
  return previous;
}

bool THidInputVGTinzelMBase_ButtonPollThread::Enabled() {
  std::scoped_lock hold(FShared->FPollCS);
  return FShared->FEnabled;
}

uint64_t THidInputVGTinzelMBase_ButtonPollThread::Cycles() {
  std::scoped_lock hold(FShared->FPollCS);
  return FShared->Cycles;
}

void THidInputVGTinzelMBase_ButtonPollThread::Terminate() {
  {
    // Waits for a running cycle; after this no cycle touches the pad.
    std::scoped_lock hold(FShared->FPollCS);
    FShared->Terminated = true;
    FShared->FEnabled = false;
    FShared->FDevice = nullptr;
  }
  FShared->Wake.notify_all();
  if (!FThread.joinable()) return;
  if (FThread.get_id() != std::this_thread::get_id()) {
    FThread.join();
    return;
  }
  // Its callback freed the pad; it ends when the callback returns, and the
  // unload joins it.
  std::shared_ptr<platform::Event> ended = FShared->Ended;
  platform::KeepEndingThread(std::move(FThread), std::move(ended));
}

void THidInputVGTinzelMBase_ButtonPollThread::WaitForCallEnd() {
  if (!FThread.joinable() || FThread.get_id() == std::this_thread::get_id()) return;
  std::unique_lock hold(FShared->FPollCS);
  FShared->Wake.wait(hold, [&] { return !FShared->Calling; });
}

bool THidInputVGTinzelMBase_ButtonPollThread::Report(TShared& shared, int32_t code, int32_t event) {
  for (const TNotify& notify : shared.Notify) {
    {
      // Switched off or stopped since the cycle (or by the callback before):
      // the answer is stale, nothing more is told.
      std::scoped_lock hold(shared.FPollCS);
      if (shared.Terminated) return false;
      if (!shared.FEnabled) return true;
      shared.Calling = true;
    }
    struct TCallEnd {
      TShared& S;
      ~TCallEnd() {
        {
          std::scoped_lock hold(S.FPollCS);
          S.Calling = false;
        }
        S.Wake.notify_all();
      }
    } end{shared};
    if (notify) notify(code, event);
  }
  return true;
}

void THidInputVGTinzelMBase_ButtonPollThread::Execute(const std::shared_ptr<TShared>& shared) {
  try {
    for (;;) {
      std::optional<int32_t> dialogEvent;
      uint8_t button = 0;
      TPad* device = nullptr;
      {
        std::unique_lock hold(shared->FPollCS);
        shared->Wake.wait_for(hold, std::chrono::milliseconds(shared->PeriodMs),
                              [&] { return shared->Terminated; });
        if (shared->Terminated) return;
        if (!shared->FEnabled || shared->FDevice == nullptr) continue;
        device = shared->FDevice;
      }
      {
        // The pad lives until its Terminate has joined this thread, which
        // waits for FPollCS.
        std::scoped_lock step(device->CommandLock());
        std::scoped_lock hold(shared->FPollCS);
        if (shared->Terminated) return;
        if (!shared->FEnabled) continue;
        ++shared->Cycles;
        // A fresh status each cycle: a press is reported once.
        TPadStatus status{};
        if (device->PollStatus(status)) button = status.ButtonEvent;
        int32_t event = 0;
        if (device->PollLastEvent(event) && event > 0) dialogEvent = event;
      }
      if (!dialogEvent && button == 0) continue;
      // Outside every lock: the host may call any export from here, also one
      // that ends this poll.
      if (dialogEvent && !Report(*shared, kDialogEventCode, *dialogEvent)) return;
      if (button != 0 && !Report(*shared, button, 0)) return;
    }
  } catch (const std::exception& e) {
    Log(std::string("THidInputVGTinzelMBase_ButtonPollThread.Execute: exception occurred, exiting. ") + e.what());
  }
}

}  // namespace pvpad
