#include "Source.h"

#include <algorithm>
#include <chrono>
#include <set>
#include <vector>

namespace pvwintab {

namespace {

// Every source thread the layer started and has not joined: those still owned
// by their source (Live) and those handed over by a source stopped from its own
// thread (Orphans). The unload waits until none is left to a source, then joins.
struct TSourceThreads {
  std::mutex M;
  std::condition_variable Handed;
  std::multiset<std::thread::id> Live;
  std::vector<std::thread> Orphans;
};

TSourceThreads& SourceThreads() {
  static TSourceThreads threads;
  return threads;
}

void ForgetLive(TSourceThreads& all, std::thread::id id) {
  const auto it = all.Live.find(id);
  if (it != all.Live.end()) all.Live.erase(it);
}

}  // namespace

void KeepOrphanThread(std::thread thread) {
  TSourceThreads& all = SourceThreads();
  {
    std::scoped_lock lock(all.M);
    ForgetLive(all, thread.get_id());
    all.Orphans.push_back(std::move(thread));
  }
  all.Handed.notify_all();
}

void JoinOrphanThreads() {
  TSourceThreads& all = SourceThreads();
  std::vector<std::thread> threads;
  {
    std::scoped_lock lock(all.M);
    threads.swap(all.Orphans);
  }
  for (std::thread& t : threads)
    if (t.get_id() == std::this_thread::get_id())
      KeepOrphanThread(std::move(t));
    else if (t.joinable())
      t.join();
}

void JoinAllSourceThreads() {
  TSourceThreads& all = SourceThreads();
  const auto self = std::this_thread::get_id();
  {
    // A source stopped from its own thread (a host closing from its post
    // handler) hands its thread over once its Stop runs; the calling thread,
    // if it is one of them, is never waited for.
    std::unique_lock lock(all.M);
    all.Handed.wait(lock, [&] { return all.Live.size() == all.Live.count(self); });
  }
  JoinOrphanThreads();
}

TPacketSource::~TPacketSource() { Stop(); }

void TPacketSource::Start() {
  TSourceThreads& all = SourceThreads();
  // Registered before the thread can stop itself and hand itself over.
  std::scoped_lock lock(all.M);
  Thread = std::thread([self = shared_from_this()] {
    try {
      self->Body();
    } catch (...) {
      // A source that fails ends its play; nothing leaves the thread.
    }
  });
  all.Live.insert(Thread.get_id());
}

void TPacketSource::Stop() {
  {
    std::scoped_lock lock(M);
    StopFlag = true;
  }
  Cv.notify_all();
  WakeUp();
  if (!Thread.joinable()) return;
  if (Thread.get_id() == std::this_thread::get_id()) {
    KeepOrphanThread(std::move(Thread));
    return;
  }
  const auto id = Thread.get_id();
  Thread.join();
  TSourceThreads& all = SourceThreads();
  {
    std::scoped_lock lock(all.M);
    ForgetLive(all, id);
  }
  all.Handed.notify_all();
}

bool TPacketSource::SleepFor(uint32_t ms) {
  std::unique_lock lock(M);
  return !Cv.wait_for(lock, std::chrono::milliseconds(ms), [&] { return StopFlag.load(); });
}

}  // namespace pvwintab
