/*
 * Answers the dialog command (220), whose sub-command is byte 2. 0 loads a script, either the
 * built-in one, the buffer's bytes or a named file. 1 returns and clears the pending event, and 2
 * looks up a variable in the table set with SetData. Every command's bytes from 2 on are appended
 * to a log that GetData returns. ScriptState reports 1 once the configured delay has passed since
 * the last non-built-in load.
 */
#include "DialogScriptEngine.h"

#include <algorithm>
#include <cstring>

#include "PadComApi.h"

namespace padcom {

namespace {

constexpr std::size_t kDialogReportSize = 65;
constexpr uint32_t kBuiltinMetaId = 0xFFFFFFFFu;
constexpr std::size_t kDialogNameOffset = 8;
constexpr std::size_t kDialogNameMax = 19;
// The answer's fields.
constexpr std::size_t kAnswerMeta = 3, kAnswerVar = 7, kAnswerType = 11, kAnswerValue = 12;

// Bytes past the vector's end read as zero.
uint32_t DialogU32At(const std::vector<uint8_t>& b, std::size_t at) {
  uint32_t v = 0;
  for (std::size_t i = 0; i < 4; ++i) v |= uint32_t(at + i < b.size() ? b[at + i] : 0) << (8 * i);
  return v;
}

void PutDialogU32At(std::vector<uint8_t>& b, std::size_t at, uint32_t v) {
  for (std::size_t i = 0; i < 4; ++i) b[at + i] = uint8_t(v >> (8 * i));
}

}  // namespace

std::vector<uint8_t> TDialogScriptEngine::OnCommand(const std::vector<uint8_t>& report,
                                                    const std::vector<uint8_t>& buffer,
                                                    const std::function<bool(const std::string&)>& fileExists,
                                                    uint64_t nowMs) {
  // Padding to 65 bytes lets short reports read zeros in every field below.
  std::vector<uint8_t> r = report;
  r.resize(kDialogReportSize, 0);
  // Each command adds one fixed-size record to the log, even when it is refused.
  m_log.insert(m_log.end(), r.begin() + 2, r.begin() + 2 + kLogRecordSize);
  std::vector<uint8_t> answer(kDialogReportSize, 0);
  answer[1] = kCommand;
  bool ok = false;
  const uint32_t meta = DialogU32At(r, 3);
  switch (r[2]) {
    case 0:
      // A meta id of all ones selects the built-in script. It needs nothing to load and does not
      // start the ScriptState timer.
      if (meta == kBuiltinMetaId) {
        ok = true;
      } else if (r[7] == 1) {
        ok = !buffer.empty();
        if (ok) m_loaded = buffer;
      } else {
        // The file name is at most 19 bytes from byte 8, and only its name is kept as m_loaded.
        const char* name = reinterpret_cast<const char*>(r.data() + kDialogNameOffset);
        const std::string fileName(name, strnlen(name, kDialogNameMax));
        ok = !fileName.empty() && fileExists && fileExists(fileName);
        if (ok) m_loaded.assign(fileName.begin(), fileName.end());
      }
      if (ok && meta != kBuiltinMetaId) {
        m_loadedAny = true;
        m_loadedAtMs = nowMs;
      }
      break;
    case 1:
      ok = true;
      // The event goes out little-endian in bytes 3 and 4, e.g. -1 as FF FF, then is cleared.
      answer[3] = uint8_t(uint16_t(m_event));
      answer[4] = uint8_t(uint16_t(m_event) >> 8);
      m_event = 0;
      break;
    case 2: {
      const uint32_t var = DialogU32At(r, 7);
      // Scans records of meta, var, type byte and value at +9, and answers the first one matching
      // both ids; no match refuses.
      for (std::size_t at = 0; at + kVarRecordSize <= m_vars.size(); at += kVarRecordSize) {
        if (DialogU32At(m_vars, at) != meta || DialogU32At(m_vars, at + 4) != var) continue;
        PutDialogU32At(answer, kAnswerMeta, meta);
        PutDialogU32At(answer, kAnswerVar, var);
        answer[kAnswerType] = m_vars[at + 8];
        PutDialogU32At(answer, kAnswerValue, DialogU32At(m_vars, at + 9));
        ok = true;
        break;
      }
      break;
    }
    default:
      break;
  }
  answer[2] = ok ? 0 : 1;
  return answer;
}

uint8_t TDialogScriptEngine::ScriptState(uint64_t nowMs) const {
  if (!m_loadedAny || m_scriptDelayMs < 0) return 0;
  // E.g. delay 500 and load at 1000: now 1499 gives 0 and 1500 gives 1. A negative delay keeps it
  // 0.
  return nowMs - m_loadedAtMs >= uint64_t(m_scriptDelayMs) ? 1 : 0;
}

bool TDialogScriptEngine::SetValue(uint32_t key, int64_t value) {
  switch (key) {
    case PVV_VALUE_SCRIPT_DELAY:
      // Any negative value becomes -1, meaning never running, and larger delays are capped at
      // 600000 ms.
      m_scriptDelayMs = value < 0 ? -1 : std::min<int64_t>(value, 600000);
      return true;
    case PVV_VALUE_DIALOG_EVENT:
      // The event keeps only the value's low 16 bits.
      m_event = int16_t(value);
      return true;
    default:
      return false;
  }
}

bool TDialogScriptEngine::SetData(uint32_t key, const std::vector<uint8_t>& data) {
  if (key != PVV_DATA_DIALOG_VARS) return false;
  m_vars = data;
  return true;
}

bool TDialogScriptEngine::GetData(uint32_t key, std::vector<uint8_t>& data) const {
  switch (key) {
    case PVV_DATA_DIALOG_VARS: data = m_vars; return true;
    case PVV_DATA_DIALOG_LOG: data = m_log; return true;
    default: return false;
  }
}

}  // namespace padcom
