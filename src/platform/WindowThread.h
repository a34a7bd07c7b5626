#pragma once
// The window thread: every window call of the library runs on one thread the
// library owns, whatever thread the host calls from. With a display it runs
// the toolkit's loop; without one a plain queue, so callers behave alike.
//
// Rule for callers: a thread that waits for the window thread (Run, a modal
// result) holds no library lock, and every wait on the window thread itself
// goes through WaitServing, which keeps running dispatched calls. So no wait
// can deadlock with a worker that dispatches.
#include <cstdint>
#include <functional>

#include "platform/Event.h"

namespace pvpad::platform {

using TimerId = int;

class WindowThread {
 public:
  virtual ~WindowThread() = default;
  // A display was found when the thread started (probed once).
  virtual bool HasDisplay() = 0;
  virtual bool IsWindowThread() const = 0;
  // Runs fn on the window thread and waits; its exception comes back to the
  // caller. On the window thread itself fn runs at once. Throws
  // std::runtime_error when the thread has stopped.
  virtual void Run(std::function<void()> fn) = 0;
  // Queues fn and returns; dropped (false) once the thread has stopped.
  virtual bool Post(std::function<void()> fn) = 0;
  // Waits for `event` up to timeoutMs; on the window thread it keeps serving
  // dispatched calls, timers and windows meanwhile. True when signalled.
  virtual bool WaitServing(Event& event, uint32_t timeoutMs) = 0;
  // Timers run on the window thread; start and stop them there (from another
  // thread the call is dispatched). A tick that comes late fires once.
  virtual TimerId StartTimer(uint32_t intervalMs, std::function<void()> onTick) = 0;
  virtual void StopTimer(TimerId id) = 0;
  // Every window open now closes as cancelled (modal loops end); from any thread.
  virtual void CloseWindows() = 0;
};

// The window thread every caller uses: the library's own (started on first
// need) unless a test installed another.
WindowThread& CurrentWindowThread();
// Installs a window thread (nullptr restores the library's); the caller keeps ownership.
void InstallWindowThread(WindowThread* thread);

inline void RunOnWindowThread(std::function<void()> fn) { CurrentWindowThread().Run(std::move(fn)); }
inline bool PostToWindowThread(std::function<void()> fn) { return CurrentWindowThread().Post(std::move(fn)); }
inline bool WaitServing(Event& event, uint32_t timeoutMs) {
  return CurrentWindowThread().WaitServing(event, timeoutMs);
}

}  // namespace pvpad::platform
