#pragma once
// Time as the driver sees it: a millisecond tick that wraps at 32 bits, a
// high-resolution counter, sleep and the local wall clock. Tests install their
// own clock; the driver has no test branches.
#include <cstdint>

namespace pvpad::platform {

struct LocalTime {
  int year, month, day, hour, minute, second, millisecond;
  int dayOfWeek;  // 0 Sunday
};

class Clock {
 public:
  virtual ~Clock() = default;
  virtual uint32_t TickCount() = 0;          // ms, monotonic, wraps at 2^32
  virtual int64_t PerformanceCounter() = 0;
  virtual int64_t PerformanceFrequency() = 0;  // counts per second
  virtual void Sleep(uint32_t milliseconds) = 0;
  virtual LocalTime Now() = 0;
};

Clock& SystemClock();
// The clock every caller uses; the system clock unless a test installed one.
Clock& CurrentClock();
// Installs a clock (nullptr restores the system clock); the caller keeps ownership.
void InstallClock(Clock* clock);

inline uint32_t TickCount() { return CurrentClock().TickCount(); }
inline int64_t PerformanceCounter() { return CurrentClock().PerformanceCounter(); }
inline int64_t PerformanceFrequency() { return CurrentClock().PerformanceFrequency(); }
inline void Sleep(uint32_t ms) { CurrentClock().Sleep(ms); }
inline LocalTime Now() { return CurrentClock().Now(); }

// The UTC form of a local wall-clock time, by the time zone's rules in force at
// that moment (summer time included). The day of week is recomputed; false
// when the time cannot be converted.
bool LocalToUtc(const LocalTime& local, LocalTime& utc);

}  // namespace pvpad::platform
