// Text helpers, text wrapping and the serial pads' display characters.
#include <algorithm>
#include <cstring>

#include "base/Helpers.h"
#include "platform/Codepage.h"

namespace pvpad {
namespace {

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

std::string EscapeBytesForLog(std::string_view bytes) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(bytes.size());
  for (const char ch : bytes) {
    const auto b = static_cast<unsigned char>(ch);
    if (b == '\\') {
      out += "\\\\";
    } else if (b >= 0x20 && b < 0x7F) {
      out += ch;
    } else {
      out += "\\x";
      out += kHex[b >> 4];
      out += kHex[b & 0x0F];
    }
  }
  return out;
}

}  // namespace pvpad
