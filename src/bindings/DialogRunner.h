#pragma once
// The thread that runs an on-pad dialog: it switches the dialog to its
// running state, then asks the dialog's check handler every LoopSleepTime
// milliseconds whether to go on. It keeps its dialog alive until it ends.
// A runner is joined by another thread, never dropped while its thread runs:
// its owner calls Join (or Abandon, at process exit) after Terminate.
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace pvpad {

class TDeviceDialog;

class TDialogRunner : public std::enable_shared_from_this<TDialogRunner> {
 public:
  static constexpr uint32_t kLoopSleepTime = 200;

  explicit TDialogRunner(std::shared_ptr<TDeviceDialog> dialog, uint32_t loopSleepTime = kLoopSleepTime);
  ~TDialogRunner();
  TDialogRunner(const TDialogRunner&) = delete;
  TDialogRunner& operator=(const TDialogRunner&) = delete;

  // The thread keeps this object alive until it ends.
  void Start();
  // Waits until the running state is reached (true) or the runner has ended
  // before it (false).
  bool WaitRunning();
  // Asks the thread to end; it ends after the check handler returns, if it is in it.
  void Terminate();
  bool OnRunnerThread() const { return std::this_thread::get_id() == FThreadId; }
  // True once the thread has left its loop.
  bool WaitEnded(uint32_t timeoutMs);
  // Never from the runner's own thread.
  void Join();
  // Leaves a thread that does not end to itself (process exit).
  void Abandon();
  uint32_t LoopSleepTime() const { return FLoopSleepTime; }

 private:
  void Execute();
  void Finish(bool running);

  std::shared_ptr<TDeviceDialog> FDialog;  // dropped by the thread at its end
  const uint32_t FLoopSleepTime;
  std::mutex FLock;
  std::condition_variable FWake;
  bool FTerminated = false;
  bool FStarted = false;  // the switch to the running state is over (or the runner ended)
  bool FRunning = false;  // and reached the running state
  bool FEnded = false;
  std::thread FThread;
  std::thread::id FThreadId;  // set by Start before the runner is shared
};

// Runners that could not be joined when they were stopped (they were stopped
// from their own check handler); joined later by another thread.
class TRunnerGraveyard {
 public:
  void Add(std::shared_ptr<TDialogRunner> runner);
  // Joins those that have ended; the others wait for a later call.
  void JoinEnded();
  // Joins all but the caller's own; with a time-out (one for all) a runner
  // that does not end in it is abandoned, or, with `waitOnAfterTimeout`,
  // waited for until it ends (its code is about to be unmapped). False when
  // one was abandoned.
  bool JoinAll(uint32_t timeoutMs, bool waitOnAfterTimeout = false);

 private:
  std::mutex FLock;
  std::vector<std::shared_ptr<TDialogRunner>> FRunners;
};

// True on the thread of any dialog runner (inside a check handler).
bool OnSomeRunnerThread();

// Terminates the runner and joins it, or hands it to the graveyard when the
// caller is a runner's thread (its own or another's: two runners joining each
// other would wait for good).
void RetireRunner(std::shared_ptr<TDialogRunner> runner, TRunnerGraveyard& graveyard);

}  // namespace pvpad
