#pragma once
// The line grammar shared by the INI readers and writers.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pvpad::platform::ini {

enum class LineKind { Blank, Comment, Section, Value, Other };

struct Line {
  LineKind kind = LineKind::Other;
  std::string_view name;   // section name or key, trimmed
  std::string_view value;  // value, trimmed
};

std::string_view Trim(std::string_view s);
Line ParseLine(std::string_view line);
// Splits on LF, dropping one CR before it; a UTF-8 byte-order mark at the
// start is skipped. `crlf` tells whether the first line ended in CR LF.
std::vector<std::string_view> SplitLines(std::string_view text, bool* crlf = nullptr);
// Decimal, "0x" hexadecimal and, with `allowDollar`, "$" hexadecimal, with an
// optional sign; nothing when the whole text is not such a 64-bit number.
std::optional<long long> ParseInteger(std::string_view text, bool allowDollar);
// A name or value that would change the file's structure when written.
bool SafeSectionName(std::string_view s);
bool SafeKey(std::string_view s);
bool SafeValue(std::string_view s);

}  // namespace pvpad::platform::ini
