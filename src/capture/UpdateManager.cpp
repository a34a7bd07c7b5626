#include "capture/UpdateManager.h"

#include "base/FileLog.h"
#include "platform/EndingThreads.h"
#include "platform/Thread.h"
#include "platform/ThreadTop.h"

namespace pvpad {

TUpdateManager::TUpdateManager() : FState(std::make_shared<TState>()) {
  FThread = std::thread([state = FState] {
    platform::RunThreadTop("TUpdateManager.Execute", [&] { Execute(*state); });
    state->Ended->Set();
  });
}

TUpdateManager::~TUpdateManager() {
  Terminate(FState->LogExit);
  if (!FThread.joinable()) return;
  if (FThread.get_id() == std::this_thread::get_id()) {
    // The handler shut the library down: the state outlives us, the unload
    // joins the thread.
    platform::KeepEndingThread(std::move(FThread), FState->Ended);
  } else {
    FThread.join();
  }
}

void TUpdateManager::Terminate(bool log) {
  if (!FState->Terminated) FState->LogExit = log;
  FState->Terminated = true;
  FState->Stop.Set();
}

void TUpdateManager::RegisterOnChange(ChangeProc code, void* data) {
  std::scoped_lock hold(FState->oocCS);
  FState->Code = code;
  FState->Data = data;
}

void TUpdateManager::WaitForCallEnd() {
  if (FThread.get_id() == std::this_thread::get_id()) return;
  std::unique_lock hold(FState->oocCS);
  FState->CallEnded.wait(hold, [&] { return !FState->Calling; });
}

void TUpdateManager::Execute(TState& s) {
  platform::SetCurrentThreadName("pvpad-canvas");
  while (!s.Terminated) {
    // No time-out: Terminate sets Stop, so an idle thread never wakes.
    const int which = platform::Event::WaitAny({&s.Trigger, &s.Stop}, platform::kInfinite);
    s.Trigger.Reset();
    if (which != 0 || s.Terminated) continue;
    ChangeProc code;
    void* data;
    {
      // Read and marked in one step: a handler removed before this never
      // runs, one removed after it is waited for by WaitForCallEnd.
      std::scoped_lock hold(s.oocCS);
      code = s.Code;
      data = s.Data;
      s.Calling = code != nullptr;
    }
    if (code) {
      GetFileLog().AddLine("TUpdateManager.Execute: calling onchange.");
      // A throwing handler is reported; the thread goes on with the next change.
      platform::RunThreadTop("TUpdateManager.Execute", [&] { code(data); });
      {
        std::scoped_lock hold(s.oocCS);
        s.Calling = false;
      }
      s.CallEnded.notify_all();
    }
    s.Stop.Wait(50);
  }
  // At process exit the log may be gone already: only a shut-down asks for the line.
  if (s.LogExit) GetFileLog().AddLine("TUpdateManager.Execute: exiting.");
}

}  // namespace pvpad
