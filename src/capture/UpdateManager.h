#pragma once
// The canvas-update thread: calls the host canvas's change handler at most
// about every 50 ms after the drawing code triggers it.
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

#include "platform/Event.h"

namespace pvpad {

class TUpdateManager {
 public:
  using ChangeProc = void (*)(void* user);
  TUpdateManager();
  // Ends the thread and joins it; from the thread itself (a handler that
  // shuts the library down) it is left to end by itself and the unload joins it.
  ~TUpdateManager();
  TUpdateManager(const TUpdateManager&) = delete;
  TUpdateManager& operator=(const TUpdateManager&) = delete;

  // The handler is called with no library lock held, so it may call back
  // into the library. Replacing it may happen under any lock; a caller that
  // must know the old handler is no longer running calls WaitForCallEnd
  // afterwards, with no lock held.
  void RegisterOnChange(ChangeProc code, void* data);
  // Returns once no handler call that began before the last RegisterOnChange
  // is running; at once on the update thread itself (the handler's own call).
  void WaitForCallEnd();
  void Trigger() { FState->Trigger.Set(); }
  // `log`: the thread writes its exit line (not at process exit, when the log may be gone).
  void Terminate(bool log);

 private:
  // Shared with the thread, so that a thread left to end by itself keeps it.
  struct TState {
    platform::Event Trigger{true, false};
    platform::Event Stop{true, false};  // ends the 50 ms pause and the wait early
    std::mutex oocCS;                   // guards the handler and the call flag
    std::condition_variable CallEnded;
    ChangeProc Code = nullptr;
    void* Data = nullptr;
    bool Calling = false;
    std::atomic<bool> Terminated{false};
    std::atomic<bool> LogExit{false};
    std::shared_ptr<platform::Event> Ended = std::make_shared<platform::Event>(true, false);  // the top returned
  };
  static void Execute(TState& s);

  std::shared_ptr<TState> FState;
  std::thread FThread;
};

}  // namespace pvpad
