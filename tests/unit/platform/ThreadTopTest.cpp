// The top of the library's threads: every exception is caught and reported,
// none leaves the thread.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "platform/ThreadTop.h"

namespace pvpad::platform {
namespace {

std::vector<std::string> g_reports;
void Record(std::string_view thread, std::string_view what) {
  g_reports.push_back(std::string(thread) + " / " + std::string(what));
}

struct RecordingReporter {
  RecordingReporter() {
    g_reports.clear();
    InstallThreadFailureReporter(&Record);
  }
  ~RecordingReporter() { InstallThreadFailureReporter(nullptr); }
};

TEST(ThreadTop, EveryKindOfExceptionIsCaughtAndReported) {
  RecordingReporter reporter;
  // On a thread of its own: an exception leaving it would end the process.
  std::thread([] {
    RunThreadTop("A", [] { throw std::runtime_error("broken"); });
    RunThreadTop("B", [] { throw 42; });
    RunThreadTop("C", [] {});
    try {
      throw std::string("not an exception class");
    } catch (...) {
      ReportCurrentException("D");
    }
  }).join();
  EXPECT_EQ(g_reports, (std::vector<std::string>{"A / broken", "B / unknown exception", "D / unknown exception"}));
}

TEST(ThreadTop, AReporterThatThrowsIsContained) {
  InstallThreadFailureReporter([](std::string_view, std::string_view) { throw 1; });
  std::thread([] { RunThreadTop("E", [] { throw 2; }); }).join();
  InstallThreadFailureReporter(nullptr);
  std::thread([] { RunThreadTop("F", [] { throw 3; }); }).join();  // no reporter: dropped
  SUCCEED();
}

}  // namespace
}  // namespace pvpad::platform
