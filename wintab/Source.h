#pragma once
// A context's packet source: a script play or an evdev reader, each on a
// thread of its own, feeding the context it was started for.
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

#include "Packet.h"

namespace pvwintab {

class ISampleTarget {
 public:
  virtual ~ISampleTarget() = default;
  // Queues one packet; waitForRoom: wait while the queue is full instead of
  // counting an overflow. False once the source is to stop.
  virtual bool Deliver(const TRawSample& sample, bool waitForRoom) = 0;
  virtual void Proximity(bool entering) = 0;
};

// Owns the thread, which holds the source and its target alive while it runs;
// Stop ends and joins it. A source stopped from its own thread (a host's post
// handler closing the context) hands its thread to the layer's unload, which
// joins it (JoinAllSourceThreads).
class TPacketSource : public std::enable_shared_from_this<TPacketSource> {
 public:
  explicit TPacketSource(std::shared_ptr<ISampleTarget> target) : Target(std::move(target)) {}
  TPacketSource(const TPacketSource&) = delete;
  TPacketSource& operator=(const TPacketSource&) = delete;
  virtual ~TPacketSource();
  void Start();
  void Stop();

 protected:
  virtual void Body() = 0;
  ISampleTarget& Out() { return *Target; }
  // Sleeps until `ms` have passed or Stop was called; false when stopped.
  bool SleepFor(uint32_t ms);
  bool Stopping() const { return StopFlag.load(); }
  virtual void WakeUp() {}

 private:
  std::shared_ptr<ISampleTarget> Target;
  std::thread Thread;
  std::atomic<bool> StopFlag{false};
  std::mutex M;
  std::condition_variable Cv;
};

// Where the threads of sources stopped from their own thread end up.
void KeepOrphanThread(std::thread thread);
void JoinOrphanThreads();
// The unload's join: waits until every source thread is joined or handed
// over, then joins the handed-over ones (never the calling thread).
void JoinAllSourceThreads();

}  // namespace pvwintab
