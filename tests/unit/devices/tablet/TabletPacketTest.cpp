// The packet handler in-process: the marker frames of a TabletPC capture (at
// its first packet and after a region change mid-capture), hovers, the
// pressure caps, and a disarmed handler.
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

class TabletPackets : public ::testing::Test {
 protected:
  void SetUp() override {
    InstallLibraryRoot(&root_);
    auto& g = root_.Globals;
    g.BioDataLock = std::make_unique<std::mutex>();
    g.CanvasLock = std::make_unique<std::mutex>();
    g.globBioData = std::make_unique<TBioData>();
    g.globCapture = std::make_unique<TCaptureShared>(g);
    g.globPSP = std::make_unique<TParamStrParser>();
    display_.Set({{{0, 0, 1000, 600}}, 0});
    display_.Refresh();
  }
  void TearDown() override {
    ResetPadDimensions();
    InstallLibraryRoot(nullptr);
  }
  // A capture of `kind` on a tablet of 10000 x 6000 (pressure 0..pressureMax).
  void Begin(const std::string& settings, int32_t pressureMax) {
    auto& g = root_.Globals;
    ASSERT_TRUE(g.globPSP->Parse(settings));
    g.WintabPortCode = uint8_t(g.globPSP->Params.PortNumber);
    g.globCapture->Tablet.With([&](TTabletCaptureState& s) {
      s.Kind = g.globPSP->Params.Kind;
      s.TabletDim = s.APD = TSensorSize{0, 0, 9999, 5999, 1000, 1000};
      s.PressureMax = pressureMax;
      s.TabletPacketRate = 100;
      s.TabletFirstPacket = true;
    });
    w2_.Arm();
  }
  // A packet at device (x, y): the packet's y grows upward.
  void Packet(int32_t x, int32_t y, uint32_t pressure, uint32_t buttons) {
    wintab::TWTPkt p{};
    p.X = x;
    p.Y = 5999 - y;
    p.NormalPressure = pressure;
    p.Buttons = buttons;
    w2_.Tablet1Packet(0, 1, reinterpret_cast<const uint8_t*>(&p));
  }
  TFramesEx Frames() {
    std::scoped_lock hold(*root_.Globals.BioDataLock);
    return root_.Globals.globBioData->InputFrames;
  }
  TLibraryRoot root_;
  TWrapper2 w2_;  // the packet handler's carrier
  platform::FakeDisplayInfo display_;
};

TEST_F(TabletPackets, ATabletPCCaptureMarksItsAreaFirstAndAgainWhenTheRegionChanges) {
  Begin("000000000000000001Wintab: TabletPC", 1023);
  Packet(100, 200, 512, 1);
  Packet(150, 250, 2000, 1);  // above the axis: capped at 255
  ApplyTabletRegion(0, 0, 500, 300);  // half the monitor: the area becomes 0..5000 x 0..3000
  Packet(160, 260, 100, 1);
  Packet(7000, 260, 100, 1);  // outside the new area: the line ends
  Packet(170, 270, 100, 1);
  const TFramesEx f = Frames();
  ASSERT_EQ(f.size(), 6u);
  EXPECT_EQ(f[0].x, 9999u);  // the first marker: the area's maxima, all else 0
  EXPECT_EQ(f[0].y, 5999u);
  EXPECT_EQ(f[0].FrameNumber, 0u);
  EXPECT_EQ(f[0].LineNumber, 0u);
  EXPECT_EQ(f[1].x, 100u);
  EXPECT_EQ(f[1].y, 200u);
  EXPECT_EQ(f[1].z, uint32_t(512 * 255.0 / 1023));
  EXPECT_EQ(f[1].FrameNumber, 1u);
  EXPECT_EQ(f[2].z, 255u);
  EXPECT_EQ(f[3].x, 5000u);  // the region's marker before the next point
  EXPECT_EQ(f[3].y, 3000u);
  EXPECT_EQ(f[3].LineNumber, 0u);
  EXPECT_EQ(f[3].FrameNumber, 4u);  // counted, and the point after it keeps the count
  EXPECT_EQ(f[4].x, 160u);
  EXPECT_EQ(f[4].FrameNumber, 4u);
  EXPECT_EQ(f[4].LineNumber, 1u);
  EXPECT_EQ(f[5].x, 170u);
  EXPECT_EQ(f[5].LineNumber, 2u) << "a point outside the area ends the line";
}

TEST_F(TabletPackets, HoversGiveNoFrameAndNoPressureAxisGivesFullPressure) {
  Begin("000000000000000003Wintab: other", 0);
  Packet(100, 100, 0, 0);  // hover
  Packet(110, 110, 0, 1);  // tip without pressure
  Packet(120, 120, 0, 0);
  Packet(130, 130, 0, 1);
  const TFramesEx f = Frames();
  ASSERT_EQ(f.size(), 2u);
  EXPECT_EQ(f[0].z, 255u);
  EXPECT_EQ(f[0].LineNumber, 1u);
  EXPECT_EQ(f[1].LineNumber, 2u);
  EXPECT_EQ(f[1].FrameNumber, 2u);
}

TEST_F(TabletPackets, ADisarmedHandlerAddsNothing) {
  Begin("000000000000000003Wintab: other", 255);
  Packet(100, 100, 10, 1);
  w2_.Disarm();
  Packet(110, 110, 10, 1);
  EXPECT_EQ(Frames().size(), 1u);
}

}  // namespace
}  // namespace pvpad
