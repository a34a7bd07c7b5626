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
#include "platform/ThreadTop.h"

namespace pvpad {
namespace {

// The poll threads whose own callback ended their pad: they finish once the
// callback returns, and the unload joins them, so none returns into unmapped
// code.
struct TEndedPollThread {
  std::thread Thread;
  std::function<bool(uint32_t)> WaitEnded;
};
struct TEndedPollThreads {
  std::mutex Lock;
  std::vector<TEndedPollThread> Threads;  // under Lock
  // Without an unload that joined them (a program that links the code in),
  // they end with the process.
  ~TEndedPollThreads() {
    for (TEndedPollThread& t : Threads)
      if (t.Thread.joinable()) t.Thread.detach();
  }
};
TEndedPollThreads& EndedPollThreads() {
  static TEndedPollThreads threads;
  return threads;
}

}  // namespace

THidInputVGTinzelMBase_ButtonPollThread::THidInputVGTinzelMBase_ButtonPollThread(TPad& device, TNotify notify,
                                                                                 uint32_t periodMs)
    : FShared(std::make_shared<TShared>()) {
  FShared->FDevice = &device;
  FShared->Notify = std::move(notify);
  FShared->PeriodMs = periodMs;
  Start();
}

void THidInputVGTinzelMBase_ButtonPollThread::Start() {
  FThread = std::thread([shared = FShared] {
    platform::RunThreadTop("THidInputVGTinzelMBase_ButtonPollThread", [&shared] { Execute(shared); });
    {
      std::scoped_lock hold(shared->FPollCS);
      shared->Ended = true;
    }
    shared->Wake.notify_all();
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
  // Its callback freed the pad; it ends when the callback returns.
  std::shared_ptr<TShared> shared = FShared;
  TEndedPollThread ended{std::move(FThread), [shared](uint32_t timeoutMs) {
                           std::unique_lock hold(shared->FPollCS);
                           return shared->Wake.wait_for(hold, std::chrono::milliseconds(timeoutMs),
                                                        [&] { return shared->Ended; });
                         }};
  std::scoped_lock hold(EndedPollThreads().Lock);
  EndedPollThreads().Threads.push_back(std::move(ended));
}

void THidInputVGTinzelMBase_ButtonPollThread::JoinEndedThreads(uint32_t timeoutMs) {
  std::vector<TEndedPollThread> threads;
  {
    std::scoped_lock hold(EndedPollThreads().Lock);
    threads.swap(EndedPollThreads().Threads);
  }
  for (TEndedPollThread& t : threads) {
    if (t.Thread.get_id() != std::this_thread::get_id() && t.WaitEnded(timeoutMs)) {
      t.Thread.join();
    } else {
      Log("THidInputVGTinzelMBase_ButtonPollThread: a poll thread did not end in time, left running.");
      t.Thread.detach();  // it holds its own share of what it uses
    }
  }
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
      {
        // Switched off or stopped since the cycle: the answers are stale.
        std::scoped_lock hold(shared->FPollCS);
        if (!shared->FEnabled || shared->Terminated) continue;
      }
      // Outside every lock: the host may call any export from here, also one
      // that ends this poll.
      if (dialogEvent) shared->Notify(kDialogEventCode, *dialogEvent);
      if (button != 0) {
        {
          // The dialog event's callback may have ended or switched off the poll.
          std::scoped_lock hold(shared->FPollCS);
          if (shared->Terminated) return;
          if (!shared->FEnabled) continue;
        }
        shared->Notify(button, 0);
      }
    }
  } catch (const std::exception& e) {
    Log(std::string("THidInputVGTinzelMBase_ButtonPollThread.Execute: exception occurred, exiting. ") + e.what());
  }
}

}  // namespace pvpad
