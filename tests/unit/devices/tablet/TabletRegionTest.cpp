// The TabletPC region and the display angle against the display fake: the
// monitor a region lies on, the tablet units it becomes, and the angle the
// readers turn by.
#include <gtest/gtest.h>

#include <memory>

#include "devices/tablet/WintabTablet.h"
#include "capture/CaptureShared.h"
#include "devices/tablet/Wrapper2.h"
#include "driver/LibraryRoot.h"
#include "model/PadDimension.h"
#include "model/ParamStrParser.h"
#include "platform/testing/FakeDisplayInfo.h"
#include "record/BioData.h"

namespace pvpad {
namespace {

// Fixture with a TabletPC configuration and a tablet of 10000 x 6000 units, so a monitor of 1000 x
// 600 pixels maps at 10 units per pixel both ways.
class TabletRegion : public ::testing::Test {
 protected:
  void SetUp() override {
    InstallLibraryRoot(&root_);
    auto& g = root_.Globals;
    g.BioDataLock = std::make_unique<std::mutex>();
    g.globBioData = std::make_unique<TBioData>();
    g.globCapture = std::make_unique<TCaptureShared>(g);
    g.globPSP = std::make_unique<TParamStrParser>();
    // Port 1 in the settings gives the TabletPC kind, the kind whose region is mapped to tablet
    // units.
    Configure("000000000000000001Wintab: TabletPC");
    // A tablet of 10000 x 6000 units.
    g.globCapture->Tablet.With([](TTabletCaptureState& s) { s.TabletDim = s.APD = TSensorSize{0, 0, 9999, 5999, 1, 1}; });
  }
  void TearDown() override {
    ResetPadDimensions();
    InstallLibraryRoot(nullptr);
  }
  void Configure(const std::string& settings) { ASSERT_TRUE(root_.Globals.globPSP->Parse(settings)); }
  TSensorSize Apd() {
    TSensorSize apd{};
    // APD is copied out inside With, which holds the tablet state's lock.
    root_.Globals.globCapture->Tablet.With([&](TTabletCaptureState& s) { apd = s.APD; });
    return apd;
  }
  std::array<int32_t, 4> Saved() {
    // SavedTabletRegion is read under ValueLock, the lock that guards it.
    std::scoped_lock hold(root_.Globals.ValueLock);
    return root_.Globals.SavedTabletRegion;
  }
  TLibraryRoot root_;
  platform::FakeDisplayInfo display_;
};

// Every case places a 400 x 240 pixel region 100, 60 pixels inside a 1000 x 600 monitor, so every
// expected area is the same whatever the monitor's position: 100 x 10 = 1000, 60 x 10 = 600, 500 x
// 10 = 5000, 300 x 10 = 3000.
TEST_F(TabletRegion, ARegionBecomesTabletUnitsOfItsMonitor) {
  struct Case {
    const char* name;
    std::vector<platform::TMonitor> monitors;
    // Left, top, right, bottom in desktop coordinates, which are negative for a monitor left of
    // the primary.
    std::array<int32_t, 4> region;
    std::array<int32_t, 4> tablet;  // the region in tablet units
  } cases[] = {
      {"one monitor", {{0, 0, 1000, 600}}, {100, 60, 500, 300}, {1000, 600, 5000, 3000}},
      {"the second, right of the primary", {{0, 0, 2000, 1200}, {2000, 0, 1000, 600}}, {2100, 60, 2500, 300},
       {1000, 600, 5000, 3000}},
      {"the second, left of the primary", {{0, 0, 1000, 600}, {-1000, 0, 1000, 600}}, {-900, 60, -500, 300},
       {1000, 600, 5000, 3000}},
      {"a lone monitor away from the origin", {{1920, 100, 1000, 600}}, {2020, 160, 2420, 400},
       {1000, 600, 5000, 3000}},
  };
  for (const Case& c : cases) {
    display_.Set({c.monitors, 0});
    display_.Refresh();
    // In the second case the region's left edge 2100 lies on the monitor starting at 2000, so it
    // is 100 pixels in and maps to 1000 units.
    ApplyTabletRegion(c.region[0], c.region[1], c.region[2], c.region[3]);
    EXPECT_EQ(Saved(), c.tablet) << c.name;
    const TSensorSize apd = Apd();
    EXPECT_EQ(apd.MinX, c.tablet[0]) << c.name;
    EXPECT_EQ(apd.MaxY, c.tablet[3]) << c.name;
    // The DPI of 1 set in SetUp is replaced: both come out as 1000 after mapping.
    EXPECT_EQ(apd.HorizDPI, 1000) << c.name;
    EXPECT_EQ(apd.VertDPI, 1000) << c.name << ": same scale both ways";
    TPadDimension d;
    // The TabletPC pad dimensions take the mapped area: Size[2] equals the area's right edge,
    // 5000.
    GetPadDimensions(dkTabletPC, 0, d);
    EXPECT_EQ(d.Size[2], c.tablet[2]) << c.name << ": the pad dimensions follow";
  }
}

TEST_F(TabletRegion, WithoutADisplayTheRegionIsKeptButNotMapped) {
  // No monitors and no orientation leave nothing to map the region against.
  display_.Set({{}, std::nullopt});
  display_.Refresh();
  ApplyTabletRegion(100, 60, 500, 300);
  // The saved region keeps the pixel values as given.
  EXPECT_EQ(Saved(), (std::array<int32_t, 4>{100, 60, 500, 300}));
  EXPECT_EQ(Apd().MaxX, 9999) << "the tablet's area stands";
  // Other kinds keep the region only.
  Configure("000000000000000003Wintab: other");
  display_.Set({{{0, 0, 1000, 600}}, 0});
  display_.Refresh();
  ApplyTabletRegion(100, 60, 500, 300);
  EXPECT_EQ(Saved(), (std::array<int32_t, 4>{100, 60, 500, 300}));
}

// Only the TabletPC kind (port 1) turns with the orientation: 1 gives 270, 2 gives 180, 3 gives
// 90; the kinds of ports 2, 3 and 4 stay at 0.
TEST_F(TabletRegion, TheAngleFollowsKindOverrideAndOrientation) {
  struct Case {
    const char* settings;
    std::optional<int> orientation;
    int32_t angle;
  } cases[] = {
      {"000000000000000001Wintab: x", 0, 0},   {"000000000000000001Wintab: x", 1, 270},
      {"000000000000000001Wintab: x", 2, 180}, {"000000000000000001Wintab: x", 3, 90},
      {"000000000000000003Wintab: x", 1, 0},   {"000000000000000004Wintab: x", 3, 0},
      {"000000000000000002Wintab: x", 2, 0},
  };
  for (const Case& c : cases) {
    Configure(c.settings);
    display_.Set({{{0, 0, 1000, 600}}, c.orientation});
    display_.Refresh();
    EXPECT_EQ(GetTabletAngle(), c.angle) << c.settings << " orientation " << c.orientation.value_or(-1);
  }
  Configure("000000000000000001Wintab: x");
  // With the override set, TabletAngle is returned whatever the orientation.
  root_.Globals.TabletAngleOverride = true;
  root_.Globals.TabletAngle = 90;
  EXPECT_EQ(GetTabletAngle(), 90) << "the override wins";
  root_.Globals.TabletAngleOverride = false;
  // No display settings: 90 when the region's monitor is higher up than it is left, else 0.
  display_.Set({{}, std::nullopt});
  display_.Refresh();
  EXPECT_EQ(GetTabletAngle(), 0);
  // Before these are set the same call gave 0; ActiveMonitorY 300 with ActiveMonitorX 0 gives 90.
  root_.Globals.globCapture->Tablet.With([](TTabletCaptureState& s) {
    s.ActiveMonitorX = 0;
    s.ActiveMonitorY = 300;
  });
  EXPECT_EQ(GetTabletAngle(), 90);
}

TEST(TabletAngle, OrientationsTurnCounterClockwise) {
  EXPECT_EQ(AngleOfOrientation(0), 0);
  EXPECT_EQ(AngleOfOrientation(1), 270);
  EXPECT_EQ(AngleOfOrientation(2), 180);
  EXPECT_EQ(AngleOfOrientation(3), 90);
  // RandR's rotations to the orientation to the angle, both counter-clockwise.
  const std::pair<uint16_t, int32_t> table[] = {{1, 0}, {2, 270}, {4, 180}, {8, 90}};
  for (const auto& [rotation, angle] : table)
    EXPECT_EQ(AngleOfOrientation(*platform::OrientationFromRandrRotation(rotation)), angle) << rotation;
}

}  // namespace
}  // namespace pvpad
