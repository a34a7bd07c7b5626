/*
 * Tests TimerQueue, which knows time only through the tick values passed to it. Start takes the
 * current tick, an interval and a callback and returns an id, FireDue runs what is due and returns
 * the count, and TimeToNext gives the wait until the next timer. Then FakeWindowThread is checked:
 * it runs timers on a ManualClock only when the test calls RunPending or WaitServing.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/testing/FakeWindowThread.h"
#include "platform/testing/ManualClock.h"
#include "platform/TimerQueue.h"

namespace pvpad::platform {
namespace {

TEST(TimerQueue, FiresDueTimersEarliestFirstAndRearmsFromNow) {
  TimerQueue q;
  std::string fired;
  q.Start(1000, 50, [&] { fired += 'a'; });
  q.Start(1000, 20, [&] { fired += 'b'; });
  // b is due at 1020 and a at 1050, so from 1000 the wait is 20.
  EXPECT_EQ(q.TimeToNext(1000), 20u);
  EXPECT_EQ(q.FireDue(1019), 0);
  EXPECT_EQ(q.FireDue(1020), 1);
  // b was rearmed from 1020, so it is next due at 1040, before a at 1050.
  EXPECT_EQ(q.TimeToNext(1020), 20u);
  // Both late: each fires once, the one due first first, and not once per missed interval.
  EXPECT_EQ(q.FireDue(1200), 2);
  // b fired at 1020; at 1200 b (due 1040) runs before a (due 1050).
  EXPECT_EQ(fired, "bba");
  // Both rearm from 1200, not from their missed due times, so b is due at 1220.
  EXPECT_EQ(q.TimeToNext(1200), 20u);
}

TEST(TimerQueue, CallbacksMayStopTimersAndStartNewOnes) {
  TimerQueue q;
  std::vector<int> fired;
  int second = 0;
  // The lambda captures first and second by reference, so it sees both ids once they are assigned
  // below.
  int first = q.Start(0, 10, [&] {
    fired.push_back(1);
    q.Stop(first);
    q.Stop(second);
    // This new timer is due at 15, so it runs in the next FireDue call, not in the current one.
    q.Start(10, 5, [&] { fired.push_back(3); });
  });
  second = q.Start(0, 10, [&] { fired.push_back(2); });
  EXPECT_EQ(q.FireDue(10), 1);  // the second was stopped before its turn
  EXPECT_EQ(q.FireDue(15), 1);
  EXPECT_EQ(fired, (std::vector<int>{1, 3}));
}

TEST(TimerQueue, TickWrapsAround) {
  TimerQueue q;
  int fired = 0;
  q.Start(0xFFFFFFF0u, 0x20, [&] { ++fired; });
  EXPECT_EQ(q.TimeToNext(0xFFFFFFF0u), 0x20u);
  // Due at 0xFFFFFFF0 + 0x20, which wraps to 0x10; 0x0F is one tick short, so due times compare by
  // modular difference.
  EXPECT_EQ(q.FireDue(0x0000000Fu), 0);
  EXPECT_EQ(q.FireDue(0x00000010u), 1);
  EXPECT_TRUE(TimerQueue().Empty());
  // An empty queue reports the largest wait, 0xFFFFFFFF.
  EXPECT_EQ(TimerQueue().TimeToNext(0), 0xFFFFFFFFu);
}

// Window logic sees timers through the window-thread interface; a fake thread
// on a manual clock runs them exactly when the test moves time.
TEST(FakeWindowThread, RunsTimersOnTheManualClock) {
  ManualClock clock;
  ScopedClock useClock(clock);
  FakeWindowThread fake;
  ScopedWindowThread use(fake);
  int ticks = 0;
  const TimerId id = CurrentWindowThread().StartTimer(25, [&] { ++ticks; });
  // One millisecond short of the 25 ms interval.
  clock.Advance(24);
  fake.RunPending();
  EXPECT_EQ(ticks, 0);
  clock.Advance(1);
  fake.RunPending();
  EXPECT_EQ(ticks, 1);
  // Rearmed at 25, the timer is due at 50; jumping to 125 fires it once, not once per missed
  // interval.
  clock.Advance(100);
  fake.RunPending();
  EXPECT_EQ(ticks, 2);
  CurrentWindowThread().StopTimer(id);
  clock.Advance(100);
  fake.RunPending();
  EXPECT_EQ(ticks, 2);
}

TEST(FakeWindowThread, WaitServingRunsTimersUntilTheEventOrTheTimeOut) {
  ManualClock clock;
  ScopedClock useClock(clock);
  FakeWindowThread fake;
  Event done;
  int ticks = 0;
  fake.StartTimer(100, [&] {
    if (++ticks == 3) done.Set();
  });
  // Ticks at 100, 200 and 300; the third sets the event well before the 1000 ms limit.
  EXPECT_TRUE(fake.WaitServing(done, 1000));
  EXPECT_EQ(ticks, 3);
  Event never;
  const uint32_t before = clock.TickCount();
  EXPECT_FALSE(fake.WaitServing(never, 50));
  // With the event never set, WaitServing moves the manual clock itself until at least the
  // time-out has passed.
  EXPECT_GE(clock.TickCount() - before, 50u);
}

}  // namespace
}  // namespace pvpad::platform
