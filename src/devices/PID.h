#pragma once
// The pad identity's text forms and its log line.
#include <atomic>
#include <string>
#include <string_view>

#include "devices/DeviceTypes.h"

namespace pvpad {

// Prepends "0" up to three characters, then turns blanks in the first three places into "0".
std::string ZeroPad3(std::string_view text);
// Each byte as three decimal digits, 15 characters.
std::string PIDToDecimalStr(const PIDType& pid);
// Each byte as two upper-case hexadecimal digits, 10 characters.
std::string PIDToHexStr(const PIDType& pid);
inline bool SamePID(const PIDType& a, const PIDType& b) { return a == b; }
inline bool PIDIsEmpty(const PIDType& pid) { return pid == PIDType{}; }
inline void ClearPID(PIDType& pid) { pid = PIDType{}; }

// "<text>: PID = (1, 2, 3, 4, 5)"; no ": " when the text is empty.
std::string PIDLogText(std::string_view text, const PIDType& pid);
// Writes that line on a log branch ("" is the default file).
void LogPID(std::string_view branch, std::string_view text, const PIDType& pid);
// The same line on the default file; used by the serial identification parser.
void LogPIDText(std::string_view text, const PIDType& pid);

// The identity reset: no identity, no changes counted.
void ResetPID(PIDType& pid, std::atomic<int32_t>& changeCount);

}  // namespace pvpad
