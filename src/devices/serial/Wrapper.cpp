#include "devices/serial/Wrapper.h"

#include <chrono>
#include <condition_variable>
#include <mutex>

#include "frame/FileLog.h"

namespace pvpad {

struct TWrapper::TTimerState {
  std::mutex Lock;  // guards Stop and OnTimer
  std::condition_variable Wake;
  bool Stop = false;
  std::function<void()> OnTimer;
  std::atomic<uint64_t> Ticks{0};
  std::atomic<bool> UpdaterStopRequested{false};
};


TWrapper::TWrapper() : FTimer(std::make_shared<TTimerState>()) {
  FTimerThread = std::thread([state = FTimer] {
    // Nothing may leave a thread's top.
    try {
      std::unique_lock lock(state->Lock);
      while (!state->Stop) {
        if (state->Wake.wait_for(lock, std::chrono::milliseconds(kTimerIntervalMs),
                                 [&] { return state->Stop; }))
          break;
        state->Ticks.fetch_add(1);
        std::function<void()> onTimer = state->OnTimer;
        lock.unlock();
        if (onTimer) onTimer();
        lock.lock();
      }
    } catch (const std::exception& e) {
      GetFileLog().AddLine(std::string("TWrapper.Timer: ") + e.what());
    } catch (...) {
      GetFileLog().AddLine("TWrapper.Timer: unknown exception.");
    }
  });
}

TWrapper::~TWrapper() {
  {
    std::scoped_lock lock(FTimer->Lock);
    FTimer->Stop = true;
  }
  FTimer->Wake.notify_all();
  if (!FTimerThread.joinable()) return;
  if (FTimerThread.get_id() == std::this_thread::get_id())
    FTimerThread.detach();  // shut down from a timer callback: the state outlives us
  else
    FTimerThread.join();
}

void TWrapper::DestroyUpdaterThread(bool /*wait*/) {
  // The canvas-update thread comes with the serial capture; until then only
  // the request is recorded.
  FTimer->UpdaterStopRequested = true;
}

void TWrapper::SetOnTimer(std::function<void()> onTimer) {
  std::scoped_lock lock(FTimer->Lock);
  FTimer->OnTimer = std::move(onTimer);
}

uint64_t TWrapper::TimerTicks() const { return FTimer->Ticks.load(); }

}  // namespace pvpad
