/*
 * Runs one dialog on its own thread: the thread switches the dialog to its running state, reports
 * the outcome through FStarted and FRunning, then asks the host's check handler every
 * FLoopSleepTime milliseconds until the handler says stop or Terminate is called. FLock and FWake
 * carry every state change between the thread and its waiters. A runner is retired by Terminate
 * and then Join; when the retiring thread is a runner thread, the runner goes to the graveyard
 * instead, whose JoinEnded and JoinAll later join or abandon it.
 */
#include "bindings/DialogRunner.h"

#include <chrono>
#include <exception>
#include <string>

#include "bindings/DeviceDialog.h"
#include "bindings/VgUiDriver.h"
#include "base/Log.h"
#include "base/FileLog.h"
#include "platform/Event.h"
#include "platform/ThreadTop.h"

namespace pvpad {

namespace {
// Set on every runner's thread: a runner thread joins no other runner, since
// that one may be joining it (two handlers releasing each other's dialog).
thread_local bool tOnSomeRunnerThread = false;
}  // namespace

bool OnSomeRunnerThread() { return tOnSomeRunnerThread; }

TDialogRunner::TDialogRunner(std::shared_ptr<TDeviceDialog> dialog, uint32_t loopSleepTime)
    : FDialog(std::move(dialog)), FLoopSleepTime(loopSleepTime) {}

TDialogRunner::~TDialogRunner() {
  // Only a runner that was never started or was joined or abandoned gets here.
  if (FThread.joinable()) FThread.detach();
}

void TDialogRunner::Start() {
  // The thread waits for the lock, so it sees its own id.
  std::scoped_lock guard(FLock);
  // The thread holds a shared pointer to its runner, so the runner lives at least until Execute
  // returns.
  FThread = std::thread([self = shared_from_this()] { self->Execute(); });
  FThreadId = FThread.get_id();
}

bool TDialogRunner::WaitRunning() {
  std::unique_lock lock(FLock);
  // Returns once the state switch was tried, or once the thread ended without trying it.
  FWake.wait(lock, [this] { return FStarted; });
  return FRunning;
}

void TDialogRunner::Terminate() {
  {
    std::scoped_lock guard(FLock);
    FTerminated = true;
  }
  FWake.notify_all();
}

bool TDialogRunner::WaitEnded(uint32_t timeoutMs) {
  std::unique_lock lock(FLock);
  if (timeoutMs == platform::kInfinite) {
    FWake.wait(lock, [this] { return FEnded; });
    return true;
  }
  // A zero time-out only tests FEnded without waiting, which is how JoinEnded polls.
  return FWake.wait_for(lock, std::chrono::milliseconds(timeoutMs), [this] { return FEnded; });
}

void TDialogRunner::Join() {
  // A thread cannot join itself, so Join on the runner's own thread does nothing.
  if (FThread.joinable() && !OnRunnerThread()) FThread.join();
}

void TDialogRunner::Abandon() {
  if (FThread.joinable()) FThread.detach();
}

void TDialogRunner::Finish(bool running) {
  {
    std::scoped_lock guard(FLock);
    FStarted = true;
    FRunning = running;
  }
  FWake.notify_all();
}

void TDialogRunner::Execute() {
  { std::scoped_lock guard(FLock); }
  tOnSomeRunnerThread = true;
  platform::RunThreadTop("TDialogRunner.Execute", [this] {
    uint32_t stateId = 0;
    if (!FDialog->GetStateIdByType(TVgUiDriver::ST_RUNNING, stateId)) {
      Log("TDialogRunner.Execute: cannot get id of ST_RUNNING.");
      Finish(false);
    } else if (!FDialog->SetState(stateId)) {
      Log("TDialogRunner.Execute: cannot switch to ST_RUNNING.");
      Finish(false);
    } else {
      Finish(true);
      for (;;) {
        {
          std::unique_lock lock(FLock);
          // Terminate ends the wait early and breaks the loop before the handler is asked again.
          if (FWake.wait_for(lock, std::chrono::milliseconds(FLoopSleepTime), [this] { return FTerminated; }))
            break;
        }
        if (!FDialog->CheckTerminate()) break;
      }
    }
  });
  // The dialog may go with the last reference here, on this thread.
  FDialog.reset();
  {
    std::scoped_lock guard(FLock);
    // FStarted is set again so that WaitRunning returns, with FRunning false, even when the body
    // left before calling Finish.
    FStarted = true;
    FEnded = true;
  }
  FWake.notify_all();
}

void TRunnerGraveyard::Add(std::shared_ptr<TDialogRunner> runner) {
  std::scoped_lock guard(FLock);
  FRunners.push_back(std::move(runner));
}

void TRunnerGraveyard::JoinEnded() {
  std::vector<std::shared_ptr<TDialogRunner>> ended;
  {
    std::scoped_lock guard(FLock);
    for (auto it = FRunners.begin(); it != FRunners.end();) {
      // Runners whose thread is the current one stay; WaitEnded(0) picks only those already ended,
      // and they are joined after the lock is released.
      if (!(*it)->OnRunnerThread() && (*it)->WaitEnded(0)) {
        ended.push_back(std::move(*it));
        it = FRunners.erase(it);
      } else {
        ++it;
      }
    }
  }
  for (auto& runner : ended) runner->Join();
}

bool TRunnerGraveyard::JoinAll(uint32_t timeoutMs, bool waitOnAfterTimeout) {
  std::vector<std::shared_ptr<TDialogRunner>> all;
  {
    std::scoped_lock guard(FLock);
    for (auto it = FRunners.begin(); it != FRunners.end();) {
      if ((*it)->OnRunnerThread()) {
        ++it;
      } else {
        all.push_back(std::move(*it));
        it = FRunners.erase(it);
      }
    }
  }
  // One time-out for them all.
  bool allEnded = true;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  for (auto& runner : all) {
    uint32_t wait = timeoutMs;
    if (timeoutMs != platform::kInfinite) {
      // E.g. with 1000 ms and a first runner that ended after 700 ms, the next gets about 300 ms,
      // and each later one gets 0 once the deadline has passed.
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      wait = left.count() > 0 ? static_cast<uint32_t>(left.count()) : 0;
    }
    if (runner->WaitEnded(wait)) {
      runner->Join();
    } else if (waitOnAfterTimeout) {
      Log("TRunnerGraveyard.JoinAll: a dialog runner is still in its check handler; waiting for it to return.");
      runner->WaitEnded(platform::kInfinite);
      runner->Join();
    } else {
      allEnded = false;
      // An abandoned runner has already left the list; the false result reports that at least one
      // did not end.
      runner->Abandon();
    }
  }
  return allEnded;
}

void RetireRunner(std::shared_ptr<TDialogRunner> runner, TRunnerGraveyard& graveyard) {
  if (!runner) return;
  runner->Terminate();
  // A runner thread never joins here, since the runner may be its own or one that is joining it;
  // the graveyard takes the runner instead.
  if (runner->OnRunnerThread() || OnSomeRunnerThread()) {
    graveyard.Add(std::move(runner));
  } else {
    runner->Join();
  }
}

}  // namespace pvpad
