// A TabletPC digitizer capture (kind 8) mapped onto a screen region under
// Xvfb (one monitor, 1024 x 768, upright), through the installed library on
// the virtual digitizer: the region asked before the start and one changed
// while the capture runs. The area is the record's sensor box; the expected
// boxes are worked out here from the screen and the digitizer's ranges.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "CaptureHost.h"
#include "digitizer/VirtualDigitizer.h"
#include "platform/Registry.h"

namespace pvpad::e2e {
namespace {

constexpr int32_t kRegionScreenW = 1024, kRegionScreenH = 768;
// The virtual digitizer's ranges: X 0..20000, Y 0..10000, pressure 0..1023.
constexpr int32_t kRegionMaxX = 20000, kRegionMaxY = 10000, kRegionMaxPressure = 1023;

// One stroke, a pause long enough to change the region, a second stroke.
constexpr const char* kRegionScript =
    "pen down\nmove 1000 2000 500 0\nmove 1500 2500 800 5\npen up\nhold\n"
    "pen down\nmove 4000 4000 600 5\npen up\n";

struct TRegionBox {
  uint16_t MinX, MinY, MaxX, MaxY, HorizDPI, VertDPI;
};

// A screen region on the digitizer: each pixel scaled by digitizer units per
// screen pixel (the digitizer's whole box counts its last unit), truncated;
// DPI 1000 across, 1000 over the ratio of the two scales down.
TRegionBox MappedRegion(std::array<int32_t, 4> screen) {
  const double w = kRegionMaxX + 1.0, h = kRegionMaxY + 1.0;
  const double sx = w / kRegionScreenW, sy = h / kRegionScreenH;
  const auto at = [](int32_t v, double s) { return uint16_t(std::trunc(v * s)); };
  const double ratio = (kRegionScreenH / h) / (kRegionScreenW / w);
  return {at(screen[0], sx), at(screen[1], sy), at(screen[2], sx), at(screen[3], sy), 1000,
          uint16_t(std::trunc(1000.0 / ratio))};
}

// The record's sensor box: its text ends "d<minX>-<minY>-<maxX>-<maxY>-<dpiX>-<dpiY>".
std::array<int, 6> RecordBox(TCaptureHost& host) {
  const std::string record = host.GetBioDataString();
  std::array<int, 6> box{-1, -1, -1, -1, -1, -1};
  const size_t d = record.rfind('d');
  if (d != std::string::npos)
    std::sscanf(record.c_str() + d, "d%d-%d-%d-%d-%d-%d", &box[0], &box[1], &box[2], &box[3], &box[4], &box[5]);
  return box;
}

void ExpectRecordBox(TCaptureHost& host, const TRegionBox& want) {
  const std::array<int, 6> got = RecordBox(host);
  EXPECT_EQ(got, (std::array<int, 6>{want.MinX, want.MinY, want.MaxX, want.MaxY, want.HorizDPI, want.VertDPI}))
      << host.GetBioDataString();
}

// A frame of a script move in normal units (0..10000, pressure 0..1000).
std::array<uint32_t, 5> MoveFrame(int32_t x, int32_t y, int32_t pressure, uint32_t number, uint32_t line) {
  const int32_t p = pressure * kRegionMaxPressure / 1000;
  return {uint32_t(x * kRegionMaxX / 10000), uint32_t(y * kRegionMaxY / 10000),
          uint32_t(p * 255 / kRegionMaxPressure), number, line};
}

void ExpectRegionFrame(const TDataFrameEx& f, std::array<uint32_t, 5> want, const char* what) {
  EXPECT_EQ((std::array<uint32_t, 5>{f.x, f.y, f.z, f.FrameNumber, f.LineNumber}), want) << what;
}

class TRegionDigitizerTree {
 public:
  TRegionDigitizerTree() : root_(test::MakeTempFolder("hid")) {
    for (const char* name : {"SysRoot", "DevRoot"})
      platform::Registry::WriteString(platform::Hive::CurrentUser, kKey, name, root_);
  }
  ~TRegionDigitizerTree() {
    for (const char* name : {"SysRoot", "DevRoot"})
      platform::Registry::DeleteValue(platform::Hive::CurrentUser, kKey, name);
  }
  const std::string& Root() const { return root_; }

