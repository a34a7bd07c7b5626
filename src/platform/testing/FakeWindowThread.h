#pragma once
// A window thread for tests of window logic: the thread that made it is the
// window thread; posted calls and timers run when that thread lets them
// (RunPending) or inside WaitServing, on the installed clock's time, so a
// ManualClock drives the timers. Other threads' Run waits for that.
//   platform::FakeWindowThread fake;  platform::ScopedWindowThread use(fake);
#include <atomic>
#include <deque>
#include <future>
#include <mutex>
#include <thread>

#include "platform/Time.h"
#include "platform/TimerQueue.h"
#include "platform/WindowThread.h"

namespace pvpad::platform {

class FakeWindowThread final : public WindowThread {
 public:
  explicit FakeWindowThread(bool display = false) : display_(display) {}

  bool HasDisplay() override { return display_; }
  bool IsWindowThread() const override { return std::this_thread::get_id() == owner_; }
  void Run(std::function<void()> fn) override {
    if (IsWindowThread()) {
      fn();
      return;
    }
    std::packaged_task<void()> task(std::move(fn));
    auto done = task.get_future();
    Queue(std::move(task));
    done.get();
  }
  bool Post(std::function<void()> fn) override {
    Queue(std::packaged_task<void()>(std::move(fn)));
    return true;
  }
  bool WaitServing(Event& event, uint32_t timeoutMs) override {
    if (!IsWindowThread()) return event.Wait(timeoutMs);
    const uint32_t start = TickCount();
    for (;;) {
      RunPending();
      if (event.Wait(0)) return true;
      const uint32_t waited = TickCount() - start;
      if (timeoutMs != kInfinite && waited >= timeoutMs) return false;
      // A short real wait for other threads, then the clock moves on by 1 ms.
      Event::WaitAny({&event, &wake_}, 1);
      Sleep(1);
    }
  }
  TimerId StartTimer(uint32_t intervalMs, std::function<void()> onTick) override {
    TimerId id = 0;
    Run([&] { id = timers_.Start(TickCount(), intervalMs, std::move(onTick)); });
    return id;
  }
  void StopTimer(TimerId id) override {
    Run([&] { timers_.Stop(id); });
  }

  void CloseWindows() override { closeRequests.fetch_add(1); }
  std::atomic<int> closeRequests{0};

  // Window thread: runs the queued calls and the timers due now. Returns how many ran.
  int RunPending() {
    int ran = 0;
    for (;;) {
      std::packaged_task<void()> task;
      {
        std::scoped_lock lock(mutex_);
        if (tasks_.empty()) break;
        task = std::move(tasks_.front());
        tasks_.pop_front();
      }
      task();
      ++ran;
    }
    return ran + timers_.FireDue(TickCount());
  }

 private:
  void Queue(std::packaged_task<void()> task) {
    {
      std::scoped_lock lock(mutex_);
      tasks_.push_back(std::move(task));
    }
    wake_.Set();
  }

  const bool display_;
  const std::thread::id owner_ = std::this_thread::get_id();
  std::mutex mutex_;
  std::deque<std::packaged_task<void()>> tasks_;
  Event wake_{false};
  TimerQueue timers_;  // window thread only
};

// Installs a window thread for the life of the object.
class ScopedWindowThread {
 public:
  explicit ScopedWindowThread(WindowThread& thread) { InstallWindowThread(&thread); }
  ~ScopedWindowThread() { InstallWindowThread(nullptr); }
  ScopedWindowThread(const ScopedWindowThread&) = delete;
  ScopedWindowThread& operator=(const ScopedWindowThread&) = delete;
};

}  // namespace pvpad::platform
