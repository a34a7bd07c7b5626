#include "Source.h"

#include <chrono>
#include <vector>

namespace pvwintab {

namespace {

std::mutex& OrphanLock() {
  static std::mutex m;
  return m;
}

std::vector<std::thread>& Orphans() {
  static std::vector<std::thread> threads;
  return threads;
}

}  // namespace

void KeepOrphanThread(std::thread thread) {
  std::scoped_lock lock(OrphanLock());
  Orphans().push_back(std::move(thread));
}

void JoinOrphanThreads() {
  std::vector<std::thread> threads;
  {
    std::scoped_lock lock(OrphanLock());
    threads.swap(Orphans());
  }
  for (std::thread& t : threads)
    if (t.get_id() == std::this_thread::get_id())
      KeepOrphanThread(std::move(t));
    else if (t.joinable())
      t.join();
}

TPacketSource::~TPacketSource() { Stop(); }

void TPacketSource::Start() {
  Thread = std::thread([self = shared_from_this()] {
    try {
      self->Body();
    } catch (...) {
      // A source that fails ends its play; nothing leaves the thread.
    }
  });
}

void TPacketSource::Stop() {
  {
    std::scoped_lock lock(M);
    StopFlag = true;
  }
  Cv.notify_all();
  WakeUp();
  if (!Thread.joinable()) return;
  if (Thread.get_id() == std::this_thread::get_id())
    KeepOrphanThread(std::move(Thread));
  else
    Thread.join();
}

bool TPacketSource::SleepFor(uint32_t ms) {
  std::unique_lock lock(M);
  return !Cv.wait_for(lock, std::chrono::milliseconds(ms), [&] { return StopFlag.load(); });
}

}  // namespace pvwintab
