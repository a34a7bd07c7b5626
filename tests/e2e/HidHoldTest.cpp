// The virtual HID pads' hold points under a capture of the installed library:
// the pad stops before the report at a script's `hold` or at report n, the
// driver has every report before it and none after, a release lets the rest
// go, and a capture stopped while the pad is held ends the hold.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "HidPadHost.h"
#include "WaitUntil.h"

namespace pvpad::e2e {
namespace {

// One stroke, a move every 4 ms from 4 ms on; `hold` after the move at 40 ms.
std::string HoldStrokeText(bool withHold) {
  std::string text = "pen down\n";
  for (int i = 1; i <= 20; ++i) {
    text += "move " + std::to_string(1000 + 300 * i) + " 5000 500 4\n";
    if (withHold && i == 10) text += "hold\n";
  }
  return text + "pen up\n";
}

size_t DeliveredReports(THidPadHost& host, uint32_t pad) { return host.Data(pad, PVV_DATA_REPORT_TIMES).size() / 8; }

struct THoldCase {
  const char* Name;
  bool ScriptHold;
  uint32_t HoldAt;         // PVV_VALUE_HOLD_AT
  size_t ReportsBefore;    // the reports the driver has while the pad is held
};
inline std::ostream& operator<<(std::ostream& os, const THoldCase& c) { return os << c.Name; }

// Reports at 0, 4, ... ms carry the points t and t + 2: those before the
// hold's 40 ms are the ten up to 36 ms; report 7 follows six.
const THoldCase kHoldCases[] = {
    {"script", true, 0, 10},
    {"report7", false, 7, 6},
};

class HidHold : public ::testing::TestWithParam<THoldCase> {};

TEST_P(HidHold, ThePadStopsBeforeTheHeldReportUntilReleased) {
  const THoldCase c = GetParam();
  THidPadHost host{kEncryptedKinds[0], HoldStrokeText(c.ScriptHold)};
  host.SetDriverOptions(0x10 | PVPAD_OPT_NO_PAD_SEARCH, 0);
  const uint32_t pad = host.Pad();
  host.SetValue(pad, PVV_VALUE_SPEED, 0);  // as fast as delivered: only the hold stops it
  if (c.HoldAt != 0) host.SetValue(pad, PVV_VALUE_HOLD_AT, c.HoldAt);
  ASSERT_TRUE(host.Start(HidSettings(kEncryptedKinds[0])));
  ASSERT_TRUE(host.WaitHold(pad)) << "the pad did not reach its hold in 30 s";
  EXPECT_TRUE(test::WaitUntil([&] { return DeliveredReports(host, pad) >= c.ReportsBefore; }))
      << "the reports before the hold did not arrive in 30 s";
  EXPECT_EQ(DeliveredReports(host, pad), c.ReportsBefore);
  EXPECT_FALSE(host.WaitPlayback(pad, 0));
  host.Release(pad);
  ASSERT_TRUE(host.WaitPlayback(pad));
  EXPECT_TRUE(test::WaitUntil([&] { return DeliveredReports(host, pad) > c.ReportsBefore + 10; }))
      << "the reports after the hold did not arrive in 30 s";
  EXPECT_TRUE(host.WaitHold(pad, 1, 0));
  EXPECT_FALSE(host.WaitHold(pad, 2, 0)) << "one hold a play";
  ASSERT_TRUE(host.Stop());
}

INSTANTIATE_TEST_SUITE_P(Holds, HidHold, ::testing::ValuesIn(kHoldCases),
                         [](const auto& info) { return std::string(info.param.Name); });

// The stop's mode switch ends the play and its hold; the next capture's hold
// then needs one release, not two.
TEST(HidHoldStop, AStopEndsTheHoldAndTheNextPlayHoldsAgain) {
  THidPadHost host{kEncryptedKinds[1], HoldStrokeText(true)};
  host.SetDriverOptions(0x10 | PVPAD_OPT_NO_PAD_SEARCH, 0);
  const uint32_t pad = host.Pad();
  ASSERT_TRUE(host.Start(HidSettings(kEncryptedKinds[1])));
  ASSERT_TRUE(host.WaitHold(pad)) << "the pad did not reach its hold in 30 s";
  ASSERT_TRUE(host.Stop());
  EXPECT_TRUE(host.WaitPlayback(pad)) << "the stop left the pad held";
  ASSERT_TRUE(host.Start(HidSettings(kEncryptedKinds[1])));
  ASSERT_TRUE(host.WaitHold(pad, 2)) << "the second play did not reach its hold in 30 s";
  host.Release(pad);
  EXPECT_TRUE(host.WaitPlayback(pad));
  ASSERT_TRUE(host.Stop());
}

}  // namespace
}  // namespace pvpad::e2e
