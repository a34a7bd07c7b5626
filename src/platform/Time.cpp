/*
 * Serves the default clock from POSIX clock_gettime, nanosleep and localtime_r, while a test may
 * install its own through an atomic pointer that CurrentClock reads. SystemClock builds its
 * instance in static storage and never destroys it. LocalToUtc goes through mktime and gmtime_r
 * and keeps the milliseconds as given.
 */
#include "platform/Time.h"

#include <time.h>

#include <atomic>
#include <cerrno>
#include <new>

namespace pvpad::platform {
namespace {

class PosixClock final : public Clock {
 public:
  uint32_t TickCount() override {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    // Example: 4294967.296 s of uptime is 4294967296 ms, which truncates to a tick of 0.
    uint64_t ms = uint64_t(ts.tv_sec) * 1000u + uint64_t(ts.tv_nsec) / 1000000u;
    return uint32_t(ms);  // wraps as GetTickCount does
  }
  int64_t PerformanceCounter() override {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return int64_t(ts.tv_sec) * 1000000000 + ts.tv_nsec;
  }
  int64_t PerformanceFrequency() override { return 1000000000; }
  void Sleep(uint32_t milliseconds) override {
    timespec left{time_t(milliseconds / 1000), long(milliseconds % 1000) * 1000000L};
    // nanosleep writes the time still left into `left`, so a sleep interrupted by a signal resumes
    // only for the remainder.
    while (nanosleep(&left, &left) != 0 && errno == EINTR) {
    }
  }
  LocalTime Now() override {
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    tm local{};
    time_t t = ts.tv_sec;
    localtime_r(&t, &local);
    return {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min,
            local.tm_sec, int(ts.tv_nsec / 1000000), local.tm_wday};
  }
};

std::atomic<Clock*> g_installed{nullptr};

}  // namespace

Clock& SystemClock() {
  // Never destroyed: the library's process-detach run, an exit handler, still
  // reads the time after the function-local statics made before it are gone.
  alignas(PosixClock) static unsigned char storage[sizeof(PosixClock)];
  static Clock* const clock = ::new (static_cast<void*>(storage)) PosixClock();
  return *clock;
}

Clock& CurrentClock() {
  // Acquire pairs with InstallClock's release, so a clock built before it was installed is seen
  // complete.
  Clock* c = g_installed.load(std::memory_order_acquire);
  return c ? *c : SystemClock();
}

void InstallClock(Clock* clock) { g_installed.store(clock, std::memory_order_release); }

bool LocalToUtc(const LocalTime& local, LocalTime& utc) {
  tm t{};
  t.tm_year = local.year - 1900;
  t.tm_mon = local.month - 1;
  t.tm_mday = local.day;
  t.tm_hour = local.hour;
  t.tm_min = local.minute;
  t.tm_sec = local.second;
  t.tm_isdst = -1;  // the zone decides whether summer time was in force
  errno = 0;
  const time_t seconds = mktime(&t);
  // mktime also returns -1 for one second before the epoch; clearing errno first tells that valid
  // time from a failure.
  if (seconds == time_t(-1) && errno != 0) return false;
  tm u{};
  if (!gmtime_r(&seconds, &u)) return false;
  // gmtime_r fills tm_wday, which gives the recomputed day of week.
  utc = {u.tm_year + 1900, u.tm_mon + 1, u.tm_mday, u.tm_hour, u.tm_min, u.tm_sec, local.millisecond, u.tm_wday};
  return true;
}

}  // namespace pvpad::platform
