/*
 * Parses INI text one line at a time: SplitLines cuts the file into lines, ParseLine sorts each
 * trimmed line into blank, comment, section header or key=value, and ParseInteger reads numeric
 * values. The Safe checks tell a writer whether a name or value would read back as something else.
 * Returned views point into the caller's text, which must outlive them.
 */
#include "platform/IniParse.h"

#include <cstdint>

namespace pvpad::platform::ini {

std::string_view Trim(std::string_view s) {
  size_t b = 0, e = s.size();
  while (b < e && (s[b] == ' ' || s[b] == '\t')) ++b;
  while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t')) --e;
  return s.substr(b, e - b);
}

Line ParseLine(std::string_view raw) {
  std::string_view t = Trim(raw);
  Line line;
  if (t.empty()) {
    line.kind = LineKind::Blank;
  } else if (t[0] == ';') {
    line.kind = LineKind::Comment;
  } else if (t[0] == '[') {
    // Without a closing bracket the name runs to the end of the line, so "[abc" names section
    // "abc"; any text after "]" is ignored.
    size_t close = t.find(']');
    line.kind = LineKind::Section;
    line.name = Trim(t.substr(1, close == std::string_view::npos ? std::string_view::npos : close - 1));
  } else if (size_t eq = t.find('='); eq != std::string_view::npos) {
    // The first '=' splits the line, so in "a=b=c" the key is "a" and the value "b=c"; a line with
    // no '=' stays Other.
    line.kind = LineKind::Value;
    line.name = Trim(t.substr(0, eq));
    line.value = Trim(t.substr(eq + 1));
  }
  return line;
}

std::vector<std::string_view> SplitLines(std::string_view text, bool* crlf) {
  if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
  std::vector<std::string_view> lines;
  bool first = true;
  if (crlf) *crlf = false;
  size_t start = 0;
  // A final LF opens no empty last line: for "a\nb\n" start reaches the size right after "b",
  // giving {"a","b"}.
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    bool hasLf = end != std::string_view::npos;
    if (!hasLf) end = text.size();
    std::string_view line = text.substr(start, end - start);
    bool cr = !line.empty() && line.back() == '\r';
    if (cr) line.remove_suffix(1);
    if (first && hasLf && crlf) *crlf = cr;
    first = false;
    lines.push_back(line);
    start = end + 1;
  }
  return lines;
}

std::optional<long long> ParseInteger(std::string_view text, bool allowDollar) {
  std::string_view t = Trim(text);
  bool negative = false;
  if (!t.empty() && (t[0] == '-' || t[0] == '+')) {
    negative = t[0] == '-';
    t.remove_prefix(1);
  }
  unsigned base = 10;
  // Needing more than two characters keeps a bare "0x" decimal, where the 'x' then fails as a
  // digit.
  if (t.size() > 2 && t[0] == '0' && (t[1] == 'x' || t[1] == 'X')) {
    base = 16;
    t.remove_prefix(2);
  } else if (allowDollar && t.size() > 1 && t[0] == '$') {
    base = 16;
    t.remove_prefix(1);
  }
  if (t.empty()) return std::nullopt;
  uint64_t v = 0;
  for (char c : t) {
    unsigned d;
    if (c >= '0' && c <= '9') d = unsigned(c - '0');
    else if (base == 16 && c >= 'a' && c <= 'f') d = unsigned(c - 'a' + 10);
    else if (base == 16 && c >= 'A' && c <= 'F') d = unsigned(c - 'A' + 10);
    else return std::nullopt;
    if (v > (UINT64_MAX - d) / base) return std::nullopt;
    v = v * base + d;
  }
  // Hexadecimal text may fill all 64 bits; decimal must fit the signed range.
  if (base == 10 && v > (negative ? uint64_t(INT64_MAX) + 1 : uint64_t(INT64_MAX))) return std::nullopt;
  long long r = static_cast<long long>(v);
  // Negating in unsigned arithmetic maps the lowest decimal value and negative hex onto two's
  // complement, e.g. "-0x1" gives -1.
  return negative ? static_cast<long long>(0 - v) : r;
}

namespace {
bool NoLineBreak(std::string_view s) { return s.find_first_of("\r\n") == std::string_view::npos; }
}  // namespace

bool SafeSectionName(std::string_view s) { return NoLineBreak(s) && s.find(']') == std::string_view::npos; }
bool SafeKey(std::string_view s) {
  std::string_view t = Trim(s);
  // Emptiness and the first character are tested on the trimmed key, since a leading '[' or ';'
  // would read back as a section or comment.
  return !t.empty() && NoLineBreak(s) && s.find('=') == std::string_view::npos && t[0] != '[' && t[0] != ';';
}
bool SafeValue(std::string_view s) { return NoLineBreak(s); }

}  // namespace pvpad::platform::ini
