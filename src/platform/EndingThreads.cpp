#include "platform/EndingThreads.h"

#include <chrono>
#include <mutex>
#include <utility>
#include <vector>

namespace pvpad::platform {
namespace {

struct TEndingThread {
  std::thread Thread;
  std::shared_ptr<Event> Ended;
};
struct TEndingThreads {
  std::mutex Lock;
  std::vector<TEndingThread> Threads;  // under Lock
  // Without an unload that joined them (a program that links the code in),
  // they end with the process.
  ~TEndingThreads() {
    for (TEndingThread& t : Threads)
      if (t.Thread.joinable()) t.Thread.detach();
  }
};
TEndingThreads& EndingThreads() {
  static TEndingThreads threads;
  return threads;
}

}  // namespace

void KeepEndingThread(std::thread thread, std::shared_ptr<Event> ended) {
  if (!thread.joinable()) return;
  TEndingThreads& all = EndingThreads();
  std::scoped_lock hold(all.Lock);
  all.Threads.push_back(TEndingThread{std::move(thread), std::move(ended)});
}

size_t JoinEndingThreads(uint32_t timeoutMs) {
  std::vector<TEndingThread> threads;
  {
    TEndingThreads& all = EndingThreads();
    std::scoped_lock hold(all.Lock);
    threads.swap(all.Threads);
  }
  // One deadline for all of them: the unload waits timeoutMs at most.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  size_t left = 0;
  for (TEndingThread& t : threads) {
    const auto now = std::chrono::steady_clock::now();
    const uint32_t remaining =
        now < deadline ? uint32_t(std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now).count()) : 0;
    if (t.Thread.get_id() != std::this_thread::get_id() && t.Ended && t.Ended->Wait(remaining)) {
      t.Thread.join();
    } else {
      t.Thread.detach();
      ++left;
    }
  }
  return left;
}

void PrepareEndingThreads() { EndingThreads(); }

}  // namespace pvpad::platform
