#include "platform/UiThread.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <deque>
#include <exception>
#include <stdexcept>
#include <string>
#include <utility>

#include "platform/ThreadTop.h"
#include "platform/ToolkitLoop.h"
#include "platform/Thread.h"
#include "platform/Time.h"
#include "platform/TimerQueue.h"
#include "platform/UiLog.h"

namespace pvpad::platform {

namespace uithread {

// One dispatched call. The window thread runs it, keeps its exception, lets
// go of the function and then sets `done`; the caller takes the exception
// over after that, under the event's lock.
struct Call {
  std::function<void()> fn;
  std::exception_ptr error;
  bool ran = false;
  Event done;

  void RunHere() {
    try {
      fn();
    } catch (...) {
      error = std::current_exception();
    }
    fn = nullptr;
    ran = true;
    done.Set();
  }
};

}  // namespace uithread

using uithread::Call;

struct UiThread::State {
  std::mutex mutex;
  std::deque<std::shared_ptr<Call>> tasks;  // under mutex
  bool stopping = false;                          // under mutex
  std::atomic<bool> stopFlag{false};
  std::atomic<bool> display{false};  // served through the toolkit; false once its server is lost
  bool toolkitOpen = false;          // window thread only: the toolkit holds a connection to close
  std::atomic<std::thread::id> id{};
  std::atomic<unsigned> closeGeneration{0};
  Event ready;
  Event finished;
  Event wake{false};  // the plain queue's wake-up
  TimerQueue timers;  // window thread only

  // Both wake-ups: the thread may just be leaving the toolkit's loop for the
  // plain queue.
  void Wake() {
    wake.Set();
    if (display.load()) toolkit::Wake();
  }

  // The X server went away under the toolkit: its windows close as
  // cancelled, and the thread serves on as the plain queue (posts, timers,
  // calls), with no display from now on. The connection is closed when the
  // thread ends, once no window of the toolkit is left on it.
  // True when it did. Looked at before each wait as well, since a call that
  // ran meanwhile may have met the loss: the toolkit's wait would draw on it.
  bool DropLostDisplay() {
    if (!display.load() || !toolkit::DisplayLost()) return false;
    display.store(false);
    LogWindowLine("Window thread: X server lost, no display from now on.");
    closeGeneration.fetch_add(1);
    return true;
  }

  bool OnThread() const { return id.load() == std::this_thread::get_id(); }

  bool HasTasks() {
    std::scoped_lock lock(mutex);
    return !tasks.empty();
  }

  // Runs the calls queued now one at a time, so a call that waits serving
  // runs the ones behind it in order. Calls queued meanwhile wait for the
  // next round: a steady stream of posts (tablet packets) still lets the
  // loop look at its windows and its connection in between.
  void RunTasks() {
    size_t queued = 0;
    {
      std::scoped_lock lock(mutex);
      queued = tasks.size();
    }
    for (; queued > 0; --queued) {
      std::shared_ptr<Call> call;
      {
        std::scoped_lock lock(mutex);
        if (tasks.empty() || stopFlag.load()) return;  // a stop refuses what is still queued
        call = std::move(tasks.front());
        tasks.pop_front();
      }
      call->RunHere();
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
    if (DropLostDisplay()) waitMs = 0;  // its windows close first
    if (display.load()) {
      toolkit::WaitEvents(std::min(waitMs, 1000u) / 1000.0);
      DropLostDisplay();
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
    toolkitOpen = toolkit::OpenDisplay();
    display.store(toolkitOpen);
    ready.Set();
    while (!stopFlag.load()) ServeOnce(kInfinite);
    std::deque<std::shared_ptr<Call>> refused;
    {
      std::scoped_lock lock(mutex);
      stopping = true;
      refused.swap(tasks);
    }
    for (auto& call : refused) call->done.Set();  // their waiters are told, not left waiting
    if (toolkitOpen) toolkit::CloseDisplay();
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
        ReportCurrentException("UiThread.Main");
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
  auto call = std::make_shared<Call>();
  call->fn = std::move(fn);
  {
    std::scoped_lock lock(state->mutex);
    if (state->stopping || state->stopFlag.load()) throw std::runtime_error("window thread stopped");
    state->tasks.push_back(call);
  }
  state->Wake();
  call->done.Wait();
  if (!call->ran) throw std::runtime_error("window thread stopped");
  // Taken out of the call, so the exception is freed on this thread, whenever
  // the window thread lets go of the call.
  if (std::exception_ptr error = std::exchange(call->error, nullptr)) std::rethrow_exception(error);
}

bool UiThread::Post(std::function<void()> fn) {
  auto state = EnsureStarted();
  auto call = std::make_shared<Call>();
  call->fn = [fn = std::move(fn)] {
    try {
      fn();
    } catch (const std::exception& e) {
      LogWindowLine(std::string("Window thread: posted call failed: ") + e.what());
    } catch (...) {
      LogWindowLine("Window thread: posted call failed.");
    }
  };
  bool wasEmpty;
  {
    std::scoped_lock lock(state->mutex);
    if (state->stopping || state->stopFlag.load()) return false;
    wasEmpty = state->tasks.empty();
    state->tasks.push_back(std::move(call));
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
  return ServeUntil(done, state_->closeGeneration.load());
}

bool UiThread::ServeUntil(const std::function<bool()>& done, unsigned generation) {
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

unsigned UiThread::CloseGeneration() const { return state_->closeGeneration.load(); }

bool UiThread::Stopping() const { return state_->stopFlag.load(); }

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

bool UiThread::Ended() {
  std::scoped_lock lock(startMutex_);
  return !started_ || state_->finished.IsSet();
}

namespace {

constinit std::atomic<WindowThread*> g_installedWindowThread{nullptr};

// The library's window thread outlives every exit handler: those run before
// the library's shut-down, which still closes its windows. So it is never
// destroyed by one; the shut-down ends it (EndLibraryUiThread).
struct LibraryThreadSlot {
  std::mutex mutex;
  alignas(UiThread) unsigned char storage[sizeof(UiThread)];
  UiThread* thread = nullptr;
  bool ended = false;
};

LibraryThreadSlot& Slot() {
  static LibraryThreadSlot* const slot = [] {
    alignas(LibraryThreadSlot) static unsigned char storage[sizeof(LibraryThreadSlot)];
    return ::new (storage) LibraryThreadSlot();  // trivially kept: no exit handler destroys it
  }();
  return *slot;
}

}  // namespace

UiThread& LibraryUiThread() {
  LibraryThreadSlot& slot = Slot();
  std::scoped_lock lock(slot.mutex);
  if (!slot.thread) {
    slot.thread = ::new (static_cast<void*>(slot.storage)) UiThread();
    if (slot.ended) slot.thread->Stop(0);  // after the shut-down: no display, nothing shown
  }
  return *slot.thread;
}

void EndLibraryUiThread() {
  LibraryThreadSlot& slot = Slot();
  std::scoped_lock lock(slot.mutex);
  slot.ended = true;
  if (!slot.thread) return;
  slot.thread->Stop(UiThread::kStopTimeoutMs);
  const bool ended = slot.thread->Ended();
  slot.thread->~UiThread();
  slot.thread = nullptr;
  if (ended) toolkit::ReleaseToolkit();  // a thread left running may still draw
}

WindowThread& CurrentWindowThread() {
  WindowThread* installed = g_installedWindowThread.load(std::memory_order_acquire);
  return installed ? *installed : LibraryUiThread();
}

void InstallWindowThread(WindowThread* thread) { g_installedWindowThread.store(thread, std::memory_order_release); }

}  // namespace pvpad::platform
