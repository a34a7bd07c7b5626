#pragma once
// The colour pads' dialog-script engine: command 220 and the status byte
// UserScriptExecutionState. Answers carry 220 in byte 1 and 0 in byte 2 on
// success, 1 on failure.
//   220/0, meta id (bytes 3-6) 0xFFFFFFFF: a built-in script, answered
//   220/0, byte 7 = 1: loads the pad's buffer (what 54 copied; empty fails)
//   220/0, byte 7 = 0: loads the pad file named from byte 8 (missing fails)
//     a load sets the script state 0, and 1 once PVV_VALUE_SCRIPT_DELAY ms
//     have passed (-1: never)
//   220/1: bytes 3-4 the event PVV_VALUE_DIALOG_EVENT, once, then 0
//   220/2, bytes 3-6 meta id, 7-10 variable id: the record of that pair in
//     PVV_DATA_DIALOG_VARS (13 bytes each: meta id, variable id, type,
//     value), answered at bytes 3-6, 7-10, 11, 12-15; an unknown pair fails
// PVV_DATA_DIALOG_LOG keeps bytes 2-64 of every 220.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace padcom {

class TDialogScriptEngine {
 public:
  static constexpr uint8_t kCommand = 220;
  static constexpr std::size_t kVarRecordSize = 13;
  static constexpr std::size_t kLogRecordSize = 63;

  // The answer (65 bytes) to a command 220. `buffer` is what the copy
  // commands moved into the pad's buffer; `fileExists` tells a pad file.
  std::vector<uint8_t> OnCommand(const std::vector<uint8_t>& report, const std::vector<uint8_t>& buffer,
                                 const std::function<bool(const std::string&)>& fileExists, uint64_t nowMs);
  // The status byte: 1 once a loaded script runs, else 0.
  uint8_t ScriptState(uint64_t nowMs) const;

  bool SetValue(uint32_t key, int64_t value);
  bool SetData(uint32_t key, const std::vector<uint8_t>& data);
  bool GetData(uint32_t key, std::vector<uint8_t>& data) const;
  // The last script loaded (the buffer's bytes, or the file name).
  const std::vector<uint8_t>& LoadedScript() const { return m_loaded; }

 private:
  int64_t m_scriptDelayMs = 0;
  bool m_loadedAny = false;
  uint64_t m_loadedAtMs = 0;
  std::vector<uint8_t> m_loaded;
  int16_t m_event = 0;
  std::vector<uint8_t> m_vars;
  std::vector<uint8_t> m_log;
};

}  // namespace padcom
