// Number and text helpers, text wrapping and the serial pads' display characters.
#include <algorithm>
#include <cstring>

#include "base/Helpers.h"
#include "platform/Codepage.h"

namespace pvpad {
namespace {

template <class Char>
std::basic_string<Char> LocalizeSeparator(std::basic_string_view<Char> text) {
  std::basic_string<Char> result(text);
  std::replace(result.begin(), result.end(), Char(','), Char('.'));
  return result;
}

// Decimal with an optional sign, or hexadecimal after "$" or "0x" (up to 32
// bits, taken as the signed value of those bits); leading blanks allowed, as
// the original's integer reader did.
template <class Char>
int32_t ParseInt32(std::basic_string_view<Char> s) {
  size_t i = 0;
  while (i < s.size() && (s[i] == Char(' ') || s[i] == Char('\t'))) ++i;
  bool negative = false;
  if (i < s.size() && (s[i] == Char('-') || s[i] == Char('+'))) negative = s[i++] == Char('-');
  bool hex = false;
  if (i < s.size() && s[i] == Char('$')) {
    hex = true;
    ++i;
  } else if (i + 1 < s.size() && s[i] == Char('0') && (s[i + 1] == Char('x') || s[i + 1] == Char('X'))) {
    hex = true;
    i += 2;
  }
  if (i >= s.size()) return 0;
  uint64_t value = 0;
  for (; i < s.size(); ++i) {
    const Char c = s[i];
    unsigned digit;
    if (c >= Char('0') && c <= Char('9'))
      digit = unsigned(c - Char('0'));
    else if (hex && c >= Char('a') && c <= Char('f'))
      digit = unsigned(c - Char('a')) + 10;
    else if (hex && c >= Char('A') && c <= Char('F'))
      digit = unsigned(c - Char('A')) + 10;
    else
      return 0;
    value = value * (hex ? 16 : 10) + digit;
    if (value > 0xFFFFFFFFull) return 0;
  }
  if (hex) {
    const int64_t bits = int64_t(int32_t(uint32_t(value)));
    return int32_t(negative ? -bits : bits);
  }
  if (negative) return value <= 0x80000000ull ? int32_t(-int64_t(value)) : 0;
  return value <= 0x7FFFFFFFull ? int32_t(value) : 0;
}

template <class Char>
bool IsInteger(std::basic_string_view<Char> text) {
  if (text.empty()) return false;
  size_t start = text[0] == Char('-') ? 1 : 0;
  if (start == text.size()) return false;
  for (size_t i = start; i < text.size(); ++i)
    if (text[i] < Char('0') || text[i] > Char('9')) return false;
  return true;
}

// The wrapping rule shared by the character and the pixel form. `fits(n)`
// tells whether the first n characters of the rest fit on one line.
template <class Char, class Fits>
std::vector<std::basic_string<Char>> Wrap(std::basic_string_view<Char> text, std::basic_string_view<Char> separators,
                                          const Fits& fits) {
  auto isSeparator = [&](Char c) { return separators.find(c) != std::basic_string_view<Char>::npos; };
  std::vector<std::basic_string<Char>> lines;
  std::basic_string_view<Char> rest = text;
  for (;;) {
    while (!rest.empty() && isSeparator(rest.front())) rest.remove_prefix(1);
    if (rest.empty()) break;
    size_t lineLength = rest.size();
    if (!fits(rest, rest.size())) {
      // Index p (0-based) is a separator after a non-separator: a word ends at p.
      size_t wordEnd = 0;
      for (size_t p = 1; p < rest.size(); ++p) {
        if (!fits(rest, p + 1) && wordEnd != 0) break;
        if (isSeparator(rest[p]) && !isSeparator(rest[p - 1])) wordEnd = p;
      }
      if (wordEnd != 0) lineLength = wordEnd;
    }
    lines.emplace_back(rest.substr(0, lineLength));
    rest.remove_prefix(lineLength);
  }
  return lines;
}

// Windows-1252 character and the serial pads' display code, matched in this order.
struct OemPair {
  uint8_t ansi, pad;
};
constexpr OemPair kOemPairs[] = {
    {0xFC, 0x81},  // ü
    {0xDC, 0x9A},  // Ü
    {0xE4, 0x84},  // ä
    {0xC4, 0x8E},  // Ä
    {0xF6, 0x94},  // ö
    {0xD6, 0x99},  // Ö
    {0xEB, 0x94},  // ë (shares ö's code, so 0x94 reads back as ö)
    {0xCB, 0xD3},  // Ë
    {0xDF, 0x7F},  // ß
    {0x92, 0xEF},  // ’
    {0xF3, 0xA2},  // ó
};

}  // namespace

std::string AnsiLocalizeDecimalSeparator(std::string_view text) { return LocalizeSeparator(text); }
std::u16string LocalizeDecimalSeparator(std::u16string_view text) { return LocalizeSeparator(text); }

int32_t SafeAnsiStrToInt(std::string_view text) {
  const std::string s = AnsiLocalizeDecimalSeparator(text);
  return ParseInt32(std::string_view(s));
}

int32_t SafeStrToInt(std::u16string_view text) {
  const std::u16string s = LocalizeDecimalSeparator(text);
  return ParseInt32(std::u16string_view(s));
}

bool TextIsInteger(std::string_view text) { return IsInteger(text); }
bool TextIsInteger(std::u16string_view text) { return IsInteger(text); }

bool AnsiTextStartsWith(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && platform::AnsiSameText(text.substr(0, prefix.size()), prefix);
}

bool TextStartsWith(std::u16string_view text, std::u16string_view prefix) {
  return text.size() >= prefix.size() && platform::WideSameText(text.substr(0, prefix.size()), prefix);
}

bool FindAnsiSubstring(std::string_view data, std::string_view pattern) {
  return data.find(pattern) != std::string_view::npos;
}

std::string BytesToAnsiString(const void* data, size_t length) {
  if (data == nullptr || length == 0) return {};
  return std::string(static_cast<const char*>(data), length);
}

std::vector<uint8_t> AnsiStringToStream(std::string_view text) { return {text.begin(), text.end()}; }

std::string StreamToAnsiString(const std::vector<uint8_t>& stream) { return {stream.begin(), stream.end()}; }

std::vector<std::string> WrapTextByChars(std::string_view text, int maxChars, std::string_view separators) {
  return Wrap(text, separators,
              [maxChars](std::string_view, size_t n) { return maxChars >= 0 && n <= size_t(maxChars); });
}

std::vector<std::u16string> WrapTextByChars(std::u16string_view text, int maxChars,
                                            std::u16string_view separators) {
  return Wrap(text, separators,
              [maxChars](std::u16string_view, size_t n) { return maxChars >= 0 && n <= size_t(maxChars); });
}

std::vector<std::u16string> WrapTextByWidth(std::u16string_view text, const TextWidthFn& textWidth, int maxWidth,
                                            std::u16string_view separators) {
  if (!textWidth) return WrapTextByChars(text, int(text.size()), separators);
  return Wrap(text, separators,
              [&](std::u16string_view rest, size_t n) { return textWidth(rest.substr(0, n)) <= maxWidth; });
}

std::string ConvertAnsiOem(std::string_view text, bool toPad) {
  std::string result(text);
  for (char& c : result) {
    const uint8_t b = uint8_t(c);
    for (const OemPair& pair : kOemPairs) {
      if ((toPad ? pair.ansi : pair.pad) == b) {
        c = char(toPad ? pair.pad : pair.ansi);
        break;
      }
    }
  }
  return result;
}

}  // namespace pvpad
