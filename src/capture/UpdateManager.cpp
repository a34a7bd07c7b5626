#include "capture/UpdateManager.h"

#include "base/FileLog.h"
#include "platform/ThreadTop.h"

namespace pvpad {

TUpdateManager::TUpdateManager(std::mutex* canvasLock) : FCanvasLock(canvasLock) {
  FThread = std::thread([this] { platform::RunThreadTop("TUpdateManager.Execute", [this] { Execute(); }); });
}

TUpdateManager::~TUpdateManager() {
  Terminate(false);
  if (FThread.joinable()) FThread.join();
}

void TUpdateManager::Terminate(bool log) {
  if (!FTerminated) FLogExit = log;
  FTerminated = true;
  FStop.Set();
}

void TUpdateManager::RegisterOnChange(ChangeProc code, void* data) {
  std::scoped_lock hold(oocCS);
  FCode = code;
  FData = data;
}

void TUpdateManager::Execute() {
  try {
    while (!FTerminated) {
      // No time-out: Terminate sets FStop, so an idle thread never wakes.
      const int which = platform::Event::WaitAny({&FTrigger, &FStop}, platform::kInfinite);
      FTrigger.Reset();
      if (which != 0 || FTerminated) continue;
      // The handler is read under CanvasLock, which unRegisterCanvas holds
      // while it removes it: a removed handler is never called afterwards.
      std::unique_lock<std::mutex> canvas;
      if (FCanvasLock) canvas = std::unique_lock(*FCanvasLock);
      ChangeProc code;
      void* data;
      {
        std::scoped_lock hold(oocCS);
        code = FCode;
        data = FData;
      }
      if (code) {
        GetFileLog().AddLine("TUpdateManager.Execute: calling onchange.");
        code(data);
      }
      if (canvas.owns_lock()) canvas.unlock();
      FStop.Wait(50);
    }
  } catch (...) {
    // Reported; the thread ends, as the loop cannot go on after a failed handler call.
    platform::ReportCurrentException("TUpdateManager.Execute");
  }
  // At process exit the log may be gone already: only a shut-down asks for the line.
  if (FLogExit) GetFileLog().AddLine("TUpdateManager.Execute: exiting.");
}

}  // namespace pvpad
