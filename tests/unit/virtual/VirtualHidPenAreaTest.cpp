// Where the virtual HID pads put the pen: within the sensor box of their
// kind (normal units 0..10000 span it, device units clamp to it), and every
// stroke's last move reported before its lift.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "InkRaster.h"
#include "PenPlayer.h"
#include "Report02Source.h"
#include "VirtualPadModels.h"
#include "script/StrokeScript.h"

namespace padcom {
namespace {

// The pads' pen areas as the pad dimension table gives them per kind.
struct TBox {
  int kind;
  uint16_t maxX, maxY;
};
const TBox kBoxes[] = {{6, 3098, 825},   {9, 3098, 825},   {11, 4443, 3332}, {12, 4443, 3332}, {13, 4095, 3099},
                       {14, 4443, 3332}, {15, 4443, 3332}, {16, 3780, 1005}, {17, 3780, 1005}};

pvpad::virt::StrokeScript Parse(const std::string& text) {
  auto parsed = pvpad::virt::ParseStrokeScript(text);
  EXPECT_TRUE(parsed.Ok()) << (parsed.Error ? parsed.Error->Text() : "");
  return parsed.Script;
}

TEST(VirtualHidPenArea, CornersLandOnTheSensorBoxOfTheKind) {
  // A sample every 4 ms: the far corner, the near one, then the same in
  // device units beyond the box.
  const auto script = Parse(
      "pen down\nmove 10000 10000 500 0\nmove 0 0 500 4\nunits device\nmove 65535 65535 500 4\n"
      "move 0 0 500 4\npen up\n");
  for (const TBox& box : kBoxes) {
    SCOPED_TRACE("kind " + std::to_string(box.kind));
    const TVirtualModel* model = FindVirtualModel(pvpad::TDeviceKind(box.kind));
    ASSERT_NE(model, nullptr);
    TScriptPen pen(script, *model);
    const struct {
      uint32_t time;
      uint16_t x, y;
    } want[] = {{0, box.maxX, box.maxY}, {4, 0, 0}, {8, box.maxX, box.maxY}, {12, 0, 0}};
    for (const auto& w : want) {
      const TScriptPen::TPoint p = pen.At(w.time);
      EXPECT_EQ(p.X, w.x) << "at " << w.time;
      EXPECT_EQ(p.Y, w.y) << "at " << w.time;
      EXPECT_EQ(p.Stroke, 1) << "at " << w.time;
    }
  }
}

// The points of a report's bytes 2-17: stroke or line, x, y, pressure, twice.
struct TReportPoint {
  uint16_t stroke, x, y, pressure;
};
uint16_t Get16(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }

std::vector<TReportPoint> Points(TPenReports& source) {
  TInkRaster raster(690, 184);
  std::vector<TReportPoint> points;
  uint8_t report[TPenReports::kMaxReportSize];
  while (source.Next(raster, report))
    for (int i = 0; i < 2; ++i) {
      const uint8_t* b = report + 2 + 8 * i;
      points.push_back({Get16(b), Get16(b + 2), Get16(b + 4), Get16(b + 6)});
    }
  return points;
}

// Each stroke's last move comes at the time of its lift, between two samples.
TEST(VirtualHidPenArea, TheLastMoveOfAStrokeIsReportedBeforeTheLift) {
  const auto script = Parse(
      "pen down\nmove 1000 1000 500 0\nmove 2000 2000 600 3\npen up\nsleep 10\n"
      "pen down\nmove 5000 5000 500 0\nmove 6000 6000 600 5\npen up\nsleep 10\n");
  struct TKindCase {
    int kind;
    uint16_t maxPressure;
  };
  for (const TKindCase c : {TKindCase{6, 255}, TKindCase{9, 1023}}) {
    SCOPED_TRACE("kind " + std::to_string(c.kind));
    const TVirtualModel& model = *FindVirtualModel(pvpad::TDeviceKind(c.kind));
    std::unique_ptr<TPenReports> source;
    if (c.kind == 6)
      source = std::make_unique<TReport02Source>(script, model, std::vector<uint8_t>{});
    else
      source = std::make_unique<TPenReportSource>(script, model);
    const auto points = Points(*source);
    // The last inked point of each stroke, in the box 0..3098 x 0..825.
    std::vector<TReportPoint> last(3, TReportPoint{});
    for (const auto& p : points)
      if (p.pressure != 0 && p.stroke >= 1 && p.stroke <= 2) last[p.stroke] = p;
    const uint16_t pressure = uint16_t(600 * c.maxPressure / 1000);
    EXPECT_EQ(last[1].x, 2000 * 3098 / 10000);
    EXPECT_EQ(last[1].y, 2000 * 825 / 10000);
    EXPECT_EQ(last[1].pressure, pressure);
    EXPECT_EQ(last[2].x, 6000 * 3098 / 10000);
    EXPECT_EQ(last[2].y, 6000 * 825 / 10000);
    EXPECT_EQ(last[2].pressure, pressure);
  }
}

}  // namespace
}  // namespace padcom
