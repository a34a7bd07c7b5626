// A TabletPC capture mapped onto a screen region under Xvfb (one monitor,
// 1024 x 768, upright), through the installed library and its tablet layer:
// the region in tablet units as GetSensorSize gives it, and a region changed
// while the capture runs, which the next point marks with a frame.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <thread>
#include <vector>

#include "CaptureHost.h"
#include "WintabApi.h"

namespace pvpad::e2e {
namespace {

// Tablet 0..9999 x 0..4999 (10000 x 5000 lines), screen 1024 x 768.
constexpr const char* kRegionTablet =
    "[tablet]\ndevice = Region Tablet\nx = 0 9999\ny = 0 4999\npressure = 0 255\nrate = 100\nspeed = 0\n";
// Two points of one stroke, 10 ms apart, at device (4999, 1499) and (5199, 1499).
constexpr const char* kTwoPoints = "pen down\nmove 5000 3000 500 0\nmove 5200 3000 500 10\nsleep 10\npen up\n";

// A screen region in tablet units: each pixel scaled by tablet lines per
// screen pixel (10000 / 1024 across, 5000 / 768 down), truncated; the DPI
// pair is 1000 and 1000 / ((768 / 5000) / (1024 / 10000)) = 666.
struct TRegionCase {
  std::array<int32_t, 4> screen;
  TSensorSize tablet;
};
const TRegionCase kFirst{{100, 100, 900, 500}, {976, 651, 8789, 3255, 1000, 666}};
const TRegionCase kSecond{{50, 50, 1000, 700}, {488, 325, 9765, 4557, 1000, 666}};

void ExpectBox(const TSensorSize& got, const TSensorSize& want) {
  EXPECT_EQ(got.MinX, want.MinX);
  EXPECT_EQ(got.MinY, want.MinY);
  EXPECT_EQ(got.MaxX, want.MaxX);
  EXPECT_EQ(got.MaxY, want.MaxY);
  EXPECT_EQ(got.HorizDPI, want.HorizDPI);
  EXPECT_EQ(got.VertDPI, want.VertDPI);
}

void ExpectFrame(const TDataFrameEx& f, std::array<uint32_t, 5> want, const char* what) {
  EXPECT_EQ(f.x, want[0]) << what;
  EXPECT_EQ(f.y, want[1]) << what;
  EXPECT_EQ(f.z, want[2]) << what;
  EXPECT_EQ(f.FrameNumber, want[3]) << what;
  EXPECT_EQ(f.LineNumber, want[4]) << what;
}

TEST(WintabRegionUnderXvfb, TheRegionInTabletUnitsAndAChangeDuringTheCapture) {
  const std::string folder = test::MakeTempFolder("lib");
  TInstalledWintab layer(folder, kRegionTablet);
  TCaptureHost host(TInstallOptions{true, folder, ""});
  auto setRegion = host.Function<decltype(&::setWintabTabletPCRegion)>("setWintabTabletPCRegion");
  auto sensorSize = [&] {
    TSensorSize s{};
    host.Function<decltype(&::GetSensorSize)>("GetSensorSize")(&s);
    return s;
  };
  auto play = layer.Entry<decltype(&PvWintabVirtualPlay)>("PvWintabVirtualPlay");
  auto wait = layer.Entry<decltype(&PvWintabVirtualWait)>("PvWintabVirtualWait");
  ASSERT_EQ(play(kTwoPoints), 1);
  const std::string settings = "000000000000000001Wintab: TabletPC";
  ShortText s = Short(settings), r = Short("");
  ASSERT_NE(host.setPadSettings(s.data(), r.data()), 0);
  const auto& [a, b, c, d] = kFirst.screen;
  const TSensorSize before = sensorSize();
  setRegion(a, b, c, d);  // asked before the first capture: there is no tablet to scale onto yet
  {
    SCOPED_TRACE("the region asked before the first capture is kept, not mapped");
    ExpectBox(sensorSize(), before);
    EXPECT_GE(FindLine(host.LogLines(), "setWintabTabletPCRegion: no tablet size yet; the region is kept, not mapped."), 0);
  }
  ASSERT_TRUE(host.Start(settings));  // its start maps it
  {
    SCOPED_TRACE("the region asked before the start");
    ExpectBox(sensorSize(), kFirst.tablet);
  }
  ASSERT_TRUE(host.WaitForFrames(3, 10s));
  ASSERT_EQ(wait(5000), 1);
  std::this_thread::sleep_for(100ms);  // the last packets may still be on the window thread

  // While the capture runs: a new region, then the same stroke again.
  const auto& [e, f, g, h] = kSecond.screen;
  setRegion(e, f, g, h);
  {
    SCOPED_TRACE("the region changed during the capture");
    ExpectBox(sensorSize(), kSecond.tablet);
  }
  ASSERT_EQ(play(kTwoPoints), 1);
  ASSERT_TRUE(host.WaitForFrames(6, 10s));
  ASSERT_EQ(wait(5000), 1);
  std::this_thread::sleep_for(100ms);
  const std::vector<TDataFrameEx> frames = host.FramesEx();
  ASSERT_EQ(frames.size(), 6u);
  ExpectFrame(frames[0], {8789, 3255, 0, 0, 0}, "the first region's marker");
  ExpectFrame(frames[1], {4999, 1499, 127, 1, 1}, "first point");
  ExpectFrame(frames[2], {5199, 1499, 127, 2, 1}, "second point");
  // The first point after the change counts 3, the marker before it 4, and
  // the point takes the same number; the marker has the last frame's time.
  ExpectFrame(frames[3], {9765, 4557, 0, 4, 0}, "the new region's marker");
  EXPECT_EQ(frames[3].timeCode, frames[2].timeCode);
  ExpectFrame(frames[4], {4999, 1499, 127, 4, 2}, "first point after the change");
  ExpectFrame(frames[5], {5199, 1499, 127, 5, 2}, "second point after the change");
  EXPECT_TRUE(host.Stop());
  SCOPED_TRACE("after the capture");
  ExpectBox(sensorSize(), kSecond.tablet);
}

}  // namespace
}  // namespace pvpad::e2e
