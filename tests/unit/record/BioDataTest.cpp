/*
 * Tests TBioData's text record in both directions: GetAsString writes it, and Parse reads it back
 * from UTF-16 through the ANSI code page. The record is frames, each written as x, y, z, f, l and
 * t, then a p identity, a g stamp, an optional b and a d sensor box, then any unparsed tail. Other
 * tests check the reader's rules and errors, and how Fit maps input units to output pixels through
 * zoom and centring offsets. The rest cover RoundHalfEven, cloning and clearing, draw data, device
 * time and the export manager's block bookkeeping.
 */
#include <gtest/gtest.h>

#include <stdexcept>

#include "model/PadDimension.h"
#include "platform/Codepage.h"
#include "record/BioData.h"
#include "record/BioDataExport.h"

namespace pvpad {
namespace {

// The stamp {13, 7, 3, 14, 5, 9} is written as hour:minute:second, then day.month.year, giving
// "g14:5:9 3.7.13". "b" appears because Pad255 is true.
constexpr const char* kWorkedExample =
    "x1200y800z45f0l1t0x1210y805z60f1l1t7p12-34-56-78-90g14:5:9 3.7.13bd0-0-4040-3300-1-1";
// A default record has no frames, zero identity and stamp, no "b" and a zero box. It is still
// written in full.
constexpr const char* kEmptyRecord = "p0-0-0-0-0g0:0:0 0.0.0d0-0-0-0-0-0";

// Parse takes UTF-16, so the ASCII fixtures go through the same ANSI conversion that real input
// takes.
TBioData ParsedRecord(std::string_view text) {
  TBioData d;
  d.Parse(platform::AnsiToUtf16(text));
  return d;
}

TEST(BioDataText, WorkedExampleBothWays) {
  TBioData d;
  d.AddInputFrame({1200, 800, 45, 0, 1, 0});
  d.AddInputFrame({1210, 805, 60, 1, 1, 7});
  d.PID = {12, 34, 56, 78, 90};
  d.GMTStamp = {13, 7, 3, 14, 5, 9};
  d.Pad255 = true;
  d.SensorSize = {0, 0, 4040, 3300, 1, 1};
  EXPECT_EQ(d.GetAsString(), kWorkedExample);

  const TBioData p = ParsedRecord(kWorkedExample);
  ASSERT_EQ(p.InputFrames.size(), 2u);
  EXPECT_EQ(p.InputFrames[0], (TDataFrameEx{1200, 800, 45, 0, 1, 0}));
  EXPECT_EQ(p.InputFrames[1], (TDataFrameEx{1210, 805, 60, 1, 1, 7}));
  EXPECT_EQ(p.PID, (TPadId{12, 34, 56, 78, 90}));
  EXPECT_EQ(p.GMTStamp, (GMTStampType{13, 7, 3, 14, 5, 9}));
  EXPECT_TRUE(p.Pad255);
  EXPECT_TRUE(p.HasPadDimension());
  EXPECT_EQ(p.SensorSize, (TSensorSize{0, 0, 4040, 3300, 1, 1}));
  // ImageBounds spans the frames' minimum and maximum x and y: 1200..1210 and 800..805.
  EXPECT_EQ(p.ImageBounds, (TRect{1200, 800, 1210, 805}));
  EXPECT_EQ(p.UnparsedTail, "");
  EXPECT_EQ(p.GetAsString(), kWorkedExample);
}

TEST(BioDataText, EmptyRecord) {
  TBioData d;
  EXPECT_EQ(d.GetAsString(), kEmptyRecord);
  const TBioData p = ParsedRecord(kEmptyRecord);
  EXPECT_TRUE(p.InputFrames.empty());
  EXPECT_EQ(p.GetAsString(), kEmptyRecord);
  // With no frames the bounds keep their empty value instead of becoming a zero rectangle.
  EXPECT_EQ(p.ImageBounds, kEmptyImageBounds);
}

TEST(BioDataText, ReaderRules) {
  struct Case {
    const char* in;
    const char* out;  // GetAsString after Parse
    size_t frames;
  };
  const Case cases[] = {
      // TabletPC: the first of two or more points goes; no box gains the default one.
      {"x5y6z7f0l1t0x8y9z7f1l1t2p1-1-1-1-1g0:0:0 1.1.13", "x8y9z7f1l1t2p1-1-1-1-1g0:0:0 1.1.13d0-0-4040-3300-1-1", 1},
      // With one point the point stays.
      {"x5y6z7f0l1t0p1-1-1-1-1g0:0:0 1.1.13", "x5y6z7f0l1t0p1-1-1-1-1g0:0:0 1.1.13d0-0-4040-3300-1-1", 1},
      // Other kinds keep every point.
      {"x5y6z7f0l1t0x8y9z7f1l1t2p2-2-2-2-2g0:0:0 1.1.13d0-0-1-1-1-1",
       "x5y6z7f0l1t0x8y9z7f1l1t2p2-2-2-2-2g0:0:0 1.1.13d0-0-1-1-1-1", 2},
      // A tail after the box is kept and written back.
      {"p0-0-0-0-0g0:0:0 0.0.0d0-0-0-0-0-0e17", "p0-0-0-0-0g0:0:0 0.0.0d0-0-0-0-0-0e17", 0},
      // A value above 2147483647 reads as 0; the writer prints unsigned values.
      {"x2147483648y4294967295z-1f0l0t0p0-0-0-0-0g0:0:0 0.0.0d0-0-0-0-0-0",
       "x0y0z4294967295f0l0t0p0-0-0-0-0g0:0:0 0.0.0d0-0-0-0-0-0", 1},
      // Blanks around values are trimmed, identity and stamp keep their low bytes.
      {"x 3 y4z5f6l7t8p300-1-2-3-4g25:61:0 31.12.99", "x3y4z5f6l7t8p44-1-2-3-4g25:61:0 31.12.99d0-0-4040-3300-1-1",
       1},
      // 16-bit box values.
      {"p0-0-0-0-0g0:0:0 0.0.0d0-0-70000-3300-1-1", "p0-0-0-0-0g0:0:0 0.0.0d0-0-4464-3300-1-1", 0},
      // A tail that begins with a digit reads as part of VertDPI.
      {"p0-0-0-0-0g0:0:0 0.0.0d0-0-1-1-1-17x", "p0-0-0-0-0g0:0:0 0.0.0d0-0-1-1-1-17x", 0},
  };
  // Parse builds one output frame for each input frame, so both counts must match the case.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.in);
    const TBioData p = ParsedRecord(c.in);
    EXPECT_EQ(p.InputFrames.size(), c.frames);
    EXPECT_EQ(p.OutputFrames.size(), c.frames);
    EXPECT_EQ(p.GetAsString(), c.out);
  }
  // p1 selects dkTabletPC, which drops the first point and reports no pad dimension even though
  // the writer adds the default box.
  const TBioData tablet = ParsedRecord(cases[0].in);
  EXPECT_EQ(tablet.InputDeviceType, dkTabletPC);
  EXPECT_FALSE(tablet.HasPadDimension());
  EXPECT_EQ(tablet.InputFrames[0].x, 8u);
  // The surviving frame alone gives the bounds, while the single-point record below keeps
  // kEmptyImageBounds.
  EXPECT_EQ(tablet.ImageBounds, (TRect{8, 9, 8, 9}));
  const TBioData single = ParsedRecord(cases[1].in);
  EXPECT_EQ(single.ImageBounds, kEmptyImageBounds);
  const struct {
    const char* text;
    TDeviceKind kind;
  } kinds[] = {{"p2-2-2-2-2g0:0:0 0.0.0", dkInterlink}, {"p3-3-3-3-3g0:0:0 0.0.0", dkWintab},
               {"p4-4-4-4-4g0:0:0 0.0.0", dkTopaz}, {"p5-5-5-5-5g0:0:0 0.0.0", dkVireoGlyphV3}};
  // The type is preset to dkVireoGlyphV3, so the p2 to p4 cases show that Parse replaces it from
  // the identity's first number.
  for (const auto& k : kinds) {
    TBioData d;
    d.InputDeviceType = dkVireoGlyphV3;
    d.Parse(platform::AnsiToUtf16(k.text));
    EXPECT_EQ(d.InputDeviceType, k.kind) << k.text;
  }
}

// "Incorrect data" is thrown for input that is empty or does not start with x or p. Error 1 is
// thrown for a frame section that is cut short or followed by anything but p. Error 2 is thrown
// for a broken identity, stamp or box section.
TEST(BioDataText, Errors) {
  const std::pair<const char*, const char*> cases[] = {
      {"", "Incorrect data passed to TBioData.Parse"},
      {"y5", "Incorrect data passed to TBioData.Parse"},
      {"x1y2z3f4l5t6q", "Internal error 1 in TBioData.Parse"},
      {"x1y2z3f4l5t6y", "Internal error 1 in TBioData.Parse"},
      {"x1y2z3f4l5t6x", "Internal error 1 in TBioData.Parse"},
      {"x1y2z3f4l5t6", "Internal error 1 in TBioData.Parse"},
      {"x1y2", "Internal error 1 in TBioData.Parse"},
      {"p1-2-3-4-5x", "Internal error 2 in TBioData.Parse"},
      {"p", "Internal error 2 in TBioData.Parse"},
      {"pd0-0-70000-3300-1-1", "Internal error 2 in TBioData.Parse"},
  };
  // Each record starts with one frame and a non-zero PID, so the final check can show that a
  // failed Parse leaves every field as it was.
  for (auto [text, message] : cases) {
    TBioData d;
    d.AddInputFrame({1, 2, 3, 4, 5, 6});
    d.PID = {9, 9, 9, 9, 9};
    const std::string before = d.GetAsString();
    try {
      d.Parse(platform::AnsiToUtf16(text));
      ADD_FAILURE() << "no error for " << text;
    } catch (const std::runtime_error& e) {
      EXPECT_STREQ(e.what(), message) << text;
    }
    // The reader builds apart: a failed read leaves the record as it was.
    EXPECT_EQ(d.GetAsString(), before) << text;
  }
}

// The code page turns U+00E9 into byte E9 and U+20AC into byte 80; the tail stores those bytes as
// they are.
TEST(BioDataText, NonAsciiTextGoesThroughTheCodePage) {
  TBioData d;
  d.Parse(u"p0-0-0-0-0g0:0:0 0.0.0d0-0-0-0-0-0\u00e9\u20ac");
  EXPECT_EQ(d.UnparsedTail, "\xE9\x80");
}

// The Fit and the five frames added before Parse test whether Parse replaces the old frames and
// recomputes the transform from the new box.
TEST(BioDataText, ParseRebuildsTheOutputFrames) {
  TBioData d;
  d.SensorSize = {0, 0, 99, 99, 1, 1};
  d.Fit({0, 0, 99, 99}, 0);
  for (uint32_t i = 0; i < 5; ++i) d.AddInputFrame({i, i, 1, i, 1, i});
  d.Parse(platform::AnsiToUtf16("x10y20z1f0l1t0x30y40z1f1l1t5p0-0-0-0-0g0:0:0 0.0.0d0-0-199-199-1-1"));
  ASSERT_EQ(d.OutputFrames.size(), 2u);
  // The new box (200 units into 100 pixels) drives the output.
  EXPECT_DOUBLE_EQ(d.OutputFrames[0].x, 5.0);
  EXPECT_DOUBLE_EQ(d.OutputFrames[1].y, 20.0);
  d.Parse(platform::AnsiToUtf16(kEmptyRecord));
  EXPECT_TRUE(d.OutputFrames.empty());
}

// The zoom is the rect's pixels over the box's extent plus one, taking whichever axis is tighter.
// The spare pixels on the other axis are centred, and the rect's origin is added to the offset.
TEST(BioDataTransform, Examples) {
  struct Case {
    TRect rect;
    TSensorSize box;
    double zoomX, zoomY;
    int32_t offX, offY;
  };
  // In the first case, 400 - 4041 x 100/3301 = 277.58 spare pixels, centred as an offset of 139.
  // In the third case, 1000 units at 1000 and 500 dpi are 1 by 2 inches, so y zooms twice x and
  // gets 20 + (1000 - 200)/2.
  const Case cases[] = {
      // Height limits: centred horizontally.
      {{0, 0, 399, 99}, {0, 0, 4040, 3300, 1, 1}, 100.0 / 3301, 100.0 / 3301, 139, 0},
      // Width limits: centred vertically.
      {{0, 0, 99, 399}, {0, 0, 4040, 3300, 1, 1}, 100.0 / 4041, 100.0 / 4041, 0, 159},
      // Unequal resolutions keep the physical aspect.
      {{10, 20, 109, 1019}, {0, 0, 999, 999, 1000, 500}, 100.0 / 1000, 200.0 / 1000, 10, 20 + 400},
      // A resolution of 0: everything at 0, 0.
      {{0, 0, 399, 99}, {0, 0, 4040, 3300, 0, 1}, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    TBioData d;
    d.SensorSize = c.box;
    d.AddInputFrame({4040, 3300, 1, 0, 1, 0});
    d.Fit(c.rect, 0);
    EXPECT_DOUBLE_EQ(d.TransformZoomX, c.zoomX);
    EXPECT_DOUBLE_EQ(d.TransformZoomY, c.zoomY);
    EXPECT_EQ(d._TransformOffsetX(), c.offX);
    EXPECT_EQ(d._TransformOffsetY(), c.offY);
    ASSERT_EQ(d.OutputFrames.size(), 1u);
    EXPECT_DOUBLE_EQ(d.OutputFrames[0].x, 4040 * c.zoomX + c.offX);
  }
}

// Exact halves go to the even neighbour and other values to the nearest integer; -0.4 gives 0.
TEST(BioDataTransform, RoundHalfEven) {
  const std::pair<double, int64_t> cases[] = {
      {2.5, 2}, {3.5, 4}, {-2.5, -2}, {-3.5, -4}, {0.5, 0}, {2.4999, 2}, {2.5001, 3}, {277.58, 278}, {-0.4, 0},
  };
  for (auto [v, r] : cases) EXPECT_EQ(RoundHalfEven(v), r) << v;
}

TEST(BioDataTransform, FitBorder) {
  struct Case {
    TRect rect;
    int32_t border;
    TRect result;
  };
  // The border shrinks each side only when the width exceeds twice the border. Width 21 with
  // border 10 leaves the single column 10..10.
  const Case cases[] = {
      {{0, 0, 14, 99}, 10, {0, 0, 14, 99}},  // 15 wide: the border is ignored
      {{0, 0, 20, 99}, 10, {10, 10, 10, 89}},
      {{0, 0, 19, 99}, 10, {0, 0, 19, 99}},  // 2 x border = width
      {{5, 5, 104, 104}, 0, {5, 5, 104, 104}},
  };
  for (const Case& c : cases) {
    TBioData d;
    d.Fit(c.rect, c.border);
    EXPECT_EQ(d.OutputRect, c.result);
  }
}

// SetInputDevice with dkWintab installs the default 4040 x 3300 box at 1 dpi, which the rect then
// fits with offset 139.
TEST(BioData, AppendsClearAndClone) {
  TBioData d;
  d.SetInputDevice(dkWintab, 1);
  EXPECT_EQ(d.SensorSize, (TSensorSize{0, 0, 4040, 3300, 1, 1}));
  d.Fit({0, 0, 399, 99}, 0);
  TOutputBioDataItem out;
  TDataFrame old{};
  old.x = -5;
  old.y = 300;
  old.z = 200;
  old.FrameNumber = 7;
  old.LineNumber = 2;
  old.timeCode = 99;
  // The old frame's signed x of -5 is stored in the unsigned frame as 0xFFFFFFFB. The output and
  // the recalculated bounds still read it as -5.
  d.AddInputOldFrame(old, &out);
  ASSERT_EQ(d.InputFrames.size(), 1u);
  EXPECT_EQ(d.InputFrames[0], (TDataFrameEx{0xFFFFFFFBu, 300, 200, 7, 2, 99}));
  EXPECT_DOUBLE_EQ(out.x, -5 * d.TransformZoomX + 139);
  EXPECT_EQ(out.TimeCode, 99u);
  EXPECT_EQ(d.OutputFrames[0], out);
  d.AddInputFrame({4040, 3300, 1, 8, 2, 100});
  d.RecalcImageBounds();
  EXPECT_EQ(d.ImageBounds, (TRect{-5, 300, 4040, 3300}));
  d.PID = {1, 2, 3, 4, 5};
  d.Pad255 = true;
  d.UnparsedTail = "tail";

  // The clone copies the input side and rebuilds one output frame per input. It does not take
  // OutputRect or UnparsedTail.
  std::unique_ptr<TBioData> c = d.CloneInput();
  EXPECT_EQ(c->InputFrames, d.InputFrames);
  EXPECT_EQ(c->PID, d.PID);
  EXPECT_TRUE(c->Pad255);
  EXPECT_EQ(c->SensorSize, d.SensorSize);
  EXPECT_EQ(c->OutputRect, TRect{});
  EXPECT_EQ(c->UnparsedTail, "");
  EXPECT_EQ(c->OutputFrames.size(), c->InputFrames.size());

  const double zoom = d.TransformZoomX;
  // Clear resets frames, device, Pad255, bounds and PID, but keeps the transform and the unparsed
  // tail.
  d.Clear();
  EXPECT_TRUE(d.InputFrames.empty());
  EXPECT_TRUE(d.OutputFrames.empty());
  EXPECT_EQ(d.InputDeviceType, dkNoDevice);
  EXPECT_FALSE(d.Pad255);
  EXPECT_EQ(d.ImageBounds, TRect{});
  EXPECT_EQ(d.PID, TPadId{});
  EXPECT_EQ(d.TransformZoomX, zoom);  // kept
  EXPECT_EQ(d.UnparsedTail, "tail");  // kept
}

TEST(BioData, DrawDataAndDeviceTime) {
  TBioData d;
  d.SensorSize = {0, 0, 9, 9, 1, 1};
  // The box is 10 units wide and the rect 5 pixels, so the zoom is 0.5. Half-even rounding turns
  // 2.5, 1.5, 3.5 and 4.5 into 2, 2, 4 and 4.
  d.Fit({0, 0, 4, 4}, 0);  // zoom 0.5
  d.AddInputFrame({5, 3, 1, 0, 1, 0});  // 2.5, 1.5
  d.AddInputFrame({7, 9, 1, 1, 2, 0});  // 3.5, 4.5
  EXPECT_EQ(d.GetDrawData(), "x2y2l1x4y4l2p");
  EXPECT_EQ(TBioData().GetDrawData(), "p");
  d.GMTStamp = {13, 7, 3, 14, 5, 9};
  TSystemTime t;
  t.wDayOfWeek = 5;
  t.wMilliseconds = 7;
  // The two-digit year 13 becomes 2013. Day of week and milliseconds are overwritten with 0
  // whatever the caller passed.
  d.GetDeviceTime(t);
  EXPECT_EQ(t.wYear, 2013);
  EXPECT_EQ(t.wMonth, 7);
  EXPECT_EQ(t.wDay, 3);
  EXPECT_EQ(t.wHour, 14);
  EXPECT_EQ(t.wMinute, 5);
  EXPECT_EQ(t.wSecond, 9);
  EXPECT_EQ(t.wDayOfWeek, 0);
  EXPECT_EQ(t.wMilliseconds, 0);
}

// TakeBioDataString returns the text and empties the record, so a second call yields the default
// record.
TEST(BioData, TakeStringConsumes) {
  TBioData d;
  d.AddInputFrame({1, 2, 3, 4, 5, 6});
  EXPECT_EQ(TakeBioDataString(d), "x1y2z3f4l5t6p0-0-0-0-0g0:0:0 0.0.0d0-0-0-0-0-0");
  EXPECT_EQ(TakeBioDataString(d), kEmptyRecord);
}

// Sizes of zero or below give null, and a new block reads as zero. FreeMemory ignores null,
// foreign pointers and blocks already freed, so LiveBlocks counts each block once.
TEST(BioDataExportManager, Blocks) {
  TBioDataExportManager m;
  EXPECT_EQ(m.AllocateMemory(0), nullptr);
  EXPECT_EQ(m.AllocateMemory(-4), nullptr);
  void* a = m.AllocateMemory(24);
  void* b = m.AllocateMemory(48);
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(static_cast<unsigned char*>(a)[23], 0);
  EXPECT_EQ(m.LiveBlocks(), 2);
  m.FreeMemory(a);
  m.FreeMemory(a);  // freed once
  int never = 0;
  m.FreeMemory(&never);
  m.FreeMemory(nullptr);
  EXPECT_EQ(m.LiveBlocks(), 1);
  m.FreeAll();
  EXPECT_EQ(m.LiveBlocks(), 0);
  m.FreeMemory(b);  // freed by FreeAll already
  EXPECT_EQ(m.LiveBlocks(), 0);
}

}  // namespace
}  // namespace pvpad
