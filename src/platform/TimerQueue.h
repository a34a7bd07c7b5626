#pragma once
// The window thread's timers as plain logic over the millisecond tick (wraps
// at 32 bits). Used on one thread only; callbacks may start and stop timers.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>

namespace pvpad::platform {

class TimerQueue {
 public:
  int Start(uint32_t now, uint32_t intervalMs, std::function<void()> onTick);
  void Stop(int id);
  bool Empty() const { return timers_.empty(); }
  // Milliseconds until the next timer is due: 0 when one is due, 0xFFFFFFFF when there is none.
  uint32_t TimeToNext(uint32_t now) const;
  // Fires each due timer once, earliest first, and arms it again one interval
  // from now. Returns how many fired.
  int FireDue(uint32_t now);

 private:
  struct Timer {
    uint32_t due;
    uint32_t interval;
    std::shared_ptr<std::function<void()>> onTick;
  };
  std::map<int, Timer> timers_;
  int nextId_ = 1;
};

}  // namespace pvpad::platform
