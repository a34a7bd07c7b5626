#pragma once
// The pad identity's text forms and its log line.
#include <atomic>
#include <string>
#include <string_view>

#include "model/DeviceTypes.h"

namespace pvpad {

// Prepends "0" up to three characters, then turns blanks in the first three places into "0".
std::string ZeroPad3(std::string_view text);
// Each byte as three decimal digits, 15 characters.
std::string PIDToDecimalStr(const TPadId& pid);
// Each byte as two upper-case hexadecimal digits, 10 characters.
std::string PIDToHexStr(const TPadId& pid);
inline bool SamePID(const TPadId& a, const TPadId& b) { return a == b; }
inline bool PIDIsEmpty(const TPadId& pid) { return pid == TPadId{}; }
inline void ClearPID(TPadId& pid) { pid = TPadId{}; }

// "<text>: PID = (1, 2, 3, 4, 5)"; no ": " when the text is empty.
std::string PIDLogText(std::string_view text, const TPadId& pid);
// Writes that line on a log branch ("" is the default file).
void LogPID(std::string_view branch, std::string_view text, const TPadId& pid);
// The same line on the default file; used by the serial identification parser.
void LogPIDText(std::string_view text, const TPadId& pid);

// The identity reset: no identity, no changes counted.
void ResetPID(TPadId& pid, std::atomic<int32_t>& changeCount);

}  // namespace pvpad
