// The retrying port opener: attempts, the slow-failure rule and its log lines.
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "LogTestSupport.h"
#include "base/FileLogCore.h"
#include "devices/serial/TryOpenPort.h"
#include "platform/Paths.h"
#include "platform/testing/ManualClock.h"

namespace pvpad {
namespace {

using Texts = std::vector<std::string>;

// Each test gets its own temp folder, a log enabled by an ini file written there, and a manual
// clock installed for the fixture's lifetime, so the opener's elapsed times and log lines depend
// only on the attempts the test builds.
class TryOpenPortTest : public testing::Test {
 protected:
  void SetUp() override {
    // The ini must exist before the log core is built; the ASSERT below shows the core took the
    // Enabled=1 setting from it.
    test::WriteTextFile(ini, "[Common]\nEnabled=1\nFileName=" + logFile + "\n");
    log = std::make_unique<TFileLogCore>(true, TFileLogPaths{ini, folder + "/libpvpad.so", folder + "/host"});
    ASSERT_TRUE(log->Enabled());
    // Removing the log file here means Logged() returns only the lines the opener writes during
    // the test.
    platform::DeleteFile(logFile);
  }
  // An attempt that takes `ms` on the clock and fails with `error`, until attempt `opensAt`.
  PortOpenAttempt Attempt(uint32_t ms, std::string error, int opensAt = 0) {
    // Attempts count up from 1, so the default opensAt of 0 never matches and the attempt always
    // fails; with opensAt 2 the first call fails and the second succeeds.
    return [this, ms, error, opensAt](std::string& errorText) {
      ++attempts;
      // The opener's OpenTime is this advance: an attempt built with 50 logs OpenTime = 50 for its
      // iteration.
      clock.Advance(ms);
      if (attempts == opensAt) return true;
      errorText = error;
      return false;
    };
  }
  Texts Logged() { return test::ReadLogTexts(logFile); }

  std::string folder = test::MakeTempFolder("tryopen");
  std::string ini = folder + "/libpvpad_log.ini";
  std::string logFile = folder + "/main.log";
  platform::ManualClock clock;
  // Declared after clock so it is built after the clock and destroyed before it.
  platform::ScopedClock useClock{clock};
  std::unique_ptr<TFileLogCore> log;
  int attempts = 0;
};

// Three 50 ms failures are all quick, so all three attempts run and each logs its iteration, its
// error and its time.
TEST_F(TryOpenPortTest, QuickFailuresAreRetried) {
  EXPECT_FALSE(TryOpenPort(Attempt(50, "busy"), "/dev/ttyS0", 3, true, "TSerial"));
  EXPECT_EQ(attempts, 3);
  EXPECT_EQ(Logged(), (Texts{
                          "TSerial.TryOpenPort: entering.",
                          "TSerial.TryOpenPort: opening port, iteration 1",
                          "TSerial.TryOpenPort: Error opening /dev/ttyS0: busy",
                          "TSerial.TryOpenPort: OpenTime = 50",
                          "TSerial.TryOpenPort: opening port, iteration 2",
                          "TSerial.TryOpenPort: Error opening /dev/ttyS0: busy",
                          "TSerial.TryOpenPort: OpenTime = 50",
                          "TSerial.TryOpenPort: opening port, iteration 3",
                          "TSerial.TryOpenPort: Error opening /dev/ttyS0: busy",
                          "TSerial.TryOpenPort: OpenTime = 50",
                          "TSerial.TryOpenPort: exiting.",
                      }));
}

TEST_F(TryOpenPortTest, SlowFailureIsNotRepeated) {
  // One 1500 ms failure ends the tries at once; with an empty error text no Error opening line
  // appears.
  EXPECT_FALSE(TryOpenPort(Attempt(1500, ""), "/dev/ttyS1", 3, true, "P"));
  EXPECT_EQ(attempts, 1);
  EXPECT_EQ(Logged(), (Texts{"P.TryOpenPort: entering.", "P.TryOpenPort: opening port, iteration 1",
                             "P.TryOpenPort: OpenTime = 1500", "P.TryOpenPort: exiting."}));
  // The counter is shared across calls on the same fixture, so it is reset before each new
  // TryOpenPort.
  attempts = 0;
  EXPECT_FALSE(TryOpenPort(Attempt(1000, ""), "/dev/ttyS1", 3, false, "P"));  // 1000 ms is not slow
  EXPECT_EQ(attempts, 3);
  EXPECT_EQ(Logged().size(), 4u);  // nothing logged when logging is off
}

TEST_F(TryOpenPortTest, StopsAtTheFirstSuccess) {
  // Success on the second of five attempts gives seven lines: entering, iteration 1, its error,
  // its OpenTime, iteration 2, port opened and exiting.
  EXPECT_TRUE(TryOpenPort(Attempt(10, "busy", 2), "/dev/ttyUSB0", 5, true, "X"));
  EXPECT_EQ(attempts, 2);
  const Texts logged = Logged();
  ASSERT_EQ(logged.size(), 7u);
  EXPECT_EQ(logged[4], "X.TryOpenPort: opening port, iteration 2");
  EXPECT_EQ(logged[5], "X.TryOpenPort: port opened.");
  // One try: no iteration number; at least one attempt for any count.
  platform::DeleteFile(logFile);
  attempts = 0;
  EXPECT_TRUE(TryOpenPort(Attempt(1, "", 1), "/dev/ttyUSB0", 1, true, "X"));
  EXPECT_EQ(Logged(), (Texts{"X.TryOpenPort: entering.", "X.TryOpenPort: opening port", "X.TryOpenPort: port opened.",
                             "X.TryOpenPort: exiting."}));
  attempts = 0;
  // A count of 0 still makes one attempt.
  EXPECT_FALSE(TryOpenPort(Attempt(1, "no"), "/dev/ttyUSB0", 0, false, "X"));
  EXPECT_EQ(attempts, 1);
}

TEST_F(TryOpenPortTest, OtherErrorsReachTheCaller) {
  // An exception other than a port error is not swallowed by the retry loop and reaches the
  // caller.
  const PortOpenAttempt broken = [](std::string&) -> bool { throw std::logic_error("not a port error"); };
  EXPECT_THROW(TryOpenPort(broken, "/dev/ttyS0", 3, true, "P"), std::logic_error);
}

}  // namespace
}  // namespace pvpad
