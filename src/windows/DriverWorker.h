#pragma once
// One thread per configuration form that makes the form's driver calls, in
// order. The window thread waits for a call with WaitServing, so painting,
// Cancel, worker callbacks and the pad-ID window go on meanwhile.
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include "platform/Event.h"

namespace pvpad {

class TDriverWorker {
 public:
  TDriverWorker();
  ~TDriverWorker();  // Close()
  TDriverWorker(const TDriverWorker&) = delete;
  TDriverWorker& operator=(const TDriverWorker&) = delete;

  // Runs fn on the worker after the calls queued before it and waits; its
  // exception comes back here. Throws std::runtime_error once closed.
  void Call(std::function<void()> fn);
  // Queues fn and returns; dropped (false) while an earlier posted call has
  // not run yet (a timer's frame take) or once closed. Its exception is logged.
  bool Post(std::function<void()> fn);
  // Runs what is queued, then ends and joins the thread; later calls are refused.
  void Close();

 private:
  struct Job {
    std::function<void()> fn;
    std::exception_ptr error;
    bool posted = false;
    platform::Event done;
  };
  void Main();

  std::mutex FLock;
  std::deque<std::shared_ptr<Job>> FQueue;  // under FLock
  bool FClosed = false;                     // under FLock
  bool FPostPending = false;                // under FLock
  platform::Event FWake{false};
  std::thread FThread;
};

}  // namespace pvpad
