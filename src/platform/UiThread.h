#pragma once
// The library's window thread: one thread, started on first need and kept
// until the library unloads. It opens the display itself (X11 through FLTK);
// when DISPLAY is unset or the server cannot be reached it runs a plain queue
// and every window answers as cancelled.
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include "platform/WindowThread.h"

namespace pvpad::platform {

class UiThread final : public WindowThread {
 public:
  UiThread();
  ~UiThread() override;  // Stop(kStopTimeoutMs)
  UiThread(const UiThread&) = delete;
  UiThread& operator=(const UiThread&) = delete;

  static constexpr uint32_t kStopTimeoutMs = 2000;

  bool HasDisplay() override;
  bool IsWindowThread() const override;
  void Run(std::function<void()> fn) override;
  bool Post(std::function<void()> fn) override;
  bool WaitServing(Event& event, uint32_t timeoutMs) override;
  TimerId StartTimer(uint32_t intervalMs, std::function<void()> onTick) override;
  void StopTimer(TimerId id) override;

  // Window thread only: the modal loop. Serves until done() holds (true), or
  // until CloseWindows or Stop (false: the window is to close as cancelled).
  bool ServeUntil(const std::function<bool()>& done);
  // The same, for a window opened after CloseGeneration gave `generation`: a
  // CloseWindows while it opened (another thread's) closes it as well.
  bool ServeUntil(const std::function<bool()>& done, unsigned generation);
  void CloseWindows() override;
  // Counts CloseWindows and Stop calls: a form shown without a modal loop
  // closes as cancelled when it changes, or once the thread is stopping.
  unsigned CloseGeneration() const;
  bool Stopping() const;
  // Ends the thread: open windows close as cancelled, queued calls are
  // refused. Joined within timeoutMs, else left running with its state kept.
  // A call from the window thread itself only asks it to end.
  void Stop(uint32_t timeoutMs);
  // Never started, or its thread has ended.
  bool Ended();

  struct State;

 private:
  std::shared_ptr<State> EnsureStarted();

  std::shared_ptr<State> state_;
  std::mutex startMutex_;
  std::thread thread_;
  bool started_ = false;
};

// The library's own window thread (CurrentWindowThread without a test's),
// made on first use.
UiThread& LibraryUiThread();
// The library's shut-down only: closes its windows and ends the thread. A
// later LibraryUiThread gives a stopped one (no display, nothing shown).
void EndLibraryUiThread();

}  // namespace pvpad::platform
