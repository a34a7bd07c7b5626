#include "platform/UiThread.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <deque>
#include <exception>
#include <future>
#include <stdexcept>
#include <string>

#include "platform/ToolkitLoop.h"
#include "platform/Thread.h"
#include "platform/Time.h"
#include "platform/TimerQueue.h"
#include "platform/UiLog.h"

namespace pvpad::platform {

struct UiThread::State {
  std::mutex mutex;
  std::deque<std::packaged_task<void()>> tasks;  // under mutex
  bool stopping = false;                          // under mutex
  std::atomic<bool> stopFlag{false};
  std::atomic<bool> display{false};
  std::atomic<std::thread::id> id{};
  std::atomic<unsigned> closeGeneration{0};
  Event ready;
  Event finished;
  Event wake{false};  // the plain queue's wake-up
  TimerQueue timers;  // window thread only

  void Wake() {
    if (display.load()) {
      toolkit::Wake();
    } else {
      wake.Set();
    }
  }

  bool OnThread() const { return id.load() == std::this_thread::get_id(); }

  bool HasTasks() {
    std::scoped_lock lock(mutex);
    return !tasks.empty();
  }

  // Runs the queued calls one at a time, so a call that waits serving runs
  // the ones behind it in order.
  void RunTasks() {
    for (;;) {
      std::packaged_task<void()> task;
      {
        std::scoped_lock lock(mutex);
        if (tasks.empty() || stopFlag.load()) return;  // a stop refuses what is still queued
        task = std::move(tasks.front());
        tasks.pop_front();
      }
      task();  // the task keeps its exception for its waiter
    }
  }

  void FireTimers() {
    try {
      timers.FireDue(TickCount());
    } catch (const std::exception& e) {
      LogWindowLine(std::string("Window thread: timer failed: ") + e.what());
    } catch (...) {
      LogWindowLine("Window thread: timer failed.");
    }
  }

  // One round of the loop: queued calls, due timers, then a wait of at most
  // maxWaitMs for events, a call or the next timer. `extra` (plain queue)
  // also ends the wait; true when it did.
  bool ServeOnce(uint32_t maxWaitMs, Event* extra = nullptr) {
    RunTasks();
    FireTimers();
    uint32_t waitMs = std::min(maxWaitMs, timers.TimeToNext(TickCount()));
    if (HasTasks() || stopFlag.load()) waitMs = 0;
    bool extraSignalled = false;
    if (display.load()) {
      toolkit::WaitEvents(std::min(waitMs, 1000u) / 1000.0);
    } else if (extra) {
      extraSignalled = Event::WaitAny({extra, &wake}, waitMs) == 0;
    } else {
      wake.Wait(waitMs);
    }
    RunTasks();
    return extraSignalled;
  }

