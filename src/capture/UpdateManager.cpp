#include "capture/UpdateManager.h"

#include "base/FileLog.h"

namespace pvpad {

TUpdateManager::TUpdateManager(std::mutex* canvasLock) : FCanvasLock(canvasLock) {
  FThread = std::thread([this] { Execute(); });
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
      const int which = platform::Event::WaitAny({&FTrigger, &FStop}, 100);
      FTrigger.Reset();
      if (which != 0 || FTerminated) continue;
      ChangeProc code;
      void* data;
      {
        std::scoped_lock hold(oocCS);
        code = FCode;
        data = FData;
      }
      if (code) {
        GetFileLog().AddLine("TUpdateManager.Execute: calling onchange.");
        if (FCanvasLock) {
          std::scoped_lock hold(*FCanvasLock);
          code(data);
        } else {
          code(data);
        }
      }
      FStop.Wait(50);
    }
  } catch (...) {
    // Nothing leaves a thread's top; the log may be what failed.
  }
  // At process exit the log may be gone already: only a shut-down asks for the line.
  if (FLogExit) GetFileLog().AddLine("TUpdateManager.Execute: exiting.");
}

}  // namespace pvpad
