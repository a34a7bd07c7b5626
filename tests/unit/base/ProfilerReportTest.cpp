// The profiler's report from scripted event lists.
#include <gtest/gtest.h>

#include "LogTestSupport.h"
#include "base/ProfileReporterLog.h"

namespace pvpad {
namespace {

using Lines = std::vector<std::string>;

// Events carry the thread id, the procedure name and a millisecond tick; Enter and Leave differ
// only in their type.
TProfilerEvent Enter(uint32_t thread, const char* name, uint32_t time) {
  return {thread, name, time, TProfilerEventType::petEnter};
}
TProfilerEvent Leave(uint32_t thread, const char* name, uint32_t time) {
  return {thread, name, time, TProfilerEventType::petLeave};
}

// The report around its three variable blocks.
Lines Report(const Lines& threads, const Lines& procedures, const Lines& traces) {
  // The fixed frame: two blank lines, the title rule and two more blanks, then the per-thread call
  // counts, the procedure statistics and the traces, each block followed by a blank line, and the
  // closing rule with two blanks. Threads that entered nothing get no count line, as BrokenStack
  // shows.
  Lines lines{"", "", "--- Profiler report ---------------------------------------------------------", "", ""};
  lines.insert(lines.end(), threads.begin(), threads.end());
  lines.push_back("");
  lines.insert(lines.end(), procedures.begin(), procedures.end());
  lines.push_back("");
  lines.insert(lines.end(), traces.begin(), traces.end());
  for (const char* tail : {"", "--- End of profiler report --------------------------------------------------", "", ""})
    lines.push_back(tail);
  return lines;
}

// One statistics block per procedure, times in seconds right-aligned to nine characters; a
// procedure with no closed call gets only its first two lines, as OnlyOpenCalls spells out by
// hand.
Lines Stats(const char* name, int events, const char* total, const char* avg, const char* min, const char* max) {
  return {std::string("Procedure ") + name, "  total events : " + std::to_string(events),
          std::string("  total time   : ") + total, std::string("  avg. time    : ") + avg,
          std::string("  min. time    : ") + min, std::string("  max. time    : ") + max};
}

// Concatenates blocks in order, for cases with several procedures.
Lines Join(std::initializer_list<Lines> parts) {
  Lines all;
  for (const Lines& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

struct ReportCase {
  const char* name;
  // Tick at which profiling began; report times are event ticks minus this as unsigned 32-bit
  // values, so in TickWrapsDuringACall the entry 0xFFFFFFF0 − 0xFFFFFF00 = 240 prints 0.240, and
  // the call 0x10 − 0xFFFFFFF0 wraps to 32.
  uint32_t startTime;
  std::vector<TProfilerEvent> events;
  Lines expected;
};

class ProfilerReport : public testing::TestWithParam<ReportCase> {};

// The thread line counts every entry of the thread, closed or not: CallThatNeverLeft lists three.
TEST_P(ProfilerReport, Text) {
  const ReportCase& c = GetParam();
  test::RecordingLog log;
  // The reporter gets the start tick and the log to write to; Report turns the whole event list
  // into lines.
  TProfileReporterLog(c.startTime, log).Report(c.events);
  EXPECT_EQ(log.lines, c.expected);
  // Every line goes to the default branch without the time prefix.
  for (size_t i = 0; i < log.lines.size(); ++i) {
    EXPECT_FALSE(log.prefixed[i]) << i;
    EXPECT_EQ(log.branches[i], "") << i;
  }
}

// In Nested, A ran from 1100 to 1300, an execution time of 200 ms, and its proc. code time 150 is
// that minus B's 50; its entry prints 1100 − 1000 as 0.100 s, indented two spaces per depth. In
// the sibling case B's 3 and 4 ms average to 0.003, so the mean truncates 3.5. Statistics add up
// across threads: Run's 20 and 30 give total 0.050 and average 0.025. An open call's stop time 0
// gives 0 − 1000, wrapped to 4294966296 ms in the time field but −1400 as a signed execution time.
INSTANTIATE_TEST_SUITE_P(
    Scripted, ProfilerReport,
    testing::Values(
        ReportCase{"Empty", 1000, {}, Report({}, {}, {})},
        ReportCase{"Nested",
                   1000,
                   {Enter(1, "A", 1100), Enter(1, "B", 1150), Leave(1, "B", 1200), Leave(1, "A", 1300)},
                   Report({"Thread 0x00000001: 2 function calls"},
                          Join({Stats("A", 1, "    0.200", "    0.200", "    0.200", "    0.200"),
                                Stats("B", 1, "    0.050", "    0.050", "    0.050", "    0.050")}),
                          {"", "=== Thread 0x00000001 ============",
                           "  A: entering (time: 0.100)",
                           "    B: entering (time: 0.150)",
                           "    B: exiting  (time: 0.200, execution time: 50, proc. code time: 50)",
                           "  A: exiting  (time: 0.300, execution time: 200, proc. code time: 150)"})},
        ReportCase{"SiblingsAndASecondTopLevelCall",
                   0,
                   {Enter(7, "A", 10), Enter(7, "B", 12), Leave(7, "B", 15), Enter(7, "C", 15), Leave(7, "C", 19),
                    Leave(7, "A", 30), Enter(7, "B", 40), Leave(7, "B", 44)},
                   Report({"Thread 0x00000007: 4 function calls"},
                          Join({Stats("A", 1, "    0.020", "    0.020", "    0.020", "    0.020"),
                                Stats("B", 2, "    0.007", "    0.003", "    0.003", "    0.004"),
                                Stats("C", 1, "    0.004", "    0.004", "    0.004", "    0.004")}),
                          {"", "=== Thread 0x00000007 ============",
                           "  A: entering (time: 0.010)",
                           "    B: entering (time: 0.012)",
                           "    B: exiting  (time: 0.015, execution time: 3, proc. code time: 3)",
                           "    C: entering (time: 0.015)",
                           "    C: exiting  (time: 0.019, execution time: 4, proc. code time: 4)",
                           "  A: exiting  (time: 0.030, execution time: 20, proc. code time: 13)",
                           "  B: entering (time: 0.040)",
                           "  B: exiting  (time: 0.044, execution time: 4, proc. code time: 4)"})},
        ReportCase{"TwoThreads",
                   1000,
                   {Enter(0x1A2C, "Run", 1010), Enter(0xBEEF, "Run", 1015), Leave(0x1A2C, "Run", 1030),
                    Leave(0xBEEF, "Run", 1045)},
                   Report({"Thread 0x00001A2C: 1 function calls", "Thread 0x0000BEEF: 1 function calls"},
                          Stats("Run", 2, "    0.050", "    0.025", "    0.020", "    0.030"),
                          {"", "=== Thread 0x00001A2C ============",
                           "  Run: entering (time: 0.010)",
                           "  Run: exiting  (time: 0.030, execution time: 20, proc. code time: 20)",
                           "", "=== Thread 0x0000BEEF ============",
                           "  Run: entering (time: 0.015)",
                           "  Run: exiting  (time: 0.045, execution time: 30, proc. code time: 30)"})},
        ReportCase{"CallThatNeverLeft",
                   1000,
                   {Enter(1, "A", 1100), Leave(1, "A", 1300), Enter(1, "A", 1400), Enter(1, "B", 1500),
                    Leave(1, "B", 1600)},
                   Report({"Thread 0x00000001: 3 function calls"},
                          // The open call counts in the events and the average, not in the times.
                          Join({Stats("A", 2, "    0.200", "    0.100", "    0.200", "    0.200"),
                                Stats("B", 1, "    0.100", "    0.100", "    0.100", "    0.100")}),
                          {"", "=== Thread 0x00000001 ============",
                           "  A: entering (time: 0.100)",
                           "  A: exiting  (time: 0.300, execution time: 200, proc. code time: 200)",
                           "  A: entering (time: 0.400)",
                           // A stop time of 0, taken as a 32-bit tick.
                           "  A: exiting  (time: 4294966.296, execution time: -1400, proc. code time: -1400)",
                           "  B: entering (time: 0.500)",
                           "  B: exiting  (time: 0.600, execution time: 100, proc. code time: 100)"})},
        ReportCase{"OnlyOpenCalls",
                   0,
                   {Enter(2, "Open", 5)},
                   Report({"Thread 0x00000002: 1 function calls"}, {"Procedure Open", "  total events : 1"},
                          {"", "=== Thread 0x00000002 ============",
                           "  Open: entering (time: 0.005)",
                           "  Open: exiting  (time: 0.000, execution time: -5, proc. code time: -5)"})},
        ReportCase{"BrokenStack",
                   0,
                   // An exit without entry (empty name) matches nothing; its thread entered nothing.
                   {Leave(3, "", 1), Enter(1, "A", 2), Leave(1, "", 3), Leave(1, "A", 4)},
                   Report({"Thread 0x00000001: 1 function calls"},
                          Stats("A", 1, "    0.002", "    0.002", "    0.002", "    0.002"),
                          {"", "=== Thread 0x00000001 ============",
                           "  A: entering (time: 0.002)",
                           "  A: exiting  (time: 0.004, execution time: 2, proc. code time: 2)"})},
        ReportCase{"RecursionClosesEachCall",
                   1000,
                   {Enter(1, "A", 1010), Enter(1, "A", 1020), Leave(1, "A", 1030), Leave(1, "A", 1040)},
                   Report({"Thread 0x00000001: 2 function calls"},
                          Stats("A", 2, "    0.040", "    0.020", "    0.010", "    0.030"),
                          {"", "=== Thread 0x00000001 ============",
                           "  A: entering (time: 0.010)",
                           "    A: entering (time: 0.020)",
                           "    A: exiting  (time: 0.030, execution time: 10, proc. code time: 10)",
                           "  A: exiting  (time: 0.040, execution time: 30, proc. code time: 20)"})},
        ReportCase{"CallsWithinOneTick",
                   0,
                   {Enter(1, "A", 5), Enter(1, "B", 5), Leave(1, "B", 5), Enter(1, "C", 5), Leave(1, "C", 5),
                    Leave(1, "A", 5)},
                   Report({"Thread 0x00000001: 3 function calls"},
                          Join({Stats("A", 1, "    0.000", "    0.000", "    0.000", "    0.000"),
                                Stats("B", 1, "    0.000", "    0.000", "    0.000", "    0.000"),
                                Stats("C", 1, "    0.000", "    0.000", "    0.000", "    0.000")}),
                          {"", "=== Thread 0x00000001 ============",
                           "  A: entering (time: 0.005)",
                           "    B: entering (time: 0.005)",
                           "    B: exiting  (time: 0.005, execution time: 0, proc. code time: 0)",
                           "    C: entering (time: 0.005)",
                           "    C: exiting  (time: 0.005, execution time: 0, proc. code time: 0)",
                           "  A: exiting  (time: 0.005, execution time: 0, proc. code time: 0)"})},
        ReportCase{"TickWrapsDuringACall",
                   0xFFFFFF00u,
                   {Enter(1, "A", 0xFFFFFFF0u), Leave(1, "A", 0x10)},
                   Report({"Thread 0x00000001: 1 function calls"},
                          Stats("A", 1, "    0.032", "    0.032", "    0.032", "    0.032"),
                          {"", "=== Thread 0x00000001 ============",
                           "  A: entering (time: 0.240)",
                           "  A: exiting  (time: 0.272, execution time: 32, proc. code time: 32)"})}),
    [](const testing::TestParamInfo<ReportCase>& info) { return info.param.name; });

TEST(ProfilerFormat, SecondsWithPointAndField) {
  // The largest 32-bit tick, 4294967295 ms, prints as 4294967.295, the bound of the wrapped times
  // in the report.
  const std::tuple<uint64_t, int, const char*> cases[] = {
      {0, 0, "0.000"},       {5, 0, "0.005"},        {1234, 0, "1.234"},           {1234, 9, "    1.234"},
      {60000, 9, "   60.000"}, {123456789, 9, "123456.789"}, {4294967295u, 0, "4294967.295"},
  };
  // Each case names its millisecond input on failure.
  for (const auto& [ms, width, expected] : cases) EXPECT_EQ(FormatSeconds(ms, width), expected) << ms;
}

}  // namespace
}  // namespace pvpad
