// The digitizer reader's capture start against a virtual digitizer and the
// display fake: the region asked for before the start becomes the accepted
// area in digitizer units, and the first report carries it as the marker.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <thread>

#include "TestEnvironment.h"
#include "devices/tablet/HidTablet.h"
#include "devices/tablet/Wrapper2.h"
#include "digitizer/VirtualDigitizer.h"
#include "driver/LibraryRoot.h"
#include "model/PadDimension.h"
#include "model/ParamStrParser.h"
#include "platform/Registry.h"
#include "platform/testing/FakeDisplayInfo.h"
#include "record/BioData.h"

namespace pvpad {
namespace {

// Key whose SysRoot and DevRoot values point the digitizer lookup at the test's temp tree; both
// values are removed in TearDown.
constexpr const char* kDigitizerKey = "SOFTWARE\\Pennavox\\Driver\\Hid";

class HidTabletCapture : public ::testing::Test {
 protected:
  void SetUp() override {
    // The globals the reader and the frame store use are built fresh on this root for every test.
    InstallLibraryRoot(&root_);
    auto& g = root_.Globals;
    g.BioDataLock = std::make_unique<std::mutex>();
    g.CanvasLock = std::make_unique<std::mutex>();
    g.globBioData = std::make_unique<TBioData>();
    g.globWrapper2 = std::make_unique<TWrapper2>();
    g.globPSP = std::make_unique<TParamStrParser>();
    // Settings of a TabletPC HID digitizer, the device this reader captures.
    ASSERT_TRUE(g.globPSP->Parse("000000000000000001HID: TabletPC HID (056A/1001/000D/)"));
    tree_ = test::MakeTempFolder("hid-unit");
    platform::Registry::WriteString(platform::Hive::CurrentUser, kDigitizerKey, "SysRoot", tree_);
    platform::Registry::WriteString(platform::Hive::CurrentUser, kDigitizerKey, "DevRoot", tree_);
  }
  void TearDown() override {
    platform::Registry::DeleteValue(platform::Hive::CurrentUser, kDigitizerKey, "SysRoot");
    platform::Registry::DeleteValue(platform::Hive::CurrentUser, kDigitizerKey, "DevRoot");
    // Pad dimensions changed by the capture are reset so later tests start from the defaults.
    ResetPadDimensions();
    InstallLibraryRoot(nullptr);
  }
  std::vector<TDataFrameEx> Frames() {
    // Frames are copied out under BioDataLock, since the capture side appends to them while the
    // test polls.
    std::scoped_lock hold(*root_.Globals.BioDataLock);
    return root_.Globals.globBioData->InputFrames;
  }
  TLibraryRoot root_;
  platform::FakeDisplayInfo display_;
  std::string tree_;
};

TEST_F(HidTabletCapture, ARegionAskedForBeforeTheStartBecomesTheArea) {
  virt::VirtualDigitizerOptions o;
  o.Root = tree_;
  o.Rate = 0;
  // One stroke: pen down, one move, pen up.
  o.Script = "pen down\nmove 5000 5000 500 0\npen up\n";
  virt::VirtualDigitizer pen(o);
  std::string error;
  ASSERT_TRUE(pen.Start(&error)) << error;
  // One monitor of 1000 x 500; the region is its middle part.
  display_.Set({{{0, 0, 1000, 500}}, 0});
  display_.Refresh();
  // The region, in desktop pixels as left, top, right, bottom, is set before StartCapture, which
  // reads and converts it.
  root_.Globals.globWrapper2->State.With([](TTabletCaptureState& s) { s.TabletRegionRequest = {100, 50, 500, 250}; });
  TJvHidDeviceController controller;
  THIDTablet tablet(controller);
  tablet.Init();
  ASSERT_TRUE(tablet.IsAvailable());
  EXPECT_EQ(tablet.XMax(), 20000);
  EXPECT_EQ(tablet.YDPI(), 2000);
  ASSERT_TRUE(tablet.StartCapture());
  // The digitizer's 20001 x 10001 units over 1000 x 500 pixels: 20.001 and
  // 20.002 units a pixel, truncated.
  TSensorSize apd{};
  root_.Globals.globWrapper2->State.With([&](TTabletCaptureState& s) { apd = s.APD; });
  // Worked: 100 x 20.001 = 2000.1 gives 2000, 50 x 20.002 = 1000.1 gives 1000, 500 x 20.001 =
  // 10000.5 gives 10000, 250 x 20.002 = 5000.5 gives 5000.
  EXPECT_EQ(apd.MinX, 2000);
  EXPECT_EQ(apd.MinY, 1000);
  EXPECT_EQ(apd.MaxX, 10000);
  EXPECT_EQ(apd.MaxY, 5000);
  // Polls up to 1000 times 2 ms for the marker and the point to arrive.
  for (int i = 0; i < 1000 && Frames().size() < 2; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  tablet.Stop();
  const auto frames = Frames();
  ASSERT_EQ(frames.size(), 2u);
  EXPECT_EQ(frames[0].x, 10000u) << "the marker: the region's maxima";
  EXPECT_EQ(frames[0].y, 5000u);
  EXPECT_EQ(frames[1].x, 10000u);
  EXPECT_EQ(frames[1].y, 5000u);
  // Pressure 511 of 1023 scaled to 0..255 in integer math: 130305 / 1023 = 127.
  EXPECT_EQ(frames[1].z, uint32_t(511 * 255 / 1023));
}

TEST_F(HidTabletCapture, AFailedOpenLeavesNothingOpenAndAStopAfterwardsIsHarmless) {
  virt::VirtualDigitizerOptions o;
  o.Root = tree_;
  virt::VirtualDigitizer pen(o);
  ASSERT_TRUE(pen.Start());
  TJvHidDeviceController controller;
  THIDTablet tablet(controller);
  tablet.Init();
  ASSERT_TRUE(tablet.IsAvailable());
  // Deleting the device node after Init found it makes the open inside StartCapture fail.
  std::filesystem::remove(pen.NodePath());
  EXPECT_FALSE(tablet.StartCapture());
  // Stop is called twice to show it is harmless both after a failed start and when repeated.
  tablet.Stop();
  tablet.Stop();
  // A later Init that finds nothing keeps the ranges but is not available.
  pen.Unplug();
  // This Init finds no device; XMax keeps the 20000 found by the first Init.
  tablet.Init();
  EXPECT_FALSE(tablet.IsAvailable());
  EXPECT_EQ(tablet.XMax(), 20000);
}

}  // namespace
}  // namespace pvpad