 private:
  static constexpr const char* kKey = "SOFTWARE\\Pennavox\\Driver\\Hid";
  std::string root_;
};

// A region asked before the start; with `Change`, another one while the
// capture runs (while the pen is held between the strokes).
struct TRegionChange {
  const char* Name;
  std::array<int32_t, 4> Before, During;
  bool Change;
};
const TRegionChange kRegionChanges[] = {
    {"BeforeTheStart", {100, 100, 900, 500}, {}, false},
    {"ChangedDuringTheCapture", {100, 100, 900, 500}, {50, 50, 1000, 700}, true},
};

void PrintTo(const TRegionChange& c, std::ostream* os) { *os << c.Name; }

class DigitizerRegionUnderXvfb : public ::testing::TestWithParam<TRegionChange> {};

TEST_P(DigitizerRegionUnderXvfb, TheMarkerTheFramesAndTheRecordsArea) {
  const TRegionChange& c = GetParam();
  TRegionDigitizerTree tree;
  virt::VirtualDigitizerOptions o;
  o.Root = tree.Root();
  o.Script = kRegionScript;
  o.Rate = 0;
  virt::VirtualDigitizer pen(o);
  std::string error;
  ASSERT_TRUE(pen.Start(&error)) << error;

  TCaptureHost host;
  auto setRegion = host.Function<decltype(&::setWintabTabletPCRegion)>("setWintabTabletPCRegion");
  const std::string settings = "000000000000000001HID: TabletPC HID (056A/1001/000D/)";
  ShortText s = Short(settings), r = Short("");
  ASSERT_NE(host.setPadSettings(s.data(), r.data()), 0);
  setRegion(c.Before[0], c.Before[1], c.Before[2], c.Before[3]);  // the start maps it
  ASSERT_NE(host.startRead(), 0);
  // The pen waits between the strokes until the region is set.
  ASSERT_TRUE(pen.WaitHolds(1, 30000)) << "the pen did not reach its hold in 30 s";
  ASSERT_TRUE(host.WaitForFrames(3, 30s));  // the marker and the first stroke
  if (c.Change) setRegion(c.During[0], c.During[1], c.During[2], c.During[3]);
  pen.Release();
  ASSERT_TRUE(pen.WaitPlays(1, 10000));
  ASSERT_TRUE(host.WaitForFrames(4, 10s));
  std::this_thread::sleep_for(50ms);
  const std::vector<TDataFrameEx> frames = host.FramesEx();
  ASSERT_EQ(frames.size(), 4u);
  const TRegionBox before = MappedRegion(c.Before);
  ExpectRegionFrame(frames[0], {before.MaxX, before.MaxY, 0, 0, 0}, "the region's marker");
  // Every point with pressure counts for this kind, inside the region or not;
  // the points keep the digitizer's units, and a change adds no marker.
  ExpectRegionFrame(frames[1], MoveFrame(1000, 2000, 500, 1, 1), "first point");
  ExpectRegionFrame(frames[2], MoveFrame(1500, 2500, 800, 2, 1), "second point");
  ExpectRegionFrame(frames[3], MoveFrame(4000, 4000, 600, 3, 2), "the point after the pause");
  // The record's area is the region last asked for (reading it ends the capture's record).
  ExpectRecordBox(host, MappedRegion(c.Change ? c.During : c.Before));
  // The whole digitizer stays the pad's dimension.
  EXPECT_EQ(host.GetDriverLong(PVPAD_LONG_SENSOR_MAX_X), kRegionMaxX);
  EXPECT_EQ(host.GetDriverLong(PVPAD_LONG_SENSOR_MAX_Y), kRegionMaxY);
  EXPECT_TRUE(host.Stop());
}

INSTANTIATE_TEST_SUITE_P(Regions, DigitizerRegionUnderXvfb, ::testing::ValuesIn(kRegionChanges),
                         [](const ::testing::TestParamInfo<TRegionChange>& i) { return std::string(i.param.Name); });

}  // namespace
}  // namespace pvpad::e2e
