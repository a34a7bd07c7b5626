#pragma once
// The bytes of the log files and the file operations behind them. A log line
// is UTF-16LE without a byte-order mark; a log file is opened, appended to and
// closed for every line.
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/Time.h"

namespace pvpad {

// "dd-mmm-yyyy hh:mm:ss.zzz (TTTTTTTT): " with English month names, whatever the locale.
std::u16string FormatLogPrefix(const platform::LocalTime& time, uint32_t threadId);
// The code units little-endian, as they are (no byte-order mark).
std::string Utf16LeBytes(std::u16string_view text);

// Each is false when the file cannot be opened or written; none throws.
bool AppendToLogFile(const std::string& path, std::string_view bytes);
bool TruncateLogFile(const std::string& path);
bool WriteWholeLogFile(const std::string& path, std::string_view bytes);

}  // namespace pvpad