  void Main() {
    SetCurrentThreadName("pvpad-window");
    id.store(std::this_thread::get_id());
    display.store(toolkit::OpenDisplay());
    ready.Set();
    while (!stopFlag.load()) ServeOnce(kInfinite);
    {
      std::scoped_lock lock(mutex);
      stopping = true;
      tasks.clear();  // their waiters get a broken promise, not a hang
    }
    if (display.load()) toolkit::CloseDisplay();
    LogWindowLine("Window thread: ended.");
    finished.Set();
  }
};

UiThread::UiThread() : state_(std::make_shared<State>()) {}

UiThread::~UiThread() { Stop(kStopTimeoutMs); }

std::shared_ptr<UiThread::State> UiThread::EnsureStarted() {
  std::scoped_lock lock(startMutex_);
  if (!started_ && !state_->stopFlag.load()) {
    started_ = true;
    thread_ = std::thread([state = state_] {
      try {
        state->Main();
      } catch (...) {
        state->finished.Set();
      }
    });
    state_->ready.Wait();
  }
  return state_;
}

bool UiThread::HasDisplay() { return EnsureStarted()->display.load(); }

bool UiThread::IsWindowThread() const { return state_->OnThread(); }

void UiThread::Run(std::function<void()> fn) {
  if (state_->OnThread()) {
    fn();
    return;
  }
  auto state = EnsureStarted();
  std::packaged_task<void()> task(std::move(fn));
  std::future<void> done = task.get_future();
  {
    std::scoped_lock lock(state->mutex);
    if (state->stopping || state->stopFlag.load()) throw std::runtime_error("window thread stopped");
    state->tasks.push_back(std::move(task));
  }
  state->Wake();
  try {
    done.get();
  } catch (const std::future_error&) {
    throw std::runtime_error("window thread stopped");
  }
}

bool UiThread::Post(std::function<void()> fn) {
  auto state = EnsureStarted();
  std::packaged_task<void()> task([fn = std::move(fn)] {
    try {
      fn();
    } catch (const std::exception& e) {
      LogWindowLine(std::string("Window thread: posted call failed: ") + e.what());
    } catch (...) {
      LogWindowLine("Window thread: posted call failed.");
    }
  });
  bool wasEmpty;
  {
    std::scoped_lock lock(state->mutex);
    if (state->stopping || state->stopFlag.load()) return false;
    wasEmpty = state->tasks.empty();
    state->tasks.push_back(std::move(task));
  }
  // One wake-up is enough while the queue is non-empty: the thread drains it.
  if (wasEmpty) state->Wake();
  return true;
}

bool UiThread::WaitServing(Event& event, uint32_t timeoutMs) {
  if (!state_->OnThread()) return event.Wait(timeoutMs);
  using SteadyClock = std::chrono::steady_clock;
  const bool infinite = timeoutMs == kInfinite;
  const auto deadline = SteadyClock::now() + std::chrono::milliseconds(infinite ? 0 : timeoutMs);
  for (;;) {
    if (event.Wait(0)) return true;
    if (state_->stopFlag.load()) return false;
    uint32_t slice = kInfinite;
    if (!infinite) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - SteadyClock::now()).count();
      if (left <= 0) return false;
      slice = uint32_t(left);
    }
    // The toolkit's loop cannot wait for our event, so it looks again every 10 ms.
    if (state_->display.load()) slice = std::min(slice, 10u);
    if (state_->ServeOnce(slice, &event)) return true;
  }
}

TimerId UiThread::StartTimer(uint32_t intervalMs, std::function<void()> onTick) {
  TimerId id = 0;
  Run([&] { id = state_->timers.Start(TickCount(), intervalMs, std::move(onTick)); });
  return id;
}

void UiThread::StopTimer(TimerId id) {
  Run([&] { state_->timers.Stop(id); });
}

bool UiThread::ServeUntil(const std::function<bool()>& done) {
  const unsigned generation = state_->closeGeneration.load();
  for (;;) {
    if (done()) return true;
    if (state_->stopFlag.load() || state_->closeGeneration.load() != generation) return false;
    state_->ServeOnce(kInfinite);
  }
}

void UiThread::CloseWindows() {
  state_->closeGeneration.fetch_add(1);
  {
    std::scoped_lock lock(startMutex_);
    if (!started_) return;
  }
  state_->Wake();
}

void UiThread::Stop(uint32_t timeoutMs) {
  std::thread thread;
  {
    std::scoped_lock lock(startMutex_);
    state_->stopFlag.store(true);
    state_->closeGeneration.fetch_add(1);
    if (!started_) return;
    state_->Wake();
    if (state_->OnThread() || !thread_.joinable()) return;
    thread = std::move(thread_);
  }
  if (state_->finished.Wait(timeoutMs)) {
    thread.join();
  } else {
    LogWindowLine("Window thread: did not end in time, left running.");
    thread.detach();  // it keeps its state alive
  }
}

namespace {
std::atomic<WindowThread*> g_installed{nullptr};
}  // namespace

UiThread& LibraryUiThread() {
  static UiThread thread;
  return thread;
}

WindowThread& CurrentWindowThread() {
  WindowThread* installed = g_installed.load(std::memory_order_acquire);
  return installed ? *installed : LibraryUiThread();
}

void InstallWindowThread(WindowThread* thread) { g_installed.store(thread, std::memory_order_release); }

}  // namespace pvpad::platform
