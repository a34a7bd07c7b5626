#include "capture/CaptureShared.h"

#include <chrono>
#include <condition_variable>
#include <mutex>

#include "base/FileLog.h"
#include "base/PvPadFileLog.h"
#include "capture/ButtonHandler.h"
#include "capture/UpdateManager.h"
#include "platform/EndingThreads.h"
#include "platform/Thread.h"
#include "platform/ThreadTop.h"
#include "state/DriverGlobals.h"

namespace pvpad {

// What the timer thread uses; shared so that a thread left to end by itself
// keeps it alive.
struct TCaptureShared::TTimerState {
  TTimerState(DriverGlobals& g) : Buttons{TButtonHandler(&g.BigButtonHandler), TButtonHandler(&g.SmallButtonHandler)} {}
  std::mutex Lock;  // guards Stop and OnTimer
  std::condition_variable Wake;
  bool Stop = false;
  std::function<void()> OnTimer;
  std::atomic<uint64_t> Ticks{0};
  TButtonHandler Buttons[2];  // 0 ring indicator ("big"), 1 carrier detect ("small")
  std::shared_ptr<platform::Event> Ended = std::make_shared<platform::Event>(true, false);  // the top returned
};

TCaptureShared::TCaptureShared(DriverGlobals& g)
    : FTimer(std::make_shared<TTimerState>(g)), UpdateManager(std::make_unique<TUpdateManager>()) {
  FTimerThread = std::thread([state = FTimer] {
    // Nothing may leave a thread's top.
    platform::RunThreadTop("TWrapper.Timer", [&] {
      platform::SetCurrentThreadName("pvpad-timer");
      std::unique_lock lock(state->Lock);
      while (!state->Stop) {
        if (state->Wake.wait_for(lock, std::chrono::milliseconds(kTimerIntervalMs), [&] { return state->Stop; }))
          break;
        state->Ticks.fetch_add(1);
        std::function<void()> onTimer = state->OnTimer;
        lock.unlock();
        // Each tick on its own: a host handler that throws costs that tick only.
        platform::RunThreadTop("TWrapper.Timer", [&] {
          state->Buttons[0].TimerTick();
          state->Buttons[1].TimerTick();
          if (onTimer) onTimer();
        });
        lock.lock();
      }
    });
    state->Ended->Set();
  });
}

TCaptureShared::~TCaptureShared() {
  {
    std::scoped_lock lock(FTimer->Lock);
    FTimer->Stop = true;
  }
  FTimer->Wake.notify_all();
  if (FTimerThread.joinable()) {
    if (FTimerThread.get_id() == std::this_thread::get_id())
      // Shut down from a timer callback: the state outlives us, the unload
      // joins the thread.
      platform::KeepEndingThread(std::move(FTimerThread), FTimer->Ended);
    else
      FTimerThread.join();
  }
  // Lines only on shut-down's request: at process exit the log may be gone.
  const bool log = FWaitForUpdater;
  auto line = [log](const char* text) {
    if (log) GetFileLog().AddLine(text);
  };
  line("TWrapper.Destroy: terminating UpdateManager.");
  UpdateManager->Terminate(log);
  // Joined, but for a shut-down from the host's change handler on that very
  // thread, which is left to end by itself.
  line("TWrapper.Destroy: waiting for UpdateManager termination.");
  line("TWrapper.Destroy: destroying UpdateManager.");
  UpdateManager.reset();
  line("TUpdateManager.Destroy 1");
  line("TUpdateManager.Destroy 2");
  line("TWrapper.Destroy: UpdateManager destroyed.");
}

void TCaptureShared::DestroyUpdaterThread(bool wait) { FWaitForUpdater = wait; }

void TCaptureShared::SetOnTimer(std::function<void()> onTimer) {
  std::scoped_lock lock(FTimer->Lock);
  FTimer->OnTimer = std::move(onTimer);
}

uint64_t TCaptureShared::TimerTicks() const { return FTimer->Ticks.load(); }

TButtonHandler& TCaptureShared::ButtonHandler(int index) { return FTimer->Buttons[index == 0 ? 0 : 1]; }

void TCaptureShared::OnStartRead() {
  FTimer->Buttons[0].OnStartRead();
  FTimer->Buttons[1].OnStartRead();
}

void TCaptureShared::RegisterCanvas(void (*changed)(void* user), void* user) {
  GetFileLog().AddLine("TWrapper.RegisterCanvas: setting OnChange handler.");
  UpdateManager->RegisterOnChange(changed, user);
}

void TCaptureShared::UnRegisterCanvas() {
  GetFileLog().AddLine("TWrapper.UnRegisterCanvas: removing OnChange handler.");
  UpdateManager->RegisterOnChange(nullptr, nullptr);
}

void TCaptureShared::WaitForCanvasCall() { UpdateManager->WaitForCallEnd(); }

void TCaptureShared::OnChange() {
  if (GetPadFileLog().TraceWrapper()) GetFileLog().AddLine("TWrapper.OnChange: firing UpdateManager.Trigger");
  UpdateManager->Trigger();
}

TCaptureShared* SharedCapture() {
  DriverGlobals* g = InstalledGlobals();
  return g ? g->globCapture.get() : nullptr;
}


}  // namespace pvpad
