#include <gtest/gtest.h>

#include <vector>

#include "capture/FrameFilter.h"

namespace pvpad {
namespace {

TDeviceParams Kind(TDeviceKind kind) {
  TDeviceParams p;
  p.Kind = kind;
  return p;
}

std::vector<TDataFrameEx> Drain(TFrameFilterBase& f) {
  std::vector<TDataFrameEx> out;
  TDataFrameEx fr{};
  while (f.ExtractFrame(fr)) out.push_back(fr);
  return out;
}

// A line of n frames at x, x+1, ... on the given line number.
std::vector<TDataFrameEx> Line(uint32_t line, int n, uint32_t x = 1000, uint32_t y = 600, uint32_t first = 0) {
  std::vector<TDataFrameEx> v;
  for (int i = 0; i < n; ++i) v.push_back({x + i, y, 50, first + i, line, first + i});
  return v;
}

// The capture end: line end, input finished, everything left taken out.
std::vector<TDataFrameEx> Flush(TFrameFilterBase& f) {
  f.OnEndOfLine();
  f.FinishInput();
  return Drain(f);
}

TEST(CreateFrameFilter, ChoosesByKindAndOption) {
  struct Case {
    TDeviceKind kind;
    uint32_t options;
    bool hid, transparent;
  };
  const Case cases[] = {
      {dkVireoGlyphV1, 0, true, false},  {dkVireoGlyphV3, 0, true, false}, {dkVireoGlyphVitalix, 0, true, false},
      {dkPennavox, 0, false, false},     {dkWacomExternal, 0, false, false}, {dkNoDevice, 0, false, false},
      {dkVireoGlyphV1, 0x40, false, true}, {dkPennavox, 0x41, false, true}, {dkVireoGlyphV1, 0x3F, true, false},
  };
  for (const Case& c : cases) {
    std::unique_ptr<TFrameFilterBase> f = CreateFrameFilter(Kind(c.kind), c.options);
    EXPECT_EQ(dynamic_cast<TFrameFilterHID*>(f.get()) != nullptr, c.hid) << int(c.kind);
    EXPECT_EQ(dynamic_cast<TFrameFilterTransparent*>(f.get()) != nullptr, c.transparent) << int(c.kind);
    EXPECT_EQ(f->DeviceParams.Kind, c.kind);
  }
}

TEST(FrameFilterSimple, ReleasesAtOnce) {
  TFrameFilterSimple f(Kind(dkPennavox));
  TDataFrameEx fr{};
  EXPECT_FALSE(f.FramesAvailable());
  EXPECT_FALSE(f.ExtractFrame(fr));
  for (const TDataFrameEx& x : Line(1, 250)) {  // past a growth step
    f.AddFrame(x);
    ASSERT_TRUE(f.ExtractFrame(fr));
    EXPECT_EQ(fr, x);
  }
  EXPECT_FALSE(f.FramesAvailable());
}

TEST(FrameFilterSimple, LineEndCorrection) {
  struct Case {
    int frames;       // one line, nothing extracted before the line end
    size_t released;  // frames that come out
  };
  for (const Case c : {Case{4, 4}, Case{5, 2}, Case{30, 27}}) {
    TFrameFilterSimple f(Kind(dkPennavox));
    std::vector<TDataFrameEx> frames;
    for (const TDataFrameEx& x : Line(1, c.frames)) f.AddFrame(x);
    f.OnEndOfLine();
    f.OnEndOfLine();  // a line is corrected once
    EXPECT_EQ(Drain(f).size(), c.released) << c.frames;
  }
  // The last frame's line differs from the three before: nothing dropped.
  TFrameFilterSimple f(Kind(dkPennavox));
  for (const TDataFrameEx& x : Line(1, 6)) f.AddFrame(x);
  f.AddFrame(Line(2, 1)[0]);
  f.OnEndOfLine();
  EXPECT_EQ(Drain(f).size(), 7u);
}

// Frames already handed out stay handed out, and frames that come after the
// correction are not lost behind the read position.
TEST(FrameFilterSimple, CorrectionAfterHandOutLosesNothingLater) {
  TFrameFilterSimple f(Kind(dkPennavox));
  for (const TDataFrameEx& x : Line(1, 10)) f.AddFrame(x);
  EXPECT_EQ(Drain(f).size(), 10u);
  f.OnEndOfLine();
  const std::vector<TDataFrameEx> next = Line(2, 3, 2000);
  for (const TDataFrameEx& x : next) f.AddFrame(x);
  EXPECT_EQ(Drain(f), next);
}

TEST(FrameFilterTransparent, NeverDrops) {
  std::unique_ptr<TFrameFilterBase> f = CreateFrameFilter(Kind(dkVireoGlyphV1), kOptionTransparentFrameFilter);
  std::vector<TDataFrameEx> in = Line(1, 10, 3000, 100);  // turn-on corner and beyond the x range
  for (const TDataFrameEx& x : Line(2, 10, 5000)) in.push_back(x);
  for (const TDataFrameEx& x : in) f->AddFrame(x);
  EXPECT_EQ(Flush(*f), in);
}

TEST(FrameFilterHID, ReleasesTwentyBehindAndCorrectsTheLineEnd) {
  TFrameFilterHID f(Kind(dkVireoGlyphV1));
  const std::vector<TDataFrameEx> line = Line(1, 30);
  for (int i = 0; i < 30; ++i) {
    f.AddFrame(line[i]);
    EXPECT_EQ(f.FramesAvailable(), i + 1 >= 20) << i;
    if (i + 1 == 20) {
      TDataFrameEx fr{};
      ASSERT_TRUE(f.ExtractFrame(fr));
      EXPECT_EQ(fr, line[0]);
      EXPECT_FALSE(f.ExtractFrame(fr));
    }
  }
  std::vector<TDataFrameEx> out = Drain(f);
  EXPECT_EQ(out.size(), 10u);  // 2..11 of the 30 so far
  for (const TDataFrameEx& x : Flush(f)) out.push_back(x);
  ASSERT_EQ(out.size() + 1, 27u);
  EXPECT_EQ(out.back(), line[26]);
}

TEST(FrameFilterHID, NewLineEndsThePreviousOne) {
  TFrameFilterHID f(Kind(dkVireoGlyphV1));
  const std::vector<TDataFrameEx> a = Line(1, 10), b = Line(2, 10, 1500);
  for (const TDataFrameEx& x : a) f.AddFrame(x);
  for (const TDataFrameEx& x : b) f.AddFrame(x);
  const std::vector<TDataFrameEx> out = Flush(f);
  ASSERT_EQ(out.size(), 14u);  // 7 of each line
  EXPECT_EQ(out[6], a[6]);
  EXPECT_EQ(out[7], b[0]);
  EXPECT_EQ(out[13], b[6]);
}

TEST(FrameFilterHID, TurnOnNoiseInTheCornerIsDropped) {
  TFrameFilterHID f(Kind(dkVireoGlyphV1));
  const std::vector<TDataFrameEx> noise = Line(1, 25, 2530, 520);  // x >= 2530, y <= 520
  for (const TDataFrameEx& x : noise) f.AddFrame(x);
  EXPECT_FALSE(f.FramesAvailable());  // nothing released while the check holds
  const std::vector<TDataFrameEx> real = Line(2, 8, 100, 700);
  for (const TDataFrameEx& x : real) f.AddFrame(x);
  const std::vector<TDataFrameEx> out = Flush(f);
  ASSERT_EQ(out.size(), 5u);
  EXPECT_EQ(out[0], real[0]);

  // Once unlocked, a later line in the corner is kept.
  TFrameFilterHID g(Kind(dkVireoGlyphV1));
  for (const TDataFrameEx& x : Line(1, 8, 100, 700)) g.AddFrame(x);
  for (const TDataFrameEx& x : Line(2, 8, 2600, 100)) g.AddFrame(x);
  EXPECT_EQ(Flush(g).size(), 10u);
}

// The delay of 20 frames holds the end of the capture back; the flush releases it.
TEST(FrameFilterHID, LastShortStrokeIsKept) {
  TFrameFilterHID f(Kind(dkVireoGlyphV1));
  for (const TDataFrameEx& x : Line(1, 30)) f.AddFrame(x);
  const std::vector<TDataFrameEx> dot = Line(2, 2, 1800);
  for (const TDataFrameEx& x : dot) f.AddFrame(x);
  const std::vector<TDataFrameEx> out = Flush(f);
  ASSERT_EQ(out.size(), 29u);
  EXPECT_EQ(out[27], dot[0]);
  EXPECT_EQ(out[28], dot[1]);
}

TEST(FrameFilterHID, CornerEdgesAndRange) {
  struct Case {
    uint32_t x, y;
    size_t kept;  // of an 8-frame first line at (x + i, y)
  };
  const Case cases[] = {
      {2530, 520, 0},  // inside the corner
      {2529, 520, 5},  // the first frame lies outside: unlocked
      {2530, 521, 5},
      {3086, 10, 0},    // last frame at 3093, the range's top, still in the corner
      {3090, 700, 4},   // frames from 3094 on are out of range: 4 enter, no correction below 5
  };
  for (const Case& c : cases) {
    TFrameFilterHID f(Kind(dkVireoGlyphV1));
    for (const TDataFrameEx& x : Line(1, 8, c.x, c.y)) f.AddFrame(x);
    EXPECT_EQ(Flush(f).size(), c.kept) << c.x << "," << c.y;
  }
  TFrameFilterHID f(Kind(dkVireoGlyphV1));
  EXPECT_EQ(f.GetMaxX(), 3093u);
  EXPECT_EQ(f.GetMaxY(), 820u);
  EXPECT_TRUE(f.Filter_MinMaxX({0, 0, 0, 0, 0, 0}));
  EXPECT_FALSE(f.Filter_MinMaxX({0xFFFFFFFFu, 0, 0, 0, 0, 0}));
  EXPECT_FALSE(f.Filter_MinMaxY({0, 821, 0, 0, 0, 0}));
}

}  // namespace
}  // namespace pvpad
