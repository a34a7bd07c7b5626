// Signature smoothing: the fragment decoder, the scan and relaxation of the
// inked pixels, the palette, the painter and the read-outs' bitmap operations.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "LogTestSupport.h"
#include "base/FileLogCore.h"
#include "base/ThreadSafe.h"
#include "record/BitmapUtils.h"
#include "record/SigDecompressor.h"
#include "record/SignaturePalette.h"
#include "record/SmoothBitmap.h"
#include "record/SmoothData.h"
#include "state/DriverGlobals.h"

namespace pvpad {
namespace {

using Field = uint8_t[TSigDecompressor::kFieldSize];
using Pixels = std::set<std::pair<int, int>>;

Pixels SetPixels(const TSmoothData& data) {
  Pixels set;
  const std::vector<uint8_t> raw = data.RawPixels();
  for (size_t i = 0; i < raw.size(); ++i)
    if (raw[i]) set.insert({int(i % size_t(data.Width())), int(i / size_t(data.Width()))});
  return set;
}

TEST(Fragments, DecodeAsTheyShould) {
  struct Case {
    const char* name;
    int width, height;
    bool oddFix;
    std::vector<uint8_t> bytes;
    size_t len;
    uint32_t startPos;
    Pixels expected;
  };
  const std::vector<Case> cases = {
      {"0x81 at 0", 320, 240, false, {0x81}, 1, 0, {{0, 0}, {0, 7}}},
      {"skip of five", 320, 240, false, {0x00, 0x05, 0x01}, 3, 10, {{15, 0}}},
      {"bits 0..7 of band 2 column 3", 320, 240, false, {0xFF}, 1, 643, {{3, 16}, {3, 17}, {3, 18}, {3, 19}, {3, 20}, {3, 21}, {3, 22}, {3, 23}}},
      {"odd fix: column 319 dropped", 319, 240, true, {0x01}, 1, 319, {}},
      {"odd fix: 320 is band 1", 319, 240, true, {0x01}, 1, 320, {{0, 8}}},
      {"no fix: 319 is band 1", 319, 240, false, {0x01}, 1, 319, {{0, 8}}},
      {"rows below the raster dropped", 4, 3, false, {0xFF}, 1, 0, {{0, 0}, {0, 1}, {0, 2}}},
      {"only Len bytes", 320, 240, false, {0x01, 0x01, 0x01}, 2, 0, {{0, 0}, {1, 0}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TSmoothData data(c.width, c.height);
    data.ApplyOddWidthFix(c.oddFix);
    Field field{};
    std::copy(c.bytes.begin(), c.bytes.end(), field);
    EXPECT_EQ(data.AddFragment(field, c.len, c.startPos), !c.expected.empty());
    EXPECT_EQ(SetPixels(data), c.expected);
    EXPECT_FALSE(data.AddFragment(field, c.len, c.startPos));  // nothing new the second time
  }
}

TEST(Fragments, LengthBeyondTheFieldReadsOnlyTheField) {
  TSmoothData data(320, 240);
  Field field;
  std::fill(std::begin(field), std::end(field), uint8_t(0x01));
  EXPECT_TRUE(data.AddFragment(field, 200, 0));
  Pixels expected;
  for (int x = 0; x < 43; ++x) expected.insert({x, 0});
  EXPECT_EQ(SetPixels(data), expected);
  // A 0 in the last byte has no count and skips nothing.
  TSmoothData last(320, 240);
  field[42] = 0;
  EXPECT_TRUE(last.AddFragment(field, 43, 0));
  EXPECT_EQ(SetPixels(last).size(), 42u);
}

// A whole report 03 as the pad sends it: the fragment's address in bytes
// 18-19, its length in byte 20 (200 reads only the 43 bytes from 21 on).
TEST(Fragments, ReportFramesDecodeTheirFieldAtTheirAddress) {
  uint8_t bytes[64] = {3, 7, 1, 0, 10, 0, 20, 0, 30};
  bytes[18] = 0x42, bytes[19] = 0x01;  // 322: band 1, column 2
  bytes[20] = 200;
  std::fill(bytes + 21, bytes + 64, uint8_t(0x80));
  TSmoothData data(320, 240);
  EXPECT_TRUE(data.AddFrame(THIDReport03::From(bytes)));
  Pixels expected;
  for (int x = 2; x < 45; ++x) expected.insert({x, 15});
  EXPECT_EQ(SetPixels(data), expected);
  EXPECT_FALSE(data.AddFrame(THIDReport03::From(bytes)));
  bytes[20] = 0;  // an empty fragment sets nothing
  bytes[18] = 0;
  EXPECT_FALSE(data.AddFrame(THIDReport03::From(bytes)));
}

TEST(Palette, EndsAndShades) {
  const TSignaturePalette red(0x0000FF);
  EXPECT_EQ(red.GetColor(0), 0x0000FFu);
  EXPECT_EQ(red.GetColor(1024), 0xFFFFFFu);
  EXPECT_EQ(red.GetColor(1025), 0xFFFFFFu);
  EXPECT_EQ(red.GetColor(-1), 0xFFFFFFu);
  const TSignaturePalette black(0);
  // (1/1024)^0.225 = 0.2102 of the way to white: 255 x 0.2102 = 53.6.
  EXPECT_EQ(black.GetColor(1), 0x363636u);
  EXPECT_EQ(black.GetColor(0), 0u);
  for (int i = 1; i <= 1024; ++i) EXPECT_GE(black.GetColor(i) & 0xFF, black.GetColor(i - 1) & 0xFF) << i;
}

TEST(BitmapOperations, WhiteBitmapHasNoInk) {
  TBitmap white(7, 5, 24);
  FillWhite(white);
  const TInkBounds b = FindInkBounds(white);
  EXPECT_EQ(std::vector<int>({b.left, b.top, b.right, b.bottom}), std::vector<int>({0, 0, 0, 0}));
  CropBitmapToInk(white);
  EXPECT_EQ(white.Width(), 1);
  EXPECT_EQ(white.Height(), 1);
}

TEST(BitmapOperations, InkBoxCropWhitenAndFit) {
  TBitmap image(10, 8, 24);
  FillWhite(image);
  image.SetPixel(3, 2, 0);
  image.SetPixel(3, 5, 0x00808080);
  image.SetPixel(8, 7, 0x00FFFFFE);  // luminance 254.7: not ink, whitened at 254
  image.SetPixel(9, 7, 0x00FDFDFD);  // luminance 253: not ink, kept
  const TInkBounds b = FindInkBounds(image);
  EXPECT_EQ(std::vector<int>({b.left, b.top, b.right, b.bottom}), std::vector<int>({3, 2, 3, 5}));
  WhitenBrightPixels(image, 254);
  EXPECT_EQ(image.Pixel(8, 7), 0x00FFFFFFu);
  EXPECT_EQ(image.Pixel(9, 7), 0x00FDFDFDu);
  EXPECT_EQ(image.Pixel(3, 5), 0x00808080u);

  TBitmap fitted = image;
  FitInkToBitmap(fitted);  // a one-pixel-wide box: 1 x 4 scaled by 2 to 2 x 8, at column 4
  EXPECT_EQ(fitted.Width(), 10);
  EXPECT_EQ(fitted.Pixel(4, 0), 0u);
  EXPECT_EQ(fitted.Pixel(5, 1), 0u);
  EXPECT_EQ(fitted.Pixel(4, 7), 0x00808080u);
  EXPECT_EQ(fitted.Pixel(3, 0), 0x00FFFFFFu);
  EXPECT_EQ(fitted.Pixel(6, 0), 0x00FFFFFFu);

  CropBitmapToInk(image);
  EXPECT_EQ(image.Width(), 1);
  EXPECT_EQ(image.Height(), 4);
  EXPECT_EQ(image.Pixel(0, 0), 0u);
  EXPECT_EQ(image.Pixel(0, 3), 0x00808080u);
  EXPECT_TRUE(IsWhitePixel(0x00808080 + 0x000101));
  EXPECT_FALSE(IsWhitePixel(0x007F7F7F));
}

// A fragment field that sets exactly the pixel (x, y) of a raster `width` wide.
void InkPixel(TSmoothData& data, int x, int y) {
  Field field{};
  field[0] = uint8_t(1u << (y % 8));
  data.AddFragment(field, 1, uint32_t((y / 8) * data.Width() + x));
}

// Strokes of sine curves side by side, `thickness` pixels high.
void InkStrokes(TSmoothData& data, int strokes, int thickness, int samples) {
  for (int s = 0; s < strokes; ++s)
    for (int t = 0; t < samples; ++t) {
      const int x = 10 + s * 32 + t / 14 + int(6 * std::sin(t * 0.05 + s));
      const int y = 60 + int(40 * std::sin(t * 0.031 + s * 0.7));
      for (int k = 0; k < thickness; ++k)
        if (x >= 0 && x < data.Width() && y + k >= 0 && y + k < data.Height()) InkPixel(data, x, y + k);
    }
}

// Points whose relaxed place differs, to the bit (-0 and +0 differ here).
size_t DifferingPoints(const TSmoothData& a, const TSmoothData& b) {
  auto bits = [](float v) { return std::bit_cast<uint32_t>(v); };
  size_t differ = 0;
  for (size_t i = 0; i < std::min(a.ListLength(), b.ListLength()); ++i)
    differ += bits(a.ListPoint(i).xr) != bits(b.ListPoint(i).xr) || bits(a.ListPoint(i).yr) != bits(b.ListPoint(i).yr);
  return differ;
}

double MaxMove(const TSmoothData& data) {
  double most = 0;
  for (size_t i = 0; i < data.ListLength(); ++i) {
    const TPointInfo& p = data.ListPoint(i);
    most = std::max({most, double(std::abs(p.xr - p.xi)), double(std::abs(p.yr - p.yi))});
  }
  return most;
}

TEST(Relaxation, LonePixelAndStraightLineStayPut) {
  TSmoothData lone(20, 20);
  InkPixel(lone, 7, 9);
  lone.DrawSmooth(true, nullptr);
  ASSERT_EQ(lone.ListLength(), 1u);
  EXPECT_EQ(lone.ListPoint(0).xr, 7.0f);
  EXPECT_EQ(lone.ListPoint(0).yr, 9.0f);

  TSmoothData line(20, 20);
  for (int x = 3; x < 8; ++x) InkPixel(line, x, 4);
  line.DrawSmooth(true, nullptr);
  ASSERT_EQ(line.ListLength(), 5u);
  for (size_t i = 0; i < 5; ++i) {
    EXPECT_EQ(line.ListPoint(i).yr, 4.0f) << i;
    EXPECT_EQ(line.ListPoint(i).xi, float(3 + i)) << i;  // found column by column
  }
  // Ends have one neighbour and keep their place; inner points stay within the line.
  EXPECT_EQ(line.ListPoint(0).xr, 3.0f);
  EXPECT_EQ(line.ListPoint(4).xr, 7.0f);
}

TEST(Relaxation, NoPointMovesMoreThanOneAndAHalf) {
  TSmoothData blob(24, 24);
  // A zigzag and a filled block: points with every neighbour count.
  for (int x = 0; x < 24; ++x) InkPixel(blob, x, 10 + (x % 4 < 2 ? x % 4 : 4 - x % 4));
  for (int x = 2; x < 7; ++x)
    for (int y = 1; y < 6; ++y) InkPixel(blob, x, y);
  blob.DrawSmooth(true, nullptr);
  EXPECT_GT(MaxMove(blob), 0.1);  // it does smooth
  EXPECT_LE(MaxMove(blob), 1.5);
}

TEST(Relaxation, FastPassesGiveThePassByPassResults) {
  // Several strokes, thin and thick: the fast passes (on several threads once
  // there are enough points) against one RelaxPass after the other.
  struct Case {
    const char* name;
    int strokes, thickness, passes;
    bool stop, again;  // again: a linked point added a second time to the list
    int samples = 400;  // pen positions a stroke
    int line = 0;       // a later scan's line at y = 60 from x = 0 to this
  };
  const Case cases[] = {
      {"one thin stroke, few points", 1, 1, 37, false, false},
      {"many strokes, threads", 9, 2, 60, false, false},
      {"thick strokes, threads", 5, 3, 42, false, false},
      {"thick strokes, every pass of a redraw", 5, 3, TSmoothData::kDefaultSmoothIterations, false, false},
      {"strokes shorter than the passes' overlap", 4, 3, 29, false, false, 5},
      {"stop after five passes", 9, 2, 60, true, false},
      {"a point twice in the list", 9, 2, 23, false, true},
      // Ink of a later scan that links to points all over the list, as
      // the live preview finds it.
      {"a later line joining every stroke", 9, 2, 60, false, false, 400, 299},
      {"a later line joining thin strokes", 9, 1, 60, false, false, 400, 299},
      {"a later line joining some strokes, threads", 9, 2, 45, false, false, 400, 120},
      {"a later line, stop after five passes", 9, 2, 60, true, false, 400, 299},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TSmoothData fast(300, 120), slow(300, 120);
    for (TSmoothData* data : {&fast, &slow}) {
      InkStrokes(*data, c.strokes, c.thickness, c.samples);
      data->InitPointInfo();
      for (int x = 0; x <= c.line && c.line > 0; ++x) InkPixel(*data, x, 60);
      if (c.line > 0) data->InitPointInfo();
      if (c.again) data->AddPixel(data->ListPoint(100).xi, data->ListPoint(100).yi);
    }
    fast.SetSmoothIterations(c.passes);
    TThreadSafeBoolean stop(c.stop);
    fast.DrawSmooth(true, &stop);
    slow.InitPointInfo();
    for (int i = 0; i < (c.stop ? 5 : c.passes); ++i) slow.RelaxPass();
    ASSERT_EQ(fast.ListLength(), slow.ListLength());
    EXPECT_GT(MaxMove(fast), 0.1);
    EXPECT_EQ(DifferingPoints(fast, slow), 0u) << "of " << fast.ListLength() << " points";
  }
}

TEST(Relaxation, AStopFromAnotherThreadEndsEveryStrokeAtTheSamePass) {
  // Strokes on several threads and a stop raised while they run: whatever
  // pass the stop is found at, every stroke has had exactly that many.
  TSmoothData fast(300, 120), slow(300, 120);
  for (TSmoothData* data : {&fast, &slow}) {
    InkStrokes(*data, 9, 2, 400);
    data->InitPointInfo();
  }
  TThreadSafeBoolean stop(false);
  int stoppedAt = 0;
  {
    std::thread relax([&] { stoppedAt = fast.RelaxPasses(TSmoothData::kDefaultSmoothIterations, &stop); });
    stop.SetValue(true);
    relax.join();
  }
  const int passes = stoppedAt > 0 ? stoppedAt : TSmoothData::kDefaultSmoothIterations;
  EXPECT_EQ(passes % 5, 0);
  for (int i = 0; i < passes; ++i) slow.RelaxPass();
  EXPECT_EQ(DifferingPoints(fast, slow), 0u) << "after " << passes << " passes";
}

TEST(Relaxation, ChainPointMovesByItsWeights) {
  // A bent chain (0,0) (1,1) (2,1) (3,1) (4,0): after one pass the middle is
  // found by hand in the order of the list.
  TSmoothData data(8, 8);
  for (auto [x, y] : std::vector<std::pair<int, int>>{{0, 0}, {1, 1}, {2, 1}, {3, 1}, {4, 0}}) InkPixel(data, x, y);
  data.InitPointInfo();
  data.RelaxPass();
  // List order: (0,0) one neighbour, stays. (1,1): neighbours (0,0), (2,1);
  // (0,0) has one neighbour, so no chain term: (0.2*1 + 0 + 2, 0.2*1 + 0 + 1) / 2.2.
  const TPointInfo& p1 = data.ListPoint(1);
  EXPECT_FLOAT_EQ(p1.xr, 2.2f / 2.2f);
  EXPECT_FLOAT_EQ(p1.yr, 1.2f / 2.2f);
  // (2,1): neighbours (1,1) (moved) and (3,1), both with two: chain terms
  // 2*(1,1)' - (0,0) and 2*(3,1) - (4,0), weights 0.2 + 2 + 1.
  const float qx = p1.xr, qy = p1.yr;
  const float sx = 0.2f * 2 + qx + 3 + 0.5f * (2 * qx - 0) + 0.5f * (2 * 3 - 4);
  const float sy = 0.2f * 1 + qy + 1 + 0.5f * (2 * qy - 0) + 0.5f * (2 * 1 - 0);
  EXPECT_FLOAT_EQ(data.ListPoint(2).xr, sx / 3.2f);
  EXPECT_FLOAT_EQ(data.ListPoint(2).yr, sy / 3.2f);
}

TEST(Relaxation, IncrementalScanEqualsTheFullOne) {
  // The reference: the whole raster by column, then row, after every batch.
  const std::vector<std::vector<std::pair<int, int>>> batches = {
      {{5, 5}, {1, 9}, {6, 5}, {1, 2}}, {{0, 0}, {5, 6}, {9, 9}, {1, 3}}, {{4, 4}, {5, 5}}};
  TSmoothData data(10, 10);
  std::vector<std::pair<float, float>> expected;
  std::set<std::pair<int, int>> raster, assigned;
  for (const auto& batch : batches) {
    for (auto [x, y] : batch) {
      InkPixel(data, x, y);
      raster.insert({x, y});
    }
    data.InitPointInfo();
    for (int x = 0; x < 10; ++x)
      for (int y = 0; y < 10; ++y)
        if (raster.count({x, y}) && assigned.insert({x, y}).second) expected.push_back({float(x), float(y)});
  }
  ASSERT_EQ(data.ListLength(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(data.ListPoint(i).xi, expected[i].first) << i;
    EXPECT_EQ(data.ListPoint(i).yi, expected[i].second) << i;
  }
  // (5,5) links with (6,5), (5,6) and (4,4), each once.
  for (size_t i = 0; i < data.ListLength(); ++i)
    if (data.ListPoint(i).xi == 5 && data.ListPoint(i).yi == 5) {
      EXPECT_EQ(data.ListPoint(i).NeighboursCount, 3);
    }

  // After ResetPoints the raster is found again in full.
  data.ResetPoints();
  data.InitPointInfo();
  EXPECT_EQ(data.ListLength(), raster.size());
}

TEST(Relaxation, AddPixelInksTheNearestPixelAndListsItAgain) {
  TSmoothData data(10, 10);
  data.AddPixel(2.5f, 3.4f);  // halves round to even: pixel (2, 3)
  data.AddPixel(2.4f, 3.0f);
  data.AddPixel(-0.6f, 1.0f);  // outside
  data.AddPixel(10.0f, 1.0f);
  EXPECT_EQ(SetPixels(data), (Pixels{{2, 3}}));
  ASSERT_EQ(data.ListLength(), 2u);
  EXPECT_EQ(data.ListPoint(0).xi, 2.4f);  // the same cell, written again
  data.InitPointInfo();
  EXPECT_EQ(data.ListLength(), 2u);
}

class StopFlag : public ::testing::Test {
 protected:
  StopFlag() : previous_(RegisteredFileLog()) { SetRegisteredFileLog(&log_); }
  ~StopFlag() override { SetRegisteredFileLog(previous_); }
  test::RecordingLog log_;
  TFileLogBase* previous_;
};

TEST_F(StopFlag, EndsRelaxationAndPaintingWithTheirLines) {
  TSmoothData data(40, 10);
  for (int x = 0; x < 40; ++x) InkPixel(data, x, 3 + (x / 5) % 2);
  TThreadSafeBoolean stop(true);
  data.DrawSmooth(true, &stop);
  TSmoothBitmap bitmap(80, 20, std::make_shared<const TSignaturePalette>(0));
  bitmap.DrawSmooth(data, true, &stop);
  EXPECT_EQ(log_.lines, (std::vector<std::string>{"TSmoothData.DrawSmooth: Stop is raised, exiting on iteration 5.",
                                                  "TSmoothBitmap.DrawSmooth: Stop is raised, exiting on iteration 0."}));
  // What was painted counts as painted: an incremental paint adds nothing.
  const TBitmap before = bitmap.Bitmap();
  bitmap.DrawSmooth(data, false, nullptr);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(before.Row(0)), size_t(before.Stride()) * 20),
            std::string(reinterpret_cast<const char*>(bitmap.Bitmap().Row(0)), size_t(before.Stride()) * 20));
}

TEST(Painting, InksThePointsPixelsAtEveryScale) {
  for (double scale : {1.0, 2.0, 2.5, 3.0}) {
    SCOPED_TRACE(scale);
    TSmoothData data(10, 10);
    InkPixel(data, 5, 5);
    InkPixel(data, 2, 7);
    data.DrawSmooth(true, nullptr);
    const int size = int(10 * scale);
    TSmoothBitmap bitmap(size, size, std::make_shared<const TSignaturePalette>(0));
    bitmap.DrawSmooth(data, true, nullptr);
    for (auto [x, y] : std::vector<std::pair<int, int>>{{5, 5}, {2, 7}})
      EXPECT_EQ(bitmap.Bitmap().Pixel(int(x * scale), int(y * scale)), 0u) << x << "," << y;
    EXPECT_EQ(bitmap.Bitmap().Pixel(0, 0), 0x00FFFFFFu);  // far from ink
  }
}

TEST(Painting, InkNeverLightensAndIncrementalPaintsOnlyNewPoints) {
  TSmoothData data(10, 10);
  InkPixel(data, 4, 4);
  data.DrawSmooth(true, nullptr);
  TSmoothBitmap bitmap(20, 20, std::make_shared<const TSignaturePalette>(0x0000FF));
  TBitmap grey(20, 20, 24);
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 20; ++x) grey.SetPixel(x, y, x < 10 ? 0x00101010 : 0x00C0C0C0);
  bitmap.SetInitialPicture(&grey);
  bitmap.DrawSmooth(data, true, nullptr);
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 20; ++x)
      EXPECT_LE(PixelLuminance(bitmap.Bitmap().Pixel(x, y)), PixelLuminance(grey.Pixel(x, y))) << x << "," << y;
  EXPECT_EQ(bitmap.Bitmap().Pixel(9, 8), 0x00101010u);  // darker than red's shades: kept
  EXPECT_EQ(bitmap.Bitmap().Pixel(10, 8), 0x000000FFu);  // within one source pixel: the ink

