#include <gtest/gtest.h>

#include <fstream>

#include "TestEnvironment.h"
#include "script/StrokeScript.h"

namespace pvpad::virt {
namespace {

// One malformed script, the 1-based line its error must name, and a substring the error message
// must contain.
struct BadCase {
  const char* Text;
  int Line;
  const char* Message;  // a part of the message
};

TEST(StrokeScript, BadLinesNameTheirLineAndFault) {
  // The cases cover several kinds of refusal. Range limits are checked per field: x above 10000,
  // negative y, pressure above 1000 and time above 600000 in normal units, and x above 65535 in
  // device units. Number forms other than plain decimal are refused: a fraction, hex, a leading
  // plus, and a value past 32 bits. The rest are wrong argument counts, an unknown button or
  // action, and pen-state repeats (the pen starts up). The last case checks that line counting
  // survives comments, blank and tab-led lines and a CRLF ending.
  const BadCase cases[] = {
      {"jump 1 2", 1, "unknown command \"jump\""},
      {"pen down\n\nmove 1 2 3", 3, "four numbers"},
      {"pen down\nmove 1 2 3 4 5", 2, "four numbers"},
      {"move 10001 0 0 0", 1, "x must be"},
      {"move 0 -1 0 0", 1, "y must be"},
      {"move 0 0 1001 0", 1, "pressure must be"},
      {"move 0 0 0 600001", 1, "time must be"},
      {"move 1.5 0 0 0", 1, "x must be"},
      {"move 0x10 0 0 0", 1, "x must be"},
      {"move 5 +5 0 0", 1, "y must be"},
      {"move 99999999999 0 0 0", 1, "x must be"},
      {"units device\nmove 65536 0 0 0", 2, "x must be"},
      {"units metric", 1, "units needs"},
      {"pen", 1, "pen needs"},
      {"pen sideways", 1, "pen needs"},
      {"pen down\npen down", 2, "already down"},
      {"pen up", 1, "already up"},
      {"button 8 press", 1, "button number"},
      {"button 1 hold", 1, "\"down\", \"up\" or \"press\""},
      {"button 1", 1, "button needs"},
      {"sleep", 1, "sleep needs"},
      {"sleep soon", 1, "sleep must be"},
      {"error now", 1, "takes no arguments"},
      {"unplug 3", 1, "takes no arguments"},
      {"hold 2", 1, "takes no arguments"},
      {"# fine\n  \n\tpen down # ok\nmove 1 1 1 1\r\nwobble", 5, "unknown command"},
  };
  for (const BadCase& c : cases) {
    SCOPED_TRACE(c.Text);
    StrokeScriptResult r = ParseStrokeScript(c.Text);
    // The error is only dereferenced after the parse is known to have failed.
    ASSERT_FALSE(r.Ok());
    EXPECT_EQ(r.Error->Line, c.Line);
    EXPECT_NE(r.Error->Message.find(c.Message), std::string::npos) << r.Error->Message;
    // rfind with position 0 is a prefix test: Text() must begin with "line N: ".
    EXPECT_EQ(r.Error->Text().rfind("line " + std::to_string(c.Line) + ": ", 0), 0u);
    // A failed parse keeps none of the events parsed before the bad line.
    EXPECT_TRUE(r.Script.Events.empty());
  }
}

TEST(StrokeScript, GoodLinesBecomeTimedEvents) {
  // Keywords are case-insensitive (PEN Down, HOLD), and trailing comments are allowed after
  // arguments.
  StrokeScriptResult r = ParseStrokeScript(
      "# a stroke\n"
      "PEN Down\n"
      "move 100 200 300 0   # first sample\n"
      "move 10000 0 1000 7\n"
      "pen up\n"
      "sleep 50\n"
      "button 1 press\n"
      "units device\n"
      "move 65535 3 9 10\n"
      "error\n"
      "button 0 down\n"
      "unplug\n"
      "HOLD\n");
  ASSERT_TRUE(r.Ok()) << r.Error->Text();
  const auto& e = r.Script.Events;
  // Thirteen lines give 12 events. The comment line and "units device" add none. "button 1 press"
  // adds two events, a pressed one and then a released one.
  ASSERT_EQ(e.size(), 12u);
  struct Expect {
    StrokeEventKind Kind;
    int Line;
    uint32_t Time;
  };
  const Expect expect[] = {
      {StrokeEventKind::PenDown, 2, 0}, {StrokeEventKind::Move, 3, 0},    {StrokeEventKind::Move, 4, 7},
      {StrokeEventKind::PenUp, 5, 7},   {StrokeEventKind::Sleep, 6, 7},   {StrokeEventKind::Button, 7, 57},
      {StrokeEventKind::Button, 7, 57}, {StrokeEventKind::Move, 9, 67},   {StrokeEventKind::Error, 10, 67},
      {StrokeEventKind::Button, 11, 67}, {StrokeEventKind::Unplug, 12, 67}, {StrokeEventKind::Hold, 13, 67},
  };
  for (size_t i = 0; i < e.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(e[i].Kind, expect[i].Kind);
    EXPECT_EQ(e[i].SourceLine, expect[i].Line);
    EXPECT_EQ(e[i].TimeMs, expect[i].Time);
  }
  EXPECT_EQ(e[1].X, 100);
  EXPECT_EQ(e[1].Y, 200);
  EXPECT_EQ(e[1].Pressure, 300);
  // Each move records whether the pen was down at that point.
  EXPECT_TRUE(e[1].PenIsDown);
  // Moves before "units device" are in normal units.
  EXPECT_FALSE(e[1].DeviceUnits);
  EXPECT_EQ(e[4].DurationMs, 50u);
  EXPECT_TRUE(e[5].Pressed);
  EXPECT_FALSE(e[6].Pressed);
  EXPECT_EQ(e[6].Button, 1);
  EXPECT_EQ(e[7].X, 65535);
  EXPECT_TRUE(e[7].DeviceUnits);
  EXPECT_FALSE(e[7].PenIsDown);  // the pen went up before
  EXPECT_TRUE(e[9].Pressed);
  // The script lasts 67 ms, the time of its last events.
  EXPECT_EQ(r.Script.DurationMs(), 67u);
}

TEST(StrokeScript, EmptyAndCommentOnlyScriptsAreEmpty) {
  // An empty string, bare newlines and indented comment lines all parse successfully to no events.
  for (const char* text : {"", "\n\n", "# nothing\n   # at all"}) {
    StrokeScriptResult r = ParseStrokeScript(text);
    EXPECT_TRUE(r.Ok());
    EXPECT_TRUE(r.Script.Events.empty());
  }
}

// The sample's event times never go backwards. Each of its moves has the pen down with positive
// pressure, and it has at least 3 strokes and 100 moves.
TEST(StrokeScript, SampleSignatureIsAFewStrokesInsideTheArea) {
  const StrokeScript& s = SampleSignature();
  int strokes = 0, moves = 0;
  uint32_t last = 0;
  for (const StrokeEvent& e : s.Events) {
    EXPECT_GE(e.TimeMs, last);
    last = e.TimeMs;
    if (e.Kind == StrokeEventKind::PenDown) ++strokes;
    if (e.Kind == StrokeEventKind::Move) {
      ++moves;
      EXPECT_TRUE(e.PenIsDown);
      EXPECT_GT(e.Pressure, 0);
    }
  }
  EXPECT_GE(strokes, 3);
  EXPECT_GE(moves, 100);
  // Parsing the sample's text gives as many events as the prebuilt sample holds.
  EXPECT_EQ(ParseStrokeScript(SampleSignatureText()).Script.Events.size(), s.Events.size());
}

TEST(StrokeScript, FilesLoadAndMissingFilesFail) {
  const std::string dir = test::MakeTempFolder("strokes");
  const std::string path = dir + "/s.txt";
  // The temporary ofstream is flushed and closed at the end of this statement, before the file is
  // loaded.
  std::ofstream(path) << "pen down\nmove 1 2 3 4\n";
  StrokeScriptResult r = LoadStrokeScriptFile(path);
  ASSERT_TRUE(r.Ok());
  EXPECT_EQ(r.Script.Events.size(), 2u);
  StrokeScriptResult missing = LoadStrokeScriptFile(dir + "/none.txt");
  ASSERT_FALSE(missing.Ok());
  EXPECT_EQ(missing.Error->Line, 0);
}

}  // namespace
}  // namespace pvpad::virt
