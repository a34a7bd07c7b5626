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
  // Index of the first signalled event, or kWaitTimeout.
  static int WaitAny(const std::vector<Event*>& events, uint32_t timeoutMs);

 private:
  struct Shared;
  std::shared_ptr<Shared> shared_;
  bool manualReset_;
  bool TryConsume();
  friend struct EventWaitAny;
};

}  // namespace pvpad::platform
