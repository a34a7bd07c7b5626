/*
 * Converts the five-byte pad identity to decimal, hexadecimal and log-line text and writes that
 * line to the file log. Also resets an identity together with its change counter.
 */
#include "model/PID.h"

#include <mutex>

#include "base/FileLog.h"

namespace pvpad {

std::string ZeroPad3(std::string_view text) {
  std::string s(text);
  // Text longer than three is returned untouched. Shorter text is left-padded, then blanks become
  // zeros: "7" gives "007" and " 12" gives "012".
  if (s.size() > 3) return s;
  while (s.size() < 3) s.insert(s.begin(), '0');
  for (size_t i = 0; i < 3; ++i)
    if (s[i] == ' ') s[i] = '0';
  return s;
}

std::string PIDToDecimalStr(const TPadId& pid) {
  std::string s;
  s.reserve(15);
  // Each byte is 0 to 255, so each gives exactly three digits: {1, 20, 255, 0, 9} gives
  // "001020255000009".
  for (uint8_t b : pid) s += ZeroPad3(std::to_string(b));
  return s;
}

std::string PIDToHexStr(const TPadId& pid) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string s;
  s.reserve(10);
  for (uint8_t b : pid) {
    // The high nibble comes first, so 0xA5 gives "A5".
    s += kHex[b >> 4];
    s += kHex[b & 15];
  }
  return s;
}

std::string PIDLogText(std::string_view text, const TPadId& pid) {
  std::string s(text);
  if (!s.empty()) s += ": ";
  s += "PID = (";
  for (size_t i = 0; i < pid.size(); ++i) {
    if (i) s += ", ";
    s += std::to_string(pid[i]);
  }
  s += ")";
  return s;
}

void LogPID(std::string_view branch, std::string_view text, const TPadId& pid) {
  TFileLogBase& log = GetFileLog();
  if (!log.Enabled()) return;
  // An empty branch name writes to the default log file.
  if (branch.empty())
    log.AddLine(std::string_view(PIDLogText(text, pid)));
  else
    log.AddBranchLine(branch, PIDLogText(text, pid));
}

void LogPIDText(std::string_view text, const TPadId& pid) { LogPID({}, text, pid); }

void ResetPID(TPadId& pid, std::atomic<int32_t>& changeCount) {
  ClearPID(pid);
  // The counter is stored atomically, so it can be reset while other threads read it.
  changeCount = 0;
}

}  // namespace pvpad
