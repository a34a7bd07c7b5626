/*
 * Checks the time and thread helpers. The system clock must give monotonic readings in the
 * expected units, and an installed ManualClock must stand in for tick, counter, sleep and local
 * time on every thread. A sleep hook must run with the clock already moved, and thread ids and
 * names must come from the kernel. ScopedClock brings the system clock back when it leaves scope.
 */
#include <gtest/gtest.h>
#include <pthread.h>
#include <unistd.h>

#include <thread>

#include "platform/Thread.h"
#include "platform/Time.h"
#include "platform/testing/ManualClock.h"

namespace pvpad::platform {
namespace {

TEST(Time, SystemClockIsMonotonicAndInNanoseconds) {
  EXPECT_EQ(&CurrentClock(), &SystemClock());
  uint32_t t1 = TickCount();
  int64_t c1 = PerformanceCounter();
  Sleep(2);
  uint32_t t2 = TickCount();
  int64_t c2 = PerformanceCounter();
  EXPECT_GE(uint32_t(t2 - t1), 2u);  // modular difference, as callers compute it
  // The counter runs in nanoseconds, so 2 ms is at least 2000000.
  EXPECT_GE(c2 - c1, 2000000);
  EXPECT_EQ(PerformanceFrequency(), 1000000000);
  LocalTime now = Now();
  EXPECT_GE(now.year, 2020);
  EXPECT_TRUE(now.month >= 1 && now.month <= 12 && now.day >= 1 && now.day <= 31);
  EXPECT_TRUE(now.millisecond >= 0 && now.millisecond < 1000 && now.dayOfWeek >= 0 && now.dayOfWeek < 7);
}

TEST(Time, InstalledClockReachesEveryCaller) {
  ManualClock clock(0xFFFFFFF0u);
  {
    ScopedClock use(clock);
    EXPECT_EQ(TickCount(), 0xFFFFFFF0u);
    int64_t c = PerformanceCounter();
    Sleep(0x20);  // returns at once and wraps the tick
    // 0xFFFFFFF0 + 0x20 is 0x100000010, which the 32-bit tick wraps to 0x10.
    EXPECT_EQ(TickCount(), 0x10u);
    // The 64-bit counter does not wrap: 0x20 ms comes back as 0x20 × 1000000 ns.
    EXPECT_EQ(PerformanceCounter() - c, int64_t(0x20) * 1000000);
    EXPECT_EQ(clock.SleepCalls(), 1);
    clock.SetTick(500);
    clock.Advance(25);
    // SetTick sets the tick absolutely and Advance adds to it: 500 + 25.
    EXPECT_EQ(TickCount(), 525u);
    LocalTime t{2020, 2, 29, 23, 59, 58, 999, 6};
    clock.SetLocalTime(t);
    EXPECT_EQ(Now().day, 29);
    EXPECT_EQ(Now().millisecond, 999);
  }
  EXPECT_EQ(&CurrentClock(), &SystemClock());
}

TEST(Time, SleepHookRunsOnTheSleepingThread) {
  ManualClock clock(0);
  ScopedClock use(clock);
  uint32_t seen = 0;
  uint32_t tickInHook = 0;
  clock.SetSleepHook([&](uint32_t ms) {
    seen += ms;
    tickInHook = clock.TickCount();
  });
  // Sleep is called from another thread and still reaches the installed clock and its hook.
  std::thread([] { Sleep(7); }).join();
  EXPECT_EQ(seen, 7u);
  EXPECT_EQ(tickInHook, 7u);  // the hook sees the clock already moved
}

TEST(Thread, IdsAreTheKernelsAndNamesAreCut) {
  EXPECT_EQ(CurrentThreadId(), uint32_t(getpid()));  // the main thread's id is the process id
  uint32_t other = 0;
  std::string name;
  std::thread([&] {
    other = CurrentThreadId();
    SetCurrentThreadName("a-very-long-thread-name");
    char buffer[32] = {};
    pthread_getname_np(pthread_self(), buffer, sizeof buffer);
    name = buffer;
  }).join();
  EXPECT_NE(other, CurrentThreadId());
  EXPECT_NE(other, 0u);
  // Linux keeps at most 15 characters of a thread name, so the name is cut to its first 15.
  EXPECT_EQ(name, "a-very-long-thr");
}

}  // namespace
}  // namespace pvpad::platform
