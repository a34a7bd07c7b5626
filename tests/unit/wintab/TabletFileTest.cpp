// The virtual tablet's file and the packets a play of its script gives.
#include <gtest/gtest.h>

#include <string>

#include "VirtualTablet.h"

namespace pvwintab {
namespace {

// The section is matched by name without regard to case ("[Tablet one]"). Values may be hex: 0x1C2
// gives YMax 450. The script path is joined to the given folder: "/data" + "strokes.txt" is
// "/data/strokes.txt".
TEST(VirtualTabletFile, ReadsTheFirstTabletSectionAndSkipsOthers) {
  const std::string text =
      "; pads and tablets in one file\n"
      "[hid first]\n"
      "kind = vireoGlyph V3\n"
      "[Tablet one]\n"
      "interface = Test Wintab\n"
      "device = Pen Pad 7\n"
      "x = 100 1100\n"
      "y = -50 0x1C2\n"
      "units = 1 2\n"
      "resolution = 1000 400\n"
      "pressure = 0 255\n"
      "rate = 133\n"
      "speed = 2\n"
      "present = 0\n"
      "script = strokes.txt\n"
      "[tablet two]\n"
      "device = never read\n";
  const TVirtualTabletConfig c = ParseVirtualTablet(text, "/data");
  EXPECT_EQ(c.Interface, "Test Wintab");
  EXPECT_EQ(c.Device, "Pen Pad 7");
  EXPECT_EQ(c.XMin, 100);
  EXPECT_EQ(c.XMax, 1100);
  EXPECT_EQ(c.YMin, -50);
  EXPECT_EQ(c.YMax, 450);
  EXPECT_EQ(c.UnitsX, 1u);
  EXPECT_EQ(c.UnitsY, 2u);
  EXPECT_EQ(c.ResolutionX, 1000u);
  EXPECT_EQ(c.ResolutionY, 400u);
  EXPECT_EQ(c.PressureMax, 255);
  EXPECT_EQ(c.Rate, 133u);
  EXPECT_EQ(c.Speed, 2u);
  EXPECT_FALSE(c.Present);
  EXPECT_EQ(c.Script, "/data/strokes.txt");
}

TEST(VirtualTabletFile, DefaultsMakeAPresentTabletThatIsNotTheMakersOwn) {
  const TVirtualTabletConfig c = ParseVirtualTablet("[tablet]\n", "/x");
  EXPECT_TRUE(c.Present);
  EXPECT_TRUE(c.Script.empty());
  EXPECT_GT(c.XMax, c.XMin);
  EXPECT_EQ(c.PressureMax, 1023);
  std::string lower = c.Interface;
  for (char& ch : lower) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
  EXPECT_EQ(lower.find("pennavox"), std::string::npos);
  const TTabletInfo info = VirtualTabletInfo(c);
  // The axis resolution is a 16.16 fixed-point value, so the whole resolution is shifted up 16
  // bits.
  EXPECT_EQ(info.X.axResolution, c.ResolutionX << 16);
  EXPECT_TRUE(info.HasPressure);
}

TEST(VirtualTabletFile, BadLinesNameTheirLine) {
  struct Case {
    const char* text;
    const char* error;
  } cases[] = {
      {"[tablet]\nx = 5\n", "line 2: needs two numbers"},
      {"[tablet]\nx = 5 5\n", "line 2: max must be above min"},
      {"[tablet]\n\ny = 1 z\n", "line 3: bad number"},
      {"[tablet]\nrate = -1\n", "line 2: bad number"},
      {"[tablet]\npresent = 2\n", "line 2: bad number"},
      {"[tablet]\npressure = 0 70000\n", "line 2: pressure lies within"},
      {"[tablet]\nunits = 1 2 3\n", "line 2: needs one number"},
      {"[tablet]\ncolour = red\n", "line 2: unknown key \"colour\""},
      {"[tablet]\njust text\n", "line 2: no \"=\""},
      {"[tablet\n", "line 1: no \"]\""},
      {"[tablet]\nx = 0 99999999999\n", "line 2: bad number"},
  };
  for (const Case& c : cases) {
    try {
      ParseVirtualTablet(c.text, "");
      ADD_FAILURE() << "accepted: " << c.text;
    } catch (const TWintabError& e) {
      EXPECT_NE(std::string(e.what()).find(c.error), std::string::npos) << e.what();
    }
  }
  // Pressure 0 0 means none.
  EXPECT_FALSE(HasPressureAxis(ParseVirtualTablet("[tablet]\npressure = 0 0\n", "")));
}

// A 1000 x 500 device with pressure 0..1023, so script points scale by 1000 / 10000 across and 500
// / 10000 down.
TVirtualTabletConfig SmallTablet(uint32_t rate) {
  TVirtualTabletConfig c;
  c.XMin = 0;
  c.XMax = 1000;
  c.YMin = 0;
  c.YMax = 500;
  c.PressureMin = 0;
  c.PressureMax = 1023;
  c.Rate = rate;
  return c;
}

// A parse error records a test failure, but the (partial) script is still returned.
pvpad::virt::StrokeScript Script(const char* text) {
  auto r = pvpad::virt::ParseStrokeScript(text);
  EXPECT_TRUE(r.Ok()) << (r.Error ? r.Error->Text() : "");
  return r.Script;
}

// Each move gives x, y, pressure and a delay in ms, so the moves fall at 0, 10, 25 and 30 ms.
// Script pressure 1000 maps to 1023 and 500 to 500 * 1023 / 1000 = 511 (truncated). Point 2000
// 2000 maps to (200, 100).
constexpr const char* kTick =
    "pen down\n"
    "move 0 0 1000 0\n"
    "move 5000 10000 500 10\n"
    "move 10000 5000 0 15\n"
    "pen up\n"
    "move 2000 2000 0 5\n";

struct Want {
  int32_t x, y;
  uint32_t pressure, buttons, time;
};

// Compares field by field; each failure names the sample's index.
void ExpectSamples(const std::vector<TRawSample>& got, const std::vector<Want>& want) {
  ASSERT_EQ(got.size(), want.size());
  for (std::size_t i = 0; i < want.size(); ++i) {
    EXPECT_EQ(got[i].X, want[i].x) << i;
    EXPECT_EQ(got[i].Y, want[i].y) << i;
    EXPECT_EQ(got[i].Pressure, want[i].pressure) << i;
    EXPECT_EQ(got[i].Buttons, want[i].buttons) << i;
    EXPECT_EQ(got[i].TimeMs, want[i].time) << i;
  }
}

TEST(VirtualTabletPlay, SamplesTheLatestPenStateAtThePacketRate) {
  // 100 a second: 0, 10, 20, 30 ms; the pen lifts at 25, a hover at 30.
  ExpectSamples(SampleScript(Script(kTick), SmallTablet(100)), {{0, 0, 1023, 1, 0},
                                                                {500, 500, 511, 1, 10},
                                                                {500, 500, 511, 1, 20},
                                                                {200, 100, 0, 0, 30}});
}

// At 200 a second the period is 5 ms, so 0..30 ms gives 7 samples. At 25 ms the move to x 10000
// (1000 on the device) and the pen-up fall together, so sample 5 shows that point with no buttons
// and no pressure.
TEST(VirtualTabletPlay, RatesOutsideOneToAThousandSampleAtTwoHundred) {
  for (uint32_t rate : {0u, 1001u}) {
    const auto got = SampleScript(Script(kTick), SmallTablet(rate));
    ASSERT_EQ(got.size(), 7u) << rate;  // 0, 5, .. 30 ms
    EXPECT_EQ(got[2].TimeMs, 10u);
    EXPECT_EQ(got[5].X, 1000);  // 25 ms: the last point, lifted
    EXPECT_EQ(got[5].Buttons, 0u);
    EXPECT_EQ(got[5].Pressure, 0u);
  }
  // A rate that does not divide 1000 truncates each time from the start.
  const auto third = SampleScript(Script("pen down\nmove 1 1 1 0\nmove 1 1 1 10\n"), SmallTablet(300));
  ASSERT_EQ(third.size(), 4u);
  EXPECT_EQ(third[1].TimeMs, 3u);
  EXPECT_EQ(third[2].TimeMs, 6u);
  EXPECT_EQ(third[3].TimeMs, 10u);
}

TEST(VirtualTabletPlay, DeviceUnitsClampAndNoPressureAxisGivesZero) {
  TVirtualTabletConfig c = SmallTablet(100);
  c.PressureMin = c.PressureMax = 0;
  // With device units, x 2000 is clamped to XMax 1000 and y 300 is kept. Pressure is 0 because the
  // pressure range 0..0 means no axis.
  const auto got = SampleScript(Script("units device\npen down\nmove 2000 300 700 0\n"), c);
  ExpectSamples(got, {{1000, 300, 0, 1, 0}});
}

TEST(VirtualTabletPlay, NothingBeforeTheFirstMoveAndNothingAfterAnUnplug) {
  // The sleep only shifts the clock: samples start at the first move, 100000 ms, and stop at the
  // unplug, 100020 ms, so the move at 100520 ms gives none.
  const auto got = SampleScript(Script("sleep 100000\npen down\nmove 0 0 100 0\nmove 0 0 100 20\nunplug\n"
                                       "move 10 10 10 500\n"),
                                SmallTablet(100));
  ASSERT_EQ(got.size(), 3u);
  EXPECT_EQ(got.front().TimeMs, 100000u);
  EXPECT_EQ(got.back().TimeMs, 100020u);
}

}  // namespace
}  // namespace pvwintab
