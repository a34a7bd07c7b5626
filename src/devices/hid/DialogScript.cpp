/*
 * Builds and decodes the reports of the pads' dialog-script command. Built-in scripts are expanded
 * from byte templates with the meta id patched in. FillDialogCommand lays out sub-command, meta id
 * and payload in a zeroed report, and the load command wraps it with a source flag and a file
 * name. Answers are split into their fields, and a variable's raw 32-bit value is narrowed by its
 * data type.
 */
#include "devices/hid/DialogScript.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace pvpad {

namespace {

// The built-in scripts, bytes 7 on. kMetaLow stands for the low byte of the
// meta id, kMetaId for the meta id as a 32-bit value (four bytes).
constexpr int16_t kMetaLow = -1;
// Both markers lie outside 0..255, so no template byte can be mistaken for one.
constexpr int16_t kMetaId = -2;

// Bytes are held as int16_t so a row can carry the negative markers next to ordinary byte values.
struct TBuiltinScriptRow {
  TBuiltinScript Script;
  std::vector<int16_t> Bytes;
};

// The grayed button's frame: 640 x 480 on every model, the 480 x 272 ones too.
const std::array<TBuiltinScriptRow, 3>& BuiltinScriptRows() {
  static const std::array<TBuiltinScriptRow, 3> rows = {{
      {TBuiltinScript::SetButtonGrayed,
       {0x02, 0x20, 0x00, 0x00, 0x03, 0x11, 0x00, kMetaLow, 0x00, 0x08, 0x00, 0x03, 0x11, 0x00, kMetaLow,
        0x00, 0x0F, 0x00, 0x02, 0x02, 0x00, 0x00, 0x00, 0x00, 0x02, 0x80, 0x02, 0x00, 0x00, 0x02, 0xE0,
        0x01, 0x00, 0x00}},
      {TBuiltinScript::SetGuiElement, {0x02, 0x07, 0x02, 0x03, 0x02, kMetaId}},
      {TBuiltinScript::Clear, {0x02, 0x04, 0x02, 0x00, 0x00, 0x00}},
  }};
  return rows;
}

void PutDialogU32(uint8_t* at, uint32_t value) {
  for (int i = 0; i < 4; ++i) at[i] = static_cast<uint8_t>(value >> (8 * i));
}

uint32_t GetDialogU32(const uint8_t* at) {
  return uint32_t(at[0]) | uint32_t(at[1]) << 8 | uint32_t(at[2]) << 16 | uint32_t(at[3]) << 24;
}

}  // namespace

// Walks every row and expands each one whose script matches; a script with no row yields an empty
// vector. For metaId 0x1234 a kMetaLow gives the single byte 0x34 and a kMetaId gives 34 12 00 00,
// least significant first.
std::vector<uint8_t> BuiltinScriptBytes(TBuiltinScript script, int32_t metaId) {
  const uint32_t id = static_cast<uint32_t>(metaId);
  std::vector<uint8_t> out;
  for (const TBuiltinScriptRow& row : BuiltinScriptRows()) {
    if (row.Script != script) continue;
    for (int16_t b : row.Bytes) {
      if (b == kMetaLow) {
        out.push_back(static_cast<uint8_t>(id));
      } else if (b == kMetaId) {
        uint8_t four[4];
        PutDialogU32(four, id);
        out.insert(out.end(), four, four + 4);
      } else {
        out.push_back(static_cast<uint8_t>(b));
      }
    }
  }
  return out;
}

void FillDialogCommand(THIDInReport& cmd, TDialogSubCommand sub, uint32_t metaId, const uint8_t* data,
                       std::size_t size) {
  // Zeroing first means bytes past the copied data stay 0; null or empty data leaves the whole
  // payload zero, and data beyond room is cut off.
  cmd.Bytes.fill(0);
  cmd.Command() = kDialogCommand;
  cmd.CmdParam() = sub;
  PutDialogU32(cmd.Bytes.data() + 3, metaId);
  const std::size_t room = THIDInReport::kSize - THIDInReport::kPayloadOffset;
  if (data != nullptr && size > 0) std::memcpy(cmd.Payload(), data, std::min(size, room));
}

void FillDialogLoadCommand(THIDInReport& cmd, int32_t baseMetaId, bool fromBuffer, const std::string& fileName) {
  // Value-initialized, so the name needs no terminator: for "abc" the data is 00 'a' 'b' 'c' with
  // size 4, while a load from the buffer is just the byte 1.
  std::array<uint8_t, 1 + kDialogFileNameMax> data{};
  data[0] = fromBuffer ? 1 : 0;
  std::size_t size = 1;
  if (!fromBuffer) {
    const std::size_t n = std::min(fileName.size(), kDialogFileNameMax);
    std::memcpy(data.data() + 1, fileName.data(), n);
    size += n;
  }
  FillDialogCommand(cmd, dscScript, static_cast<uint32_t>(baseMetaId), data.data(), size);
}

std::optional<TDialogAnswer> ParseDialogAnswer(const THIDInReport& report) {
  if (report.Command() != kDialogCommand || report.CmdParam() != 0) return std::nullopt;
  const uint8_t* b = report.Bytes.data();
  TDialogAnswer a;
  // The low two bytes of the meta-id field, sign-extended: FE FF gives -2.
  a.LastEvent = static_cast<int16_t>(uint16_t(b[3] | b[4] << 8));
  a.MetaId = static_cast<int32_t>(GetDialogU32(b + 3));
  a.VariableId = static_cast<int32_t>(GetDialogU32(b + 7));
  a.DataType = b[11];
  a.Data = GetDialogU32(b + 12);
  return a;
}

std::optional<int32_t> DialogValueOfType(uint8_t dataType, uint32_t data) {
  switch (dataType) {
    case 0:
      // Type 0 keeps the low byte (0x1234 gives 0x34) and type 1 the low 16 bits, both
      // zero-extended; type 2 passes all 32 bits, so values above 0x7FFFFFFF come out negative.
      return static_cast<int32_t>(data & 0xFFu);
    case 1:
      return static_cast<int32_t>(data & 0xFFFFu);
    case 2:
      return static_cast<int32_t>(data);
    default:
      return std::nullopt;
  }
}

}  // namespace pvpad
