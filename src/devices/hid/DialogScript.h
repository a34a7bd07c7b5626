#pragma once
// Command 220 of the colour pads: their dialog-script engine. Multi-byte
// values little-endian.
//
// Command:  1 220 | 2 sub-command (0 load or script control, 1 last event,
//           2 read a variable) | 3-6 meta id (0xFFFFFFFF: a built-in script)
//           | 7.. the sub-command's data
//   load:   7 = 1 from the pad's buffer, else 7 = 0 and 8.. the file name
//           (at most 19 characters)             answer in 10000 ms
//   read:   7-10 variable id                    answer in 250 ms
// Answer:   1 220 | 2 0 success (else no answer) | 3-4 last event (signed
//           16-bit) | 3-6 meta id | 7-10 variable id | 11 data type (0 byte,
//           1 16-bit, 2 32-bit) | 12-15 value
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "devices/hid/HidTypes.h"

namespace pvpad {

constexpr uint8_t kDialogCommand = 220;
enum TDialogSubCommand : uint8_t { dscScript = 0, dscLastEvent = 1, dscReadVariable = 2 };
constexpr uint32_t kBuiltinScriptMetaId = 0xFFFFFFFFu;
constexpr std::size_t kDialogFileNameMax = 19;
constexpr std::size_t kDialogFileNameOffset = 8;
constexpr uint32_t kDialogLoadTimeoutMs = 10000;
constexpr uint32_t kDialogAnswerTimeoutMs = 250;
constexpr uint32_t kDialogModeQueryTimeoutMs = 6000;
// After the load's answer: the status every 50 ms until the script runs.
constexpr uint32_t kDialogScriptPollMs = 50;
constexpr uint32_t kDialogScriptWaitMs = 10000;

enum class TBuiltinScript { SetButtonGrayed, SetGuiElement, Clear };

// Bytes 7 on of a built-in script for metaId.
std::vector<uint8_t> BuiltinScriptBytes(TBuiltinScript script, int32_t metaId);

// A command 220 in `cmd` (cleared first): sub-command, meta id, data from byte 7.
void FillDialogCommand(THIDInReport& cmd, TDialogSubCommand sub, uint32_t metaId, const uint8_t* data,
                       std::size_t size);
// The load: from the buffer, or by name (cut to 19 characters).
void FillDialogLoadCommand(THIDInReport& cmd, int32_t baseMetaId, bool fromBuffer, const std::string& fileName);

// The fields of a successful answer.
struct TDialogAnswer {
  int32_t LastEvent = 0;
  int32_t MetaId = 0;
  int32_t VariableId = 0;
  uint8_t DataType = 0;
  uint32_t Data = 0;
};
// A success answer to command 220; none for another command or a failure.
std::optional<TDialogAnswer> ParseDialogAnswer(const THIDInReport& report);
// A variable's value by its data type; none for an unknown type.
std::optional<int32_t> DialogValueOfType(uint8_t dataType, uint32_t data);

}  // namespace pvpad
