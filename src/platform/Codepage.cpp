/*
 * Converts between Windows-1252, UTF-8 and UTF-16, and folds case, all without calling the OS or
 * the locale. Bytes 0x80-0x9F go through the kHigh1252 table, and every other byte equals its code
 * point. Each public conversion decodes one code point at a time and hands it to an encoder;
 * characters that Windows-1252 cannot hold become '?'. The case functions work on fixed code
 * ranges, not on tables.
 */
#include "platform/Codepage.h"

#include <cstdint>

namespace pvpad::platform {
namespace {

// 0x80-0x9F of Windows-1252; the five bytes the code page leaves undefined
// (0x81, 0x8D, 0x8F, 0x90, 0x9D) map to the C1 control of the same value, as
// MultiByteToWideChar does.
constexpr char16_t kHigh1252[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,  // 80-87
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,  // 88-8F
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 90-97
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,  // 98-9F
};

constexpr char16_t kReplacement = 0xFFFD;

char16_t AnsiByteToWide(uint8_t b) {
  // Bytes 0x00-0x7F and 0xA0-0xFF have the same value as their Unicode code point.
  if (b >= 0x80 && b <= 0x9F) return kHigh1252[b - 0x80];
  return b;
}

// -1 when the code page has no byte for the character.
int WideToAnsiByte(char16_t c) {
  // The reverse mapping scans all 32 table entries, so the five C1 controls in the table also map
  // back to their own bytes.
  if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) return c;
  for (int i = 0; i < 32; ++i)
    if (kHigh1252[i] == c) return 0x80 + i;
  return -1;
}

void AppendUtf8(std::string& out, char32_t cp) {
  // Each branch covers one length of the UTF-8 encoding. For example, U+20AC falls in the
  // three-byte branch and gives E2 82 AC.
  if (cp < 0x80) {
    out += char(cp);
  } else if (cp < 0x800) {
    out += char(0xC0 | (cp >> 6));
    out += char(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += char(0xE0 | (cp >> 12));
    out += char(0x80 | ((cp >> 6) & 0x3F));
    out += char(0x80 | (cp & 0x3F));
  } else {
    out += char(0xF0 | (cp >> 18));
    out += char(0x80 | ((cp >> 12) & 0x3F));
    out += char(0x80 | ((cp >> 6) & 0x3F));
    out += char(0x80 | (cp & 0x3F));
  }
}

// Decodes one code point at `i` (advanced past it); malformed, overlong and
// surrogate sequences give U+FFFD and consume one byte.
char32_t NextUtf8(std::string_view s, size_t& i) {
  uint8_t b0 = uint8_t(s[i]);
  if (b0 < 0x80) {
    ++i;
    return b0;
  }
  int len = 0;
  char32_t cp = 0, min = 0;
  if ((b0 & 0xE0) == 0xC0) {
    len = 2, cp = b0 & 0x1F, min = 0x80;
  } else if ((b0 & 0xF0) == 0xE0) {
    len = 3, cp = b0 & 0x0F, min = 0x800;
  } else if ((b0 & 0xF8) == 0xF0) {
    len = 4, cp = b0 & 0x07, min = 0x10000;
  } else {
    ++i;
    return kReplacement;
  }
  // A lead byte whose sequence would run past the end is treated as malformed.
  if (i + len > s.size()) {
    ++i;
    return kReplacement;
  }
  for (int k = 1; k < len; ++k) {
    uint8_t b = uint8_t(s[i + k]);
    // Every continuation byte must have the form 10xxxxxx. On a failure only the lead byte is
    // consumed, so the next call re-examines the following bytes.
    if ((b & 0xC0) != 0x80) {
      ++i;
      return kReplacement;
    }
    cp = (cp << 6) | (b & 0x3F);
  }
  // C0 80 decodes to 0, which is below the two-byte minimum of 0x80, so it is rejected as
  // overlong.
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
    ++i;
    return kReplacement;
  }
  i += len;
  return cp;
}

// Decodes one code point of UTF-16; a lone surrogate gives U+FFFD.
char32_t NextUtf16(std::u16string_view s, size_t& i) {
  char16_t c = s[i++];
  if (c >= 0xD800 && c <= 0xDBFF) {
    if (i < s.size() && s[i] >= 0xDC00 && s[i] <= 0xDFFF) {
      // For example, D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
      char32_t cp = 0x10000 + ((char32_t(c) - 0xD800) << 10) + (char32_t(s[i]) - 0xDC00);
      ++i;
      return cp;
    }
    // A high surrogate not followed by a low one consumes only itself, so the next unit is decoded
    // normally.
    return kReplacement;
  }
  if (c >= 0xDC00 && c <= 0xDFFF) return kReplacement;
  return c;
}

void AppendUtf16(std::u16string& out, char32_t cp) {
  if (cp < 0x10000) {
    out += char16_t(cp);
  } else {
    // This is the reverse of NextUtf16: 0x1F600 splits back into D83D DE00.
    cp -= 0x10000;
    out += char16_t(0xD800 + (cp >> 10));
    out += char16_t(0xDC00 + (cp & 0x3FF));
  }
}

}  // namespace

std::u16string AnsiToUtf16(std::string_view ansi) {
  std::u16string out;
  // Each byte becomes exactly one UTF-16 unit, so the reservation is exact.
  out.reserve(ansi.size());
  for (char c : ansi) out += AnsiByteToWide(uint8_t(c));
  return out;
}

