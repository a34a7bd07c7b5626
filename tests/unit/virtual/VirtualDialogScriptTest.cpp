// The virtual colour pads' command 220: loads, the script state, events and
// variables, against the bytes the pads' engine speaks.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "DialogScriptEngine.h"
#include "PadComApi.h"

namespace padcom {
namespace {

using Bytes = std::vector<uint8_t>;

// Builds a 65-byte command 220 report. Byte 1 is the command, byte 2 the sub-command, bytes 3 to 6
// the meta value little-endian, and the data starts at byte 7.
Bytes Command220(uint8_t sub, uint32_t meta, const Bytes& data) {
  Bytes r(65, 0);
  r[1] = 220;
  r[2] = sub;
  for (int i = 0; i < 4; ++i) r[3 + i] = uint8_t(meta >> (8 * i));
  std::copy(data.begin(), data.end(), r.begin() + 7);
  return r;
}

// A load by name is sub-command 0 whose data is a 0 byte followed by the file name.
Bytes LoadByName(const std::string& name) {
  Bytes data(1, 0);
  data.insert(data.end(), name.begin(), name.end());
  return Command220(0, 0x12345607, data);
}

TEST(VirtualDialogScriptTest, LoadsAndTheScriptState) {
  struct Case {
    const char* what;
    int64_t delay;
    Bytes command;
    Bytes buffer;
    uint8_t answer;  // byte 2
    uint8_t stateAt0, stateAt300;
  };
  // Answer byte 2 is 0 for an accepted load and 1 for a refused one. With delay 300 and a load at
  // time 1000, state reads 0 at 1000 and 1 at 1300. Delay 0 with a non-empty buffer gives state 1
  // at once. An empty buffer, a missing file, delay -1 and the built-in all stay at 0.
  const Case cases[] = {
      {"a pad file", 300, LoadByName("form.vgs"), {}, 0, 0, 1},
      {"a missing file", 300, LoadByName("none.vgs"), {}, 1, 0, 0},
      {"the buffer", 0, Command220(0, 1, {1}), {9, 8, 7}, 0, 1, 1},
      {"an empty buffer", 0, Command220(0, 1, {1}), {}, 1, 0, 0},
      {"never runs", -1, LoadByName("form.vgs"), {}, 0, 0, 0},
      {"a built-in", 0, Command220(0, 0xFFFFFFFF, {2, 4, 2, 0, 0, 0}), {}, 0, 0, 0},
  };
  for (const Case& c : cases) {
    TDialogScriptEngine engine;
    ASSERT_TRUE(engine.SetValue(PVV_VALUE_SCRIPT_DELAY, c.delay));
    // The lambda tells the engine which file names exist; 1000 is the time of the command, in the
    // units of the delay.
    const Bytes a = engine.OnCommand(c.command, c.buffer, [](const std::string& n) { return n == "form.vgs"; }, 1000);
    ASSERT_EQ(a.size(), 65u);
    EXPECT_EQ(a[1], 220) << c.what;
    EXPECT_EQ(a[2], c.answer) << c.what;
    EXPECT_EQ(engine.ScriptState(1000), c.stateAt0) << c.what;
    EXPECT_EQ(engine.ScriptState(1300), c.stateAt300) << c.what;
  }
}

TEST(VirtualDialogScriptTest, AnEventIsAnsweredOnce) {
  TDialogScriptEngine engine;
  // The event 0x0107 comes back little-endian in answer bytes 3 and 4. It is then cleared, so the
  // second poll reads zeros.
  ASSERT_TRUE(engine.SetValue(PVV_VALUE_DIALOG_EVENT, 0x0107));
  const Bytes first = engine.OnCommand(Command220(1, 0, {}), {}, nullptr, 0);
  const Bytes second = engine.OnCommand(Command220(1, 0, {}), {}, nullptr, 0);
  EXPECT_EQ(Bytes(first.begin() + 1, first.begin() + 5), (Bytes{220, 0, 0x07, 0x01}));
  EXPECT_EQ(Bytes(second.begin() + 1, second.begin() + 5), (Bytes{220, 0, 0, 0}));
}

TEST(VirtualDialogScriptTest, VariablesByTheirPairAndTheLog) {
  TDialogScriptEngine engine;
  // Two 13-byte records, each beginning with the meta value 0x12345607 little-endian and a 4-byte
  // number (3, then 4).
  const Bytes vars = {0x07, 0x56, 0x34, 0x12, 3, 0, 0, 0, 1, 0x78, 0x56, 0x34, 0x12,
                      0x07, 0x56, 0x34, 0x12, 4, 0, 0, 0, 2, 1, 0, 0, 0};
  ASSERT_TRUE(engine.SetData(PVV_DATA_DIALOG_VARS, vars));
  // A query of sub-command 2 with meta and number 4 answers the whole matching record from byte 3
  // on.
  const Bytes known = engine.OnCommand(Command220(2, 0x12345607, {4, 0, 0, 0}), {}, nullptr, 0);
  EXPECT_EQ(Bytes(known.begin() + 1, known.begin() + 16),
            (Bytes{220, 0, 0x07, 0x56, 0x34, 0x12, 4, 0, 0, 0, 2, 1, 0, 0, 0}));
  const Bytes unknown = engine.OnCommand(Command220(2, 0x12345607, {5, 0, 0, 0}), {}, nullptr, 0);
  // No record has number 5, so answer byte 2 is 1.
  EXPECT_EQ(unknown[2], 1);
  Bytes log;
  ASSERT_TRUE(engine.GetData(PVV_DATA_DIALOG_LOG, log));
  // Each of the two queries adds one log record. The first begins with byte 2 followed by the meta
  // value and number asked for.
  ASSERT_EQ(log.size(), 2 * TDialogScriptEngine::kLogRecordSize);
  EXPECT_EQ(Bytes(log.begin(), log.begin() + 9), (Bytes{2, 0x07, 0x56, 0x34, 0x12, 4, 0, 0, 0}));
}

}  // namespace
}  // namespace padcom
