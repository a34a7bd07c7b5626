/*
 * Runs the form's driver calls one at a time on a thread of its own. Call queues a job and waits
 * for the job's done event while the window thread keeps serving, then rethrows what the job
 * threw. Post queues a job and returns at once. Main takes jobs in queue order, sleeps on FWake
 * while the queue is empty, and returns only once it is closed and the queue is empty.
 */
#include "windows/DriverWorker.h"

#include <stdexcept>
#include <string>

#include "base/FileLog.h"
#include "platform/Thread.h"
#include "platform/ThreadTop.h"
#include "platform/WindowThread.h"

namespace pvpad {

TDriverWorker::TDriverWorker() {
  FThread = std::thread([this] { platform::RunThreadTop("TDriverWorker", [this] { Main(); }); });
}

TDriverWorker::~TDriverWorker() { Close(); }

void TDriverWorker::Main() {
  platform::SetCurrentThreadName("pvpad-driver");
  for (;;) {
    std::shared_ptr<Job> job;
    {
      std::scoped_lock hold(FLock);
      if (!FQueue.empty()) {
        job = std::move(FQueue.front());
        FQueue.pop_front();
        // The flag clears when the posted job is taken, not when it ends, so one more Post can
        // queue while this one is still running.
        if (job->posted) FPostPending = false;
      } else if (FClosed) {
        // Leaving only when the queue is empty lets jobs queued before Close still run.
        return;
      }
    }
    if (!job) {
      FWake.Wait(platform::kInfinite);
      continue;
    }
    try {
      job->fn();
    } catch (const std::exception& e) {
      if (job->posted) GetFileLog().AddLine(std::string("TDriverWorker: posted call failed: ") + e.what());
      job->error = std::current_exception();
    } catch (...) {
      job->error = std::current_exception();
    }
    // Dropping fn here frees what it captured on the worker, before the waiting caller wakes.
    job->fn = nullptr;
    job->done.Set();
  }
}

void TDriverWorker::Call(std::function<void()> fn) {
  auto job = std::make_shared<Job>();
  job->fn = std::move(fn);
  {
    std::scoped_lock hold(FLock);
    if (FClosed) throw std::runtime_error("TDriverWorker: closed");
    FQueue.push_back(job);
  }
  FWake.Set();
  platform::WaitServing(job->done, platform::kInfinite);
  if (job->error) std::rethrow_exception(job->error);
}

bool TDriverWorker::Post(std::function<void()> fn) {
  auto job = std::make_shared<Job>();
  job->fn = std::move(fn);
  job->posted = true;
  {
    std::scoped_lock hold(FLock);
    if (FClosed || FPostPending) return false;
    FPostPending = true;
    FQueue.push_back(std::move(job));
  }
  FWake.Set();
  return true;
}

void TDriverWorker::Close() {
  {
    std::scoped_lock hold(FLock);
    FClosed = true;
  }
  FWake.Set();
  // A thread cannot join itself, so a Close made from inside a job only marks the worker closed.
  if (FThread.joinable() && FThread.get_id() != std::this_thread::get_id()) FThread.join();
}

}  // namespace pvpad
