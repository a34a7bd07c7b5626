// Command 220's bytes and its answer, against the pads' literal layouts.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "devices/hid/DialogScript.h"

namespace pvpad {
namespace {

using Bytes = std::vector<uint8_t>;

// Each case pins the whole byte string for one script and meta id. For SetButtonGrayed only the
// id's low byte appears, at offsets 7 and 14: 0x07 for 0x12345607 and 0xFF for -1, with every
// other byte the same. SetGuiElement ends with all four id bytes, low first (07 56 34 12).
TEST(DialogScriptTest, BuiltinScriptsAreTheLiteralBytes) {
  struct Case {
    TBuiltinScript script;
    int32_t metaId;
    Bytes expected;
  };
  const Case cases[] = {
      {TBuiltinScript::SetButtonGrayed, 0x12345607,
       {0x02, 0x20, 0x00, 0x00, 0x03, 0x11, 0x00, 0x07, 0x00, 0x08, 0x00, 0x03, 0x11, 0x00, 0x07, 0x00, 0x0F,
        0x00, 0x02, 0x02, 0x00, 0x00, 0x00, 0x00, 0x02, 0x80, 0x02, 0x00, 0x00, 0x02, 0xE0, 0x01, 0x00, 0x00}},
      {TBuiltinScript::SetButtonGrayed, -1,
       {0x02, 0x20, 0x00, 0x00, 0x03, 0x11, 0x00, 0xFF, 0x00, 0x08, 0x00, 0x03, 0x11, 0x00, 0xFF, 0x00, 0x0F,
        0x00, 0x02, 0x02, 0x00, 0x00, 0x00, 0x00, 0x02, 0x80, 0x02, 0x00, 0x00, 0x02, 0xE0, 0x01, 0x00, 0x00}},
      {TBuiltinScript::SetGuiElement, 0x12345607, {0x02, 0x07, 0x02, 0x03, 0x02, 0x07, 0x56, 0x34, 0x12}},
      {TBuiltinScript::Clear, 0, {0x02, 0x04, 0x02, 0x00, 0x00, 0x00}},
  };
  // Streaming the meta id names the failing case, since two cases share a script.
  for (const Case& c : cases) EXPECT_EQ(BuiltinScriptBytes(c.script, c.metaId), c.expected) << c.metaId;
}

TEST(DialogScriptTest, CommandsCarrySubCommandMetaIdAndData) {
  THIDInReport cmd;
  // The 0xAA fill shows that FillDialogCommand zeroes what it does not write. Byte 11 and byte 64
  // must come back 0.
  cmd.Bytes.fill(0xAA);  // a stale command is cleared
  const Bytes data = {0x78, 0x56, 0x34, 0x12};
  FillDialogCommand(cmd, dscReadVariable, 0x11223344, data.data(), data.size());
  const Bytes head(cmd.Bytes.begin(), cmd.Bytes.begin() + 12);
  // Byte 1 is the command (220) and byte 2 the sub-command. Bytes 3 to 6 hold the meta id low byte
  // first (0x11223344 becomes 44 33 22 11), and the data follows as given from byte 7.
  EXPECT_EQ(head, (Bytes{0, 220, 2, 0x44, 0x33, 0x22, 0x11, 0x78, 0x56, 0x34, 0x12, 0}));
  EXPECT_EQ(cmd.Bytes[64], 0);
}

TEST(DialogScriptTest, LoadByNameSendsAtMostNineteenCharacters) {
  struct Case {
    bool fromBuffer;
    std::string name;
    std::string sent;
  };
  const Case cases[] = {
      {false, "form.vgs", "form.vgs"},
      {false, "abcdefghijklmnopqrs", "abcdefghijklmnopqrs"},   // 19
      {false, "abcdefghijklmnopqrst", "abcdefghijklmnopqrs"},  // 20 cut (the operation refuses it first)
      {true, "ignored.vgs", ""},
  };
  for (const Case& c : cases) {
    THIDInReport cmd;
    FillDialogLoadCommand(cmd, 0x01020304, c.fromBuffer, c.name);
    EXPECT_EQ(cmd.Bytes[1], 220);
    EXPECT_EQ(cmd.Bytes[2], 0);
    // Meta id 0x01020304 written low byte first.
    EXPECT_EQ(Bytes(cmd.Bytes.begin() + 3, cmd.Bytes.begin() + 7), (Bytes{4, 3, 2, 1}));
    EXPECT_EQ(cmd.Bytes[7], c.fromBuffer ? 1 : 0);
    // Building the string from a char pointer reads up to the first zero, so this also checks that
    // the name ends within the report.
    const std::string sent(reinterpret_cast<const char*>(cmd.Bytes.data() + 8));
    EXPECT_EQ(sent, c.sent) << c.name;
  }
}

TEST(DialogScriptTest, AnswersParseIntoTheFiveFields) {
  struct Case {
    const char* what;
    // The answer is copied in from byte 1; byte 0 keeps its default.
    Bytes answer;  // from byte 1
    std::optional<TDialogAnswer> expected;
  };
  const Case cases[] = {
      {"a variable",
       {220, 0, 0x78, 0x56, 0x34, 0x12, 0x0D, 0x0C, 0x0B, 0x0A, 2, 0x44, 0x33, 0x22, 0x11},
       TDialogAnswer{0x5678, 0x12345678, 0x0A0B0C0D, 2, 0x11223344}},
      {"a negative event", {220, 0, 0xFE, 0xFF}, TDialogAnswer{-2, 0xFFFE, 0, 0, 0}},
      {"event 7", {220, 0, 7, 0}, TDialogAnswer{7, 7, 0, 0, 0}},
      {"a failure", {220, 1, 7, 0}, std::nullopt},
      {"another command", {221, 0, 7, 0}, std::nullopt},
  };
  for (const Case& c : cases) {
    THIDInReport r;
    std::copy(c.answer.begin(), c.answer.end(), r.Bytes.begin() + 1);
    const auto got = ParseDialogAnswer(r);
    // ASSERT stops the case before the fields of an empty optional are read.
    ASSERT_EQ(got.has_value(), c.expected.has_value()) << c.what;
    if (!got) continue;
    EXPECT_EQ(got->LastEvent, c.expected->LastEvent) << c.what;
    EXPECT_EQ(got->MetaId, c.expected->MetaId) << c.what;
    EXPECT_EQ(got->VariableId, c.expected->VariableId) << c.what;
    EXPECT_EQ(got->DataType, c.expected->DataType) << c.what;
    EXPECT_EQ(got->Data, c.expected->Data) << c.what;
  }
}

// Type 0 keeps the low byte, type 1 the low 16 bits and type 2 all 32 bits as signed, so
// 0xFFFFFFFF gives -1. Type 3 has no value.
TEST(DialogScriptTest, ValuesByDataType) {
  EXPECT_EQ(DialogValueOfType(0, 0x12345678), 0x78);
  EXPECT_EQ(DialogValueOfType(1, 0x12345678), 0x5678);
  EXPECT_EQ(DialogValueOfType(2, 0x12345678), 0x12345678);
  EXPECT_EQ(DialogValueOfType(2, 0xFFFFFFFF), -1);
  EXPECT_EQ(DialogValueOfType(3, 0x12345678), std::nullopt);
}

}  // namespace
}  // namespace pvpad