  InkPixel(data, 8, 8);
  data.DrawSmooth(false, nullptr);
  bitmap.RevertToInitialPicture();
  bitmap.DrawSmooth(data, false, nullptr);  // only the new point
  EXPECT_EQ(bitmap.Bitmap().Pixel(16, 16), 0x000000FFu);
  EXPECT_EQ(bitmap.Bitmap().Pixel(10, 8), 0x00C0C0C0u);
}

}  // namespace
}  // namespace pvpad

namespace pvpad {
namespace {

TEST(SignatureSmoothData, AReaderKeepsItsDataWhenItIsReplaced) {
  DriverGlobals g;
  EXPECT_EQ(g.SignatureSmoothData(), nullptr);
  g.ReplaceSignatureSmoothData(std::make_shared<TSmoothData>(320, 240));
  const std::shared_ptr<TSmoothData> reader = g.SignatureSmoothData();
  ASSERT_NE(reader, nullptr);
  InkPixel(*reader, 1, 1);
  g.ReplaceSignatureSmoothData(std::make_shared<TSmoothData>(690, 184));
  EXPECT_EQ(reader->Width(), 320);  // still alive and the reader's
  EXPECT_EQ(SetPixels(*reader), (Pixels{{1, 1}}));
  EXPECT_EQ(g.SignatureSmoothData()->Width(), 690);
  g.ReplaceSignatureSmoothData(nullptr);
  EXPECT_EQ(g.SignatureSmoothData(), nullptr);
}

// A new capture on the same raster clears and keeps the driver's data; on
// another raster a new one replaces it and the old one stays its reader's.
TEST(SignatureSmoothData, PreparedForACaptureByItsRaster) {
  DriverGlobals g;
  const std::shared_ptr<TSmoothData> first = PrepareSignatureSmoothData(g, 319, 160);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(g.SignatureSmoothData(), first);
  InkPixel(*first, 3, 4);
  first->ApplyOddWidthFix(true);
  {
    std::scoped_lock hold(first->PointsLock());
    first->InitPointInfo();
    EXPECT_EQ(first->ListLength(), 1u);
  }
  EXPECT_EQ(PrepareSignatureSmoothData(g, 319, 160), first);
  EXPECT_TRUE(SetPixels(*first).empty());
  EXPECT_EQ(first->ListLength(), 0u);
  // The odd-width fix went off with the points: position 319 is band 1 again.
  InkPixel(*first, 0, 8);
  EXPECT_EQ(SetPixels(*first), (Pixels{{0, 8}}));

  const std::shared_ptr<TSmoothData> other = PrepareSignatureSmoothData(g, 320, 160);
  EXPECT_NE(other, first);
  EXPECT_EQ(g.SignatureSmoothData(), other);
  EXPECT_EQ(other->Width(), 320);
  EXPECT_EQ(SetPixels(*first), (Pixels{{0, 8}}));
}

}  // namespace
}  // namespace pvpad
