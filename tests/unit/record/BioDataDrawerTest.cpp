// The record drawers: strokes replayed in one-unit steps, short moves adding
// up, halves rounded to even, real-time replay on the tick clock.
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "platform/testing/ManualClock.h"
#include "platform/Bitmap.h"
#include "record/BioData.h"
#include "record/BioDataDrawer.h"
#include "record/SmoothData.h"

namespace pvpad {
namespace {

// One call to DrawPoint as recorded: pressure and position.
struct Point {
  int32_t z;
  float x, y;
};

// Stores the points instead of painting them, so tests see each step the base class produces.
class RecordingDrawer final : public TBioDataDrawerBase {
 public:
  using TBioDataDrawerBase::TBioDataDrawerBase;
  std::vector<Point> points;

 protected:
  void DrawPoint(int32_t z, float x, float y) override { points.push_back({z, x, y}); }
};

// Frames that share a LineNumber belong to one stroke; pressure defaults to 100.
TOutputBioDataItem Item(double x, double y, uint32_t line, uint32_t time = 0, uint32_t z = 100) {
  TOutputBioDataItem f;
  f.x = x;
  f.y = y;
  f.z = z;
  f.LineNumber = line;
  f.TimeCode = time;
  return f;
}

TEST(BioDataDrawer, OneFrameStrokesDrawNothing) {
  TBioData record;
  // Every frame has its own line number, so each stroke has one frame only.
  record.OutputFrames = {Item(0, 0, 1), Item(50, 50, 2), Item(10, 90, 3)};
  RecordingDrawer drawer(record);
  drawer.BeginReplay(false);
  EXPECT_TRUE(drawer.points.empty());
  // Tick returns false when nothing is left to replay.
  EXPECT_FALSE(drawer.Tick());
}

TEST(BioDataDrawer, ShortMovesAddUpAndStepsAreOneUnit) {
  TBioData record;
  // (1, 0) is d² = 1: nothing, the saved point stays; (2, 0) is then d = 2.
  record.OutputFrames = {Item(0, 0, 1), Item(1, 0, 1), Item(2, 0, 1), Item(2, 3.4, 1)};
  RecordingDrawer drawer(record);
  drawer.BeginReplay(false);
  // (0, 0) to (2, 0) gives steps at x = 1 and 2, then (2, 3) three more steps downward: 5 in all.
  ASSERT_EQ(drawer.points.size(), 5u);
  EXPECT_FLOAT_EQ(drawer.points[0].x, 1);
  EXPECT_FLOAT_EQ(drawer.points[1].x, 2);
  // (2, 3.4) rounds to (2, 3): three steps down.
  EXPECT_FLOAT_EQ(drawer.points[4].y, 3);
  EXPECT_FLOAT_EQ(drawer.points[4].x, 2);
}

TEST(BioDataDrawer, HalvesRoundToEvenAndPressureIsCapped) {
  TBioData record;
  record.Pad255 = true;
  // With Pad255 the recorded pressure comes out halved and capped: 250 gives 125, and 300 gives
  // 127 rather than 150.
  record.OutputFrames = {Item(0, 0, 1, 0, 250), Item(2.5, 0, 1, 0, 250), Item(5.5, 0, 1, 0, 300)};
  RecordingDrawer drawer(record);
  drawer.BeginReplay(false);
  // 2.5 -> 2 (two steps), 5.5 -> 6 (four steps).
  ASSERT_EQ(drawer.points.size(), 6u);
  EXPECT_FLOAT_EQ(drawer.points[1].x, 2);
  EXPECT_FLOAT_EQ(drawer.points[5].x, 6);
  EXPECT_EQ(drawer.points[0].z, 125);
  EXPECT_EQ(drawer.points[5].z, 127);
}

TEST(BioDataDrawer, RealTimeReplayFollowsTheTickClock) {
  // The tick starts at 10000; frame times are counted from the first frame's 100.
  platform::ManualClock clock(10000);
  platform::ScopedClock installed(clock);
  TBioData record;
  record.OutputFrames = {Item(0, 0, 1, 100), Item(4, 0, 1, 140), Item(8, 0, 1, 200)};
  RecordingDrawer drawer(record);
  drawer.BeginReplay(true);
  EXPECT_TRUE(drawer.Tick()) << "the first frame is due at once, the next not yet";
  EXPECT_TRUE(drawer.points.empty());
  // 39 ms in, the second frame (40 ms after the first) is still not due.
  clock.Advance(39);
  EXPECT_TRUE(drawer.Tick());
  EXPECT_TRUE(drawer.points.empty());
  clock.Advance(1);
  EXPECT_TRUE(drawer.Tick());
  // At 40 ms the second frame is drawn: four one-unit steps from x = 0 to 4.
  EXPECT_EQ(drawer.points.size(), 4u);
  clock.Advance(60);
  // At 100 ms the last frame draws four more steps and replay ends, so Tick returns false.
  EXPECT_FALSE(drawer.Tick());
  EXPECT_EQ(drawer.points.size(), 8u);
}

TEST(BioDataDrawerSmooth, PaintsTheStrokeIntoTheClipRectangle) {
  TBioData record;
  // The 40 × 20 output rectangle maps onto the 40 × 20 clip at (10, 5), so record point (20, 10)
  // lands at (30, 15).
  record.OutputRect = {0, 0, 40, 20};
  record.OutputFrames = {Item(5, 10, 1), Item(35, 10, 1)};
  TBioDataDrawerSmooth drawer(record);
  TBitmap canvas(60, 30, 24);
  for (int y = 0; y < 30; ++y)
    for (int x = 0; x < 60; ++x) canvas.SetPixel(x, y, 0xFFFFFF);
  drawer.Draw(canvas, {10, 5, 50, 25}, true);
  // Smoothing turns the 30-unit stroke into more than 25 points.
  EXPECT_GT(drawer.SmoothData().ListLength(), 25u);
  // The low byte is red in a COLORREF; under half intensity counts as ink.
  EXPECT_LT(canvas.Pixel(10 + 20, 5 + 10) & 0xFF, 128u) << "ink along the stroke";
  EXPECT_EQ(canvas.Pixel(5, 2), 0xFFFFFFu) << "nothing outside the clip";
  EXPECT_EQ(canvas.Pixel(10 + 20, 5 + 1), 0xFFFFFFu) << "nothing away from the stroke";
}

}  // namespace
}  // namespace pvpad
