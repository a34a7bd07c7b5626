// The display seam against a real X server: Xvfb has one monitor, upright.
#include <gtest/gtest.h>

#include "platform/DisplayInfo.h"

namespace pvpad::test {
namespace {

TEST(DisplayInfoUnderXvfb, OneMonitorUpright) {
  platform::TX11DisplayInfo display;
  const platform::TDisplaySnapshot s = display.Snapshot();
  ASSERT_EQ(s.Monitors.size(), 1u);
  EXPECT_EQ(s.Monitors[0].Left, 0);
  EXPECT_EQ(s.Monitors[0].Top, 0);
  EXPECT_GT(s.Monitors[0].Width, 0);
  EXPECT_GT(s.Monitors[0].Height, 0);
  EXPECT_EQ(s.Orientation, 0);
}

}  // namespace
}  // namespace pvpad::test
