#pragma once
// A clock for tests: time stands still until the test moves it; Sleep moves it
// by the time slept, so code that waits by sleeping runs at once. Thread-safe.
//   platform::ManualClock clock;  platform::ScopedClock use(clock);
#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>

#include "platform/Time.h"

namespace pvpad::platform {

class ManualClock : public Clock {
 public:
  explicit ManualClock(uint32_t startTick = 1000) : nowNs_(uint64_t(startTick) * 1000000u) {}

  uint32_t TickCount() override { return uint32_t(nowNs_.load() / 1000000u); }
  int64_t PerformanceCounter() override { return int64_t(nowNs_.load()); }
  int64_t PerformanceFrequency() override { return 1000000000; }
  void Sleep(uint32_t milliseconds) override {
    sleeps_.fetch_add(1);
    Advance(milliseconds);
    std::function<void(uint32_t)> hook;
    {
      std::scoped_lock lock(mutex_);
      hook = onSleep_;
    }
    if (hook) hook(milliseconds);
  }
  LocalTime Now() override {
    std::scoped_lock lock(mutex_);
    return local_;
  }

  // The tick jumps to `tick` (the high-resolution counter follows).
  void SetTick(uint32_t tick) { nowNs_.store(uint64_t(tick) * 1000000u); }
  void Advance(uint32_t milliseconds) { nowNs_.fetch_add(uint64_t(milliseconds) * 1000000u); }
  void AdvanceNs(uint64_t nanoseconds) { nowNs_.fetch_add(nanoseconds); }
  void SetLocalTime(const LocalTime& t) {
    std::scoped_lock lock(mutex_);
    local_ = t;
  }
  // Called after each Sleep has moved the clock, on the sleeping thread.
  void SetSleepHook(std::function<void(uint32_t)> hook) {
    std::scoped_lock lock(mutex_);
    onSleep_ = std::move(hook);
  }
  int SleepCalls() const { return sleeps_.load(); }

 private:
  std::atomic<uint64_t> nowNs_;
  std::atomic<int> sleeps_{0};
  std::mutex mutex_;
  LocalTime local_{2013, 3, 5, 14, 7, 9, 42, 2};
  std::function<void(uint32_t)> onSleep_;
};

// Installs a clock for the life of the object and restores the one before.
class ScopedClock {
 public:
  explicit ScopedClock(Clock& clock) : previous_(&CurrentClock()) { InstallClock(&clock); }
  ~ScopedClock() { InstallClock(previous_ == &SystemClock() ? nullptr : previous_); }
  ScopedClock(const ScopedClock&) = delete;
  ScopedClock& operator=(const ScopedClock&) = delete;

 private:
  Clock* previous_;
};

}  // namespace pvpad::platform
