#pragma once
// Events with the Windows semantics: manual or auto reset, wait for one or any
// of several with a time-out.
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace pvpad::platform {

constexpr uint32_t kInfinite = 0xFFFFFFFFu;
constexpr int kWaitTimeout = -1;

class Event {
 public:
  explicit Event(bool manualReset = true, bool initiallySet = false);
  ~Event();
  Event(const Event&) = delete;
  Event& operator=(const Event&) = delete;
  void Set();
  void Reset();
  bool IsSet() const;
  // True when signalled within the time-out (an auto-reset event is reset again).
  bool Wait(uint32_t timeoutMs = kInfinite);
  // Index of the first signalled event, or kWaitTimeout (at once for a list
  // with no event in it). Null entries are never signalled. Time-outs are
  // real time, not the installed clock's.
  static int WaitAny(const std::vector<Event*>& events, uint32_t timeoutMs);
  // True when every event is signalled at once within the time-out (true at
  // once for an empty list, false with a null entry). Manual-reset events
  // only: waiting consumes an auto-reset one.
  static bool WaitAll(const std::vector<Event*>& events, uint32_t timeoutMs);

  struct Shared;  // the state, kept alive by every waiter

 private:
  std::shared_ptr<Shared> shared_;
};

}  // namespace pvpad::platform
