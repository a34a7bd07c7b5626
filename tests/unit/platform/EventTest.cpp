/*
 * Tests Event, a waitable flag built from a manual-reset flag and an initial state, and the static
 * WaitAny over a list of events. Manual-reset events stay set through any number of waits until
 * Reset, while an auto-reset event is cleared by the wait that takes it. WaitAny returns the
 * lowest signalled index, or kWaitTimeout, and skips null entries.
 */
#include "platform/Event.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

namespace pvpad::platform {
namespace {

TEST(Event, ManualResetStaysSetUntilReset) {
  Event e(true, false);
  EXPECT_FALSE(e.IsSet());
  // A timeout of 0 polls without blocking.
  EXPECT_FALSE(e.Wait(0));
  e.Set();
  EXPECT_TRUE(e.Wait(0));
  EXPECT_TRUE(e.Wait(0));
  EXPECT_TRUE(e.IsSet());
  e.Reset();
  EXPECT_FALSE(e.Wait(0));
  Event initially(true, true);
  EXPECT_TRUE(initially.Wait(0));
}

TEST(Event, AutoResetReleasesOneWaitPerSet) {
  Event e(false, true);
  EXPECT_TRUE(e.Wait(0));
  EXPECT_FALSE(e.Wait(0));
  e.Set();
  e.Set();  // a second Set on a set event changes nothing
  EXPECT_TRUE(e.Wait(0));
  EXPECT_FALSE(e.IsSet());
}

TEST(Event, TimeoutsExpire) {
  Event e;
  auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(e.Wait(20));
  // A wait that fails must have lasted at least its whole timeout.
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(20));
  Event a, b;
  EXPECT_EQ(Event::WaitAny({&a, &b}, 10), kWaitTimeout);
  EXPECT_EQ(Event::WaitAny({}, 0), kWaitTimeout);
  EXPECT_EQ(Event::WaitAny({nullptr}, 5), kWaitTimeout);
  // With no real event in the list, even an infinite wait returns kWaitTimeout at once.
  EXPECT_EQ(Event::WaitAny({}, kInfinite), kWaitTimeout);  // never hangs
  EXPECT_EQ(Event::WaitAny({nullptr, nullptr}, kInfinite), kWaitTimeout);
}

TEST(Event, WaitAnyGivesTheFirstSignalledIndex) {
  Event a, b(false), c;
  b.Set();
  c.Set();
  EXPECT_EQ(Event::WaitAny({&a, &b, &c}, 0), 1);
  EXPECT_EQ(Event::WaitAny({&a, &b, &c}, 0), 2);  // b was auto-reset by the first wait
  // A null entry keeps its place, so c is reported at index 1.
  EXPECT_EQ(Event::WaitAny({nullptr, &c}, kInfinite), 1);
}

TEST(Event, WaitAnyWakesWhenAnotherThreadSets) {
  Event a, b, ready;
  std::thread setter([&] {
    ready.Wait();
    b.Set();
  });
  ready.Set();
  EXPECT_EQ(Event::WaitAny({&a, &b}, kInfinite), 1);
  setter.join();
}

TEST(Event, EachAutoResetSetReleasesExactlyOneOfManyWaiters) {
  constexpr int kWaiters = 4;
  // consumed holds the main thread until a released waiter has counted itself, so each Set of the
  // gate can be matched to exactly one release.
  Event gate(false), consumed(false);
  std::atomic<int> released{0};
  std::vector<std::thread> waiters;
  for (int i = 0; i < kWaiters; ++i)
    waiters.emplace_back([&] {
      gate.Wait();
      released.fetch_add(1);
      consumed.Set();
    });
  for (int i = 0; i < kWaiters; ++i) {
    gate.Set();
    ASSERT_TRUE(consumed.Wait(kInfinite));
    EXPECT_EQ(released.load(), i + 1);
  }
  for (std::thread& t : waiters) t.join();
  // After four Sets and four releases, no signal is left on the gate.
  EXPECT_FALSE(gate.IsSet());
}

}  // namespace
}  // namespace pvpad::platform