std::string Utf16ToAnsi(std::u16string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    char32_t cp = NextUtf16(text, i);
    // Code points above U+FFFF, and U+FFFD from malformed input, have no byte and become '?'.
    int b = cp < 0x10000 ? WideToAnsiByte(char16_t(cp)) : -1;
    out += b < 0 ? '?' : char(b);
  }
  return out;
}

std::string AnsiToUtf8(std::string_view ansi) {
  std::string out;
  out.reserve(ansi.size());
  for (char c : ansi) AppendUtf8(out, AnsiByteToWide(uint8_t(c)));
  return out;
}

std::string Utf8ToAnsi(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size());
  for (size_t i = 0; i < utf8.size();) {
    char32_t cp = NextUtf8(utf8, i);
    int b = cp < 0x10000 ? WideToAnsiByte(char16_t(cp)) : -1;
    out += b < 0 ? '?' : char(b);
  }
  return out;
}

std::string Utf16ToUtf8(std::u16string_view text) {
  std::string out;
  // The reservation is only a lower bound, because a unit can need up to three UTF-8 bytes.
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) AppendUtf8(out, NextUtf16(text, i));
  return out;
}

std::u16string Utf8ToUtf16(std::string_view utf8) {
  std::u16string out;
  out.reserve(utf8.size());
  for (size_t i = 0; i < utf8.size();) AppendUtf16(out, NextUtf8(utf8, i));
  return out;
}

char AnsiLowerChar(char c) {
  uint8_t b = uint8_t(c);
  if (b >= 'A' && b <= 'Z') return char(b + 0x20);
  // Each capital sits 0x20 below its small letter. 0xD7 is skipped because it is the
  // multiplication sign, not a letter.
  if (b >= 0xC0 && b <= 0xDE && b != 0xD7) return char(b + 0x20);  // À-Þ but ×
  switch (b) {
    case 0x8A: return char(0x9A);  // Š
    case 0x8C: return char(0x9C);  // Œ
    case 0x8E: return char(0x9E);  // Ž
    // The mapping 0x9F to 0xFF is one-way: AnsiUpperChar leaves 0xFF unchanged.
    case 0x9F: return char(0xFF);  // Ÿ
    default: return c;
  }
}

char AnsiUpperChar(char c) {
  uint8_t b = uint8_t(c);
  if (b >= 'a' && b <= 'z') return char(b - 0x20);
  // à-þ but ÷; ß and ÿ have no upper case in the code page's own sense and stay.
  if (b >= 0xE0 && b <= 0xFE && b != 0xF7) return char(b - 0x20);
  switch (b) {
    case 0x9A: return char(0x8A);
    case 0x9C: return char(0x8C);
    case 0x9E: return char(0x8E);
    default: return c;
  }
}

std::string AnsiLowerCase(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = AnsiLowerChar(c);
  return out;
}

std::string AnsiUpperCase(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = AnsiUpperChar(c);
  return out;
}

int AnsiCompareText(std::string_view a, std::string_view b) {
  // Bytes are compared up to the shorter length. When one string is a prefix of the other, the
  // shorter one sorts first.
  size_t n = a.size() < b.size() ? a.size() : b.size();
  for (size_t i = 0; i < n; ++i) {
    uint8_t x = uint8_t(AnsiLowerChar(a[i])), y = uint8_t(AnsiLowerChar(b[i]));
    if (x != y) return x < y ? -1 : 1;
  }
  if (a.size() == b.size()) return 0;
  return a.size() < b.size() ? -1 : 1;
}

bool AnsiSameText(std::string_view a, std::string_view b) {
  // The size test comes first, so strings of different lengths are never scanned.
  return a.size() == b.size() && AnsiCompareText(a, b) == 0;
}

char16_t WideLowerChar(char16_t c) {
  if (c < 0x80) return (c >= 'A' && c <= 'Z') ? char16_t(c + 0x20) : c;
  if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return char16_t(c + 0x20);
  if (c >= 0x100 && c <= 0x17F) {
    // Latin Extended-A: upper/lower pairs, even-odd except in 0x139-0x148 and
    // 0x179-0x17E, where they are odd-even.
    if (c == 0x130) return u'i';
    // This mapping leaves the Latin Extended-A block and lands in the code page's own range.
    if (c == 0x178) return 0xFF;
    // In these ranges the odd code is the capital, for example 0x139 becomes 0x13A.
    if ((c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E)) return (c & 1) ? char16_t(c + 1) : c;
    // These characters have no partner in the pairing rule and stay unchanged.
    if (c == 0x131 || c == 0x138 || c == 0x149 || c == 0x17F) return c;
    // In the rest of the block the even code is the capital, for example 0x100 becomes 0x101.
    return (c & 1) ? c : char16_t(c + 1);
  }
  // The capitals here are 0x20 below their small letters. 0x3A2 is skipped because it has no
  // capital letter.
  if (c >= 0x391 && c <= 0x3AB && c != 0x3A2) return char16_t(c + 0x20);  // Greek
  if (c >= 0x410 && c <= 0x42F) return char16_t(c + 0x20);                // Cyrillic
  // The capitals 0x400-0x40F pair with 0x450-0x45F, for example 0x401 becomes 0x451.
  if (c >= 0x400 && c <= 0x40F) return char16_t(c + 0x50);
  return c;
}

std::u16string WideLowerCase(std::u16string_view s) {
  std::u16string out(s);
  for (char16_t& c : out) c = WideLowerChar(c);
  return out;
}

bool WideSameText(std::u16string_view a, std::u16string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (WideLowerChar(a[i]) != WideLowerChar(b[i])) return false;
  return true;
}

}  // namespace pvpad::platform
