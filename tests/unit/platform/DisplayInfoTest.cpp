// The display seam: rotations to orientations, the monitor a region lies on,
// the virtual screen's origin, and the fake tests install.
#include <gtest/gtest.h>

#include <climits>

#include "platform/DisplayInfo.h"
#include "platform/testing/FakeDisplayInfo.h"

namespace pvpad::platform {
namespace {

TEST(DisplayRotation, RandrRotationsGiveOrientations) {
  struct Case {
    uint16_t rotation;
    std::optional<int> orientation;
  } cases[] = {{1, 0}, {2, 1}, {4, 2}, {8, 3}, {1 | 16, 0}, {2 | 32, 1}, {0, std::nullopt}, {3, std::nullopt}};
  for (const Case& c : cases) EXPECT_EQ(OrientationFromRandrRotation(c.rotation), c.orientation) << c.rotation;
}

TEST(DisplayMonitors, ARegionLiesOnTheMonitorItOverlapsMostElseTheNearest) {
  const std::vector<TMonitor> two = {{0, 0, 1920, 1080}, {-1280, 0, 1280, 1024}};
  struct Case {
    TScreenRect region;
    int32_t left;
  } cases[] = {
      {{100, 100, 400, 300}, 0},          // inside the primary
      {{-1000, 100, -200, 300}, -1280},   // on the left one
      {{-100, 100, 300, 300}, 0},         // across both, mostly the primary
      {{-600, 10, 100, 20}, -1280},       // across both, mostly the left one
      {{3000, 100, 3100, 200}, 0},        // off every screen: the nearest
      {{-3000, 2000, -2900, 2100}, -1280},
      {{300, 200, 100, 100}, 0},          // corners given the other way round
  };
  for (const Case& c : cases) {
    const auto m = NearestMonitor(two, c.region);
    ASSERT_TRUE(m);
    EXPECT_EQ(m->Left, c.left) << c.region.X1 << "," << c.region.Y1;
  }
  EXPECT_FALSE(NearestMonitor({}, {0, 0, 10, 10}));
}

TEST(DisplayMonitors, VirtualScreenOriginIsTheSmallestLeftAndTop) {
  int32_t left = 0, top = 0;
  VirtualScreenOrigin({{0, 0, 1920, 1080}, {-1280, 200, 1280, 1024}, {1920, -300, 800, 600}}, left, top);
  EXPECT_EQ(left, -1280);
  EXPECT_EQ(top, -300);
  VirtualScreenOrigin({{1920, 0, 1024, 768}}, left, top);  // a lone monitor away from the origin
  EXPECT_EQ(left, 1920);
  EXPECT_EQ(top, 0);
  VirtualScreenOrigin({}, left, top);
  EXPECT_EQ(left, INT32_MAX);
  EXPECT_EQ(top, INT32_MAX);
}

TEST(DisplayFake, ReplacesTheX11DisplayUntilItGoes) {
  IDisplayInfo* before = &CurrentDisplayInfo();
  {
    FakeDisplayInfo fake;
    EXPECT_EQ(&CurrentDisplayInfo(), &fake);
    fake.Set({{{0, 0, 800, 600}}, 1});
    EXPECT_TRUE(CurrentDisplayInfo().Snapshot().Monitors.empty()) << "shown at the next refresh";
    CurrentDisplayInfo().Refresh();
    const TDisplaySnapshot s = CurrentDisplayInfo().Snapshot();
    ASSERT_EQ(s.Monitors.size(), 1u);
    EXPECT_EQ(s.Monitors[0].Width, 800);
    EXPECT_EQ(s.Orientation, 1);
    EXPECT_EQ(fake.Refreshes(), 1);
  }
  EXPECT_EQ(&CurrentDisplayInfo(), before);
}

TEST(DisplayX11, WithoutADisplayThereAreNoMonitorsAndNoOrientation) {
  const char* saved = std::getenv("DISPLAY");
  const std::string keep = saved ? saved : "";
  setenv("DISPLAY", ":9999", 1);  // no server there
  {
    TX11DisplayInfo display;
    const TDisplaySnapshot s = display.Snapshot();
    EXPECT_TRUE(s.Monitors.empty());
    EXPECT_FALSE(s.Orientation);
    display.Refresh();
    EXPECT_TRUE(display.Snapshot().Monitors.empty());
  }
  if (saved)
    setenv("DISPLAY", keep.c_str(), 1);
  else
    unsetenv("DISPLAY");
}

}  // namespace
}  // namespace pvpad::platform
