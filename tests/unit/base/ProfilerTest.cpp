// Recording entries and exits, per thread, and the shut-down report.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <thread>

#include "LogTestSupport.h"
#include "base/Profiler.h"
#include "base/ProfilerCore.h"
#include "platform/Thread.h"
#include "platform/testing/ManualClock.h"

namespace pvpad {
namespace {

// Fixture whose members are built in declaration order. The manual clock starts at 5000 and is
// handed to useClock before the profiler exists, and the test expects StartTime to read 5000 and
// event times to move only with Advance. The log must come before the profiler, which is given its
// address.
class Profiler : public testing::Test {
 protected:
  platform::ManualClock clock{5000};
  platform::ScopedClock useClock{clock};
  test::RecordingLog log;
  TProfiler profiler{&log};
};

// While disabled, neither an enter, a matched leave nor an unmatched leave adds an event or a log
// line. Once enabled, event times are the clock's own readings: 5000 + 10 = 5010 at entry, then
// 5010 + 25 = 5035 at exit.
TEST_F(Profiler, RecordsOnlyWhileOn) {
  EXPECT_FALSE(profiler.Enabled());
  EXPECT_EQ(profiler.StartTime(), 5000u);
  profiler.EnterProc("Off");
  profiler.LeaveProc();
  profiler.LeaveProc();  // no broken-stack line while off either
  EXPECT_TRUE(profiler.Events().empty());
  EXPECT_TRUE(log.lines.empty());

  profiler.SetEnabled(true);
  clock.Advance(10);
  profiler.EnterProc("TPad.Open");
  clock.Advance(25);
  profiler.LeaveProc();
  const std::vector<TProfilerEvent> events = profiler.Events();
  ASSERT_EQ(events.size(), 2u);
  const uint32_t thread = platform::CurrentThreadId();
  EXPECT_EQ(events[0].ThreadId, thread);
  EXPECT_EQ(events[0].ProcName, "TPad.Open");
  EXPECT_EQ(events[0].Time, 5010u);
  EXPECT_EQ(events[0].EventType, TProfilerEventType::petEnter);
  EXPECT_EQ(events[1].ThreadId, thread);
  EXPECT_EQ(events[1].ProcName, "TPad.Open");  // the name popped from the stack
  EXPECT_EQ(events[1].Time, 5035u);
  EXPECT_EQ(events[1].EventType, TProfilerEventType::petLeave);
}

// Every leave still records an event, broken or not: one enter plus four leaves gives five events.
// Three of the leaves find the stack empty, and each of them logs a broken-stack line. The second
// of those lines names A, the procedure just left. The recorded leave events for the broken leaves
// themselves carry an empty name.
TEST_F(Profiler, BrokenStackIsLoggedAndRecordedWithoutName) {
  profiler.SetEnabled(true);
  profiler.LeaveProc();
  profiler.EnterProc("A");
  profiler.LeaveProc();
  profiler.LeaveProc();
  profiler.LeaveProc();
  EXPECT_EQ(log.lines, (std::vector<std::string>{"TProfilerProcStack: broken stack around function ",
                                                 "TProfilerProcStack: broken stack around function A",
                                                 "TProfilerProcStack: broken stack around function "}));
  const std::vector<TProfilerEvent> events = profiler.Events();
  ASSERT_EQ(events.size(), 5u);
  EXPECT_EQ(events[0].ProcName, "");
  EXPECT_EQ(events[2].ProcName, "A");
  EXPECT_EQ(events[3].ProcName, "");
  EXPECT_EQ(events[3].EventType, TProfilerEventType::petLeave);
}

// Each thread runs kCalls rounds of two enters and two leaves. That is four events per round, so 2
// threads × 4 × 100 = 800 events, the 8 * kCalls checked below.
TEST_F(Profiler, EachThreadHasItsOwnStack) {
  profiler.SetEnabled(true);
  constexpr int kCalls = 100;
  auto work = [&](const char* outer, const char* inner) {
    for (int i = 0; i < kCalls; ++i) {
      profiler.EnterProc(outer);
      profiler.EnterProc(inner);
      profiler.LeaveProc();
      profiler.LeaveProc();
    }
  };
  std::thread first(work, "First", "FirstInner");
  std::thread second(work, "Second", "SecondInner");
  first.join();
  second.join();
  EXPECT_TRUE(log.lines.empty());  // no stack was broken by the other thread
  const std::vector<TProfilerEvent> events = profiler.Events();
  ASSERT_EQ(events.size(), size_t(8 * kCalls));
  // Every exit names what its own thread entered last.
  std::map<uint32_t, std::vector<std::string>> stacks;
  // Replays each thread's events on a separate stack keyed by thread id. If the profiler kept a
  // single shared stack, a leave here would name the other thread's procedure.
  for (const TProfilerEvent& event : events) {
    auto& stack = stacks[event.ThreadId];
    if (event.EventType == TProfilerEventType::petEnter) {
      stack.push_back(event.ProcName);
    } else {
      ASSERT_FALSE(stack.empty());
      EXPECT_EQ(event.ProcName, stack.back());
      stack.pop_back();
    }
  }
  // Exactly two distinct ids shows that the two threads' events were told apart.
  EXPECT_EQ(stacks.size(), 2u);
}

// The first DisableAndReport returns true, switches recording off and writes the report. Report
// times are seconds since StartTime with three decimals: entry at 5000 prints 0.000 and exit at
// 5040 prints 0.040. Execution time is in clock units (40), and with no nested call the
// procedure's own code time is also 40.
TEST_F(Profiler, ReportOnceAndOff) {
  profiler.SetEnabled(true);
  profiler.EnterProc("FastFindPad");
  clock.Advance(40);
  profiler.LeaveProc();
  test::RecordingLog report;
  EXPECT_TRUE(profiler.DisableAndReport(report));
  EXPECT_FALSE(profiler.Enabled());
  // The report spells the thread id as eight uppercase hex digits, zero-padded, after 0x.
  const std::string thread = [] {
    char text[16];
    std::snprintf(text, sizeof text, "%08X", unsigned(platform::CurrentThreadId()));
    return std::string(text);
  }();
  const std::vector<std::string> expectedTrace = {
      "=== Thread 0x" + thread + " ============",
      "  FastFindPad: entering (time: 0.000)",
      "  FastFindPad: exiting  (time: 0.040, execution time: 40, proc. code time: 40)",
  };
  // std::search needs the three trace lines consecutive and in this order, wherever they sit in
  // the report.
  auto at = std::search(report.lines.begin(), report.lines.end(), expectedTrace.begin(), expectedTrace.end());
  EXPECT_NE(at, report.lines.end());
  EXPECT_NE(std::find(report.lines.begin(), report.lines.end(), "Thread 0x" + thread + ": 1 function calls"),
            report.lines.end());

  // Switched off: a second shut-down writes nothing more.
  const size_t lines = report.lines.size();
  // Already off, the call returns false and appends nothing.
  EXPECT_FALSE(profiler.DisableAndReport(report));
  EXPECT_EQ(report.lines.size(), lines);
}

// GetProfiler returns one process-wide profiler that other tests may already have used, so event
// counts are checked relative to before. The test expects ProfilerScope to enter when constructed
// and leave when its block closes.
TEST(ProfilerGlobal, ScopeEntersAndLeaves) {
  TProfiler& profiler = GetProfiler();
  const size_t before = profiler.Events().size();
  {
    ProfilerScope off("Off");  // off: nothing recorded
  }
  EXPECT_EQ(profiler.Events().size(), before);
  profiler.SetEnabled(true);
  {
    ProfilerScope scope("GetSignedDocHash");
  }
  profiler.SetEnabled(false);
  const std::vector<TProfilerEvent> events = profiler.Events();
  ASSERT_EQ(events.size(), before + 2);
  EXPECT_EQ(events[before].ProcName, "GetSignedDocHash");
  EXPECT_EQ(events[before].EventType, TProfilerEventType::petEnter);
  EXPECT_EQ(events[before + 1].ProcName, "GetSignedDocHash");
  EXPECT_EQ(events[before + 1].EventType, TProfilerEventType::petLeave);
  // With the global profiler switched off again, ProfilerReport returns false.
  EXPECT_FALSE(ProfilerReport());  // off: no report
}

}  // namespace
}  // namespace pvpad
