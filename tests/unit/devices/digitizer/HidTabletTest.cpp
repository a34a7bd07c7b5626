// The digitizer reader's capture start against a virtual digitizer and the
// display fake: the region asked for before the start becomes the accepted
// area in digitizer units, and the first report carries it as the marker.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <thread>

#include "TestEnvironment.h"
#include "WaitUntil.h"
#include "devices/digitizer/HidTablet.h"
#include "capture/CaptureShared.h"

#include "digitizer/VirtualDigitizer.h"
#include "driver/LibraryRoot.h"
#include "model/PadDimension.h"
#include "model/ParamStrParser.h"
#include "platform/Registry.h"
#include "platform/testing/FakeDisplayInfo.h"
#include "record/BioData.h"

namespace pvpad {
namespace {

constexpr const char* kDigitizerKey = "SOFTWARE\\Pennavox\\Driver\\Hid";

class HidTabletCapture : public ::testing::Test {
 protected:
  void SetUp() override {
    InstallLibraryRoot(&root_);
    auto& g = root_.Globals;
    g.BioDataLock = std::make_unique<std::mutex>();
    g.CanvasLock = std::make_unique<std::mutex>();
    g.globBioData = std::make_unique<TBioData>();
    g.globCapture = std::make_unique<TCaptureShared>(g);
    g.globPSP = std::make_unique<TParamStrParser>();
    ASSERT_TRUE(g.globPSP->Parse("000000000000000001HID: TabletPC HID (056A/1001/000D/)"));
    tree_ = test::MakeTempFolder("hid-unit");
    platform::Registry::WriteString(platform::Hive::CurrentUser, kDigitizerKey, "SysRoot", tree_);
    platform::Registry::WriteString(platform::Hive::CurrentUser, kDigitizerKey, "DevRoot", tree_);
  }
  void TearDown() override {
    platform::Registry::DeleteValue(platform::Hive::CurrentUser, kDigitizerKey, "SysRoot");
    platform::Registry::DeleteValue(platform::Hive::CurrentUser, kDigitizerKey, "DevRoot");
    ResetPadDimensions();
    InstallLibraryRoot(nullptr);
  }
  std::vector<TDataFrameEx> Frames() {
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
  o.Script = "pen down\nmove 5000 5000 500 0\npen up\n";
  virt::VirtualDigitizer pen(o);
  std::string error;
  ASSERT_TRUE(pen.Start(&error)) << error;
  // One monitor of 1000 x 500; the region is its middle part.
  display_.Set({{{0, 0, 1000, 500}}, 0});
  display_.Refresh();
  root_.Globals.globCapture->Tablet.With([](TTabletCaptureState& s) { s.TabletRegionRequest = {100, 50, 500, 250}; });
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
  root_.Globals.globCapture->Tablet.With([&](TTabletCaptureState& s) { apd = s.APD; });
  EXPECT_EQ(apd.MinX, 2000);
  EXPECT_EQ(apd.MinY, 1000);
  EXPECT_EQ(apd.MaxX, 10000);
  EXPECT_EQ(apd.MaxY, 5000);
  test::WaitUntil([&] { return Frames().size() >= 2; });
  tablet.Stop();
  const auto frames = Frames();
  ASSERT_EQ(frames.size(), 2u);
  EXPECT_EQ(frames[0].x, 10000u) << "the marker: the region's maxima";
  EXPECT_EQ(frames[0].y, 5000u);
  EXPECT_EQ(frames[1].x, 10000u);
  EXPECT_EQ(frames[1].y, 5000u);
  EXPECT_EQ(frames[1].z, uint32_t(511 * 255 / 1023));
}

// The display turned since it was last read: the start reads it again, once,
// and takes the turned area.
TEST_F(HidTabletCapture, TheStartRereadsTheDisplayAndTurnsTheArea) {
  virt::VirtualDigitizerOptions o;
  o.Root = tree_;
  virt::VirtualDigitizer pen(o);
  ASSERT_TRUE(pen.Start());
  display_.Set({{{0, 0, 1000, 500}}, 0});
  display_.Refresh();
  display_.Set({{{0, 0, 500, 1000}}, 1});  // a quarter turn: 270 degrees
  TJvHidDeviceController controller;
  THIDTablet tablet(controller);
  tablet.Init();
  ASSERT_TRUE(tablet.IsAvailable());
  const int before = display_.Refreshes();
  ASSERT_TRUE(tablet.StartCapture());
  EXPECT_EQ(display_.Refreshes(), before + 1);
  TSensorSize apd{};
  root_.Globals.globCapture->Tablet.With([&](TTabletCaptureState& s) { apd = s.APD; });
  tablet.Stop();
  EXPECT_EQ(apd.MaxX, 10000);
  EXPECT_EQ(apd.MaxY, 20000);
  const TDigitizerDimension area = tablet.Dimension();
  EXPECT_EQ(area.MaxX, 10000);
  EXPECT_EQ(area.MaxY, 20000);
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
  std::filesystem::remove(pen.NodePath());
  EXPECT_FALSE(tablet.StartCapture());
  tablet.Stop();
  tablet.Stop();
  // A later Init that finds nothing keeps the ranges but is not available.
  pen.Unplug();
  tablet.Init();
  EXPECT_FALSE(tablet.IsAvailable());
  EXPECT_EQ(tablet.XMax(), 20000);
}

// The reads a node hands over are outside input: each is split by the
// report lengths the descriptor gives; what does not fit is dropped.
TEST_F(HidTabletCapture, ReadsAreSplitIntoReportsAndWhatDoesNotFitIsDropped) {
  virt::VirtualDigitizerOptions o;
  o.Root = tree_;
  o.Script = "pen down\n";
  virt::VirtualDigitizer pen(o);
  ASSERT_TRUE(pen.Start());
  TJvHidDeviceController controller;
  THIDTablet tablet(controller);
  tablet.Init();
  ASSERT_TRUE(tablet.StartDataCapture());  // opened, no read thread: the test hands the reads
  root_.Globals.globCapture->Tablet.With([](TTabletCaptureState& s) {
    s.Kind = dkWacomTabletPC;
    s.TabletDim = s.APD = TSensorSize{0, 0, 20000, 10000, 1, 1};
    s.TabletFirstPacket = true;
  });
  // Report id 2: tip and in range, then X, Y, pressure (16 bits each).
  const auto report = [](uint16_t x, uint16_t y, uint16_t p) {
    return std::vector<uint8_t>{2, 3, uint8_t(x), uint8_t(x >> 8), uint8_t(y), uint8_t(y >> 8), uint8_t(p), uint8_t(p >> 8)};
  };
  struct TRead {
    const char* name;
    std::vector<uint8_t> bytes;
    size_t frames;  // added by it
  };
  std::vector<uint8_t> two = report(10000, 5000, 512), third = report(100, 200, 1023);
  two.insert(two.end(), third.begin(), third.end());
  std::vector<uint8_t> unknownFirst = {5, 0, 0, 0, 0, 0, 0, 0};
  unknownFirst.insert(unknownFirst.end(), third.begin(), third.end());
  std::vector<uint8_t> cut = report(1, 2, 3);
  cut.pop_back();
  std::vector<uint8_t> many;
  for (int i = 0; i < 600; ++i) {
    const auto r = report(uint16_t(i), 7, 100);
    many.insert(many.end(), r.begin(), r.end());
  }
  const std::vector<TRead> reads = {
      {"two reports in one read (and the marker)", two, 3},
      {"an unknown id: the rest of the read is dropped", unknownFirst, 0},
      {"a report cut short", cut, 0},
      {"a read longer than any report buffer", many, 600},
  };
  size_t total = 0;
  for (const TRead& r : reads) {
    tablet.OnData(r.bytes.data(), r.bytes.size());
    total += r.frames;
    EXPECT_EQ(Frames().size(), total) << r.name;
  }
  const auto frames = Frames();
  ASSERT_GE(frames.size(), 3u);
  EXPECT_EQ(frames[1].x, 10000u);
  EXPECT_EQ(frames[1].y, 5000u);
  EXPECT_EQ(frames[1].z, 512u * 255 / 1023);
  EXPECT_EQ(frames[2].z, 255u) << "the full pressure scales to 255";
  tablet.Stop();
}

}  // namespace
}  // namespace pvpad
