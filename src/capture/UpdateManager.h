#pragma once
// The canvas-update thread: re-fires the host canvas's change handler at most
// about every 50 ms, under CanvasLock, after the drawing code set the trigger.
#include <atomic>
#include <mutex>
#include <thread>

#include "platform/Event.h"

namespace pvpad {

class TUpdateManager {
 public:
  using ChangeProc = void (*)(void* user);
  // `canvasLock` may be null (nothing then guards the call).
  explicit TUpdateManager(std::mutex* canvasLock);
  // Ends and joins the thread.
  ~TUpdateManager();
  TUpdateManager(const TUpdateManager&) = delete;
  TUpdateManager& operator=(const TUpdateManager&) = delete;

  void RegisterOnChange(ChangeProc code, void* data);
  void Trigger() { FTrigger.Set(); }
  // `log`: the thread writes its exit line (not at process exit, when the log may be gone).
  void Terminate(bool log);

 private:
  void Execute();

  std::mutex* FCanvasLock;
  platform::Event FTrigger{true, false};
  platform::Event FStop{true, false};  // ends the 50 ms pause and the wait early
  std::mutex oocCS;                    // guards the handler
  ChangeProc FCode = nullptr;
  void* FData = nullptr;
  std::atomic<bool> FTerminated{false};
  std::atomic<bool> FLogExit{false};
  std::thread FThread;
};

}  // namespace pvpad
