#pragma once
// The one UTF-8 / UTF-16 / UTF-32 conversion of the side libraries. Malformed
// input (bad or missing continuation bytes, overlong forms, surrogates in
// UTF-8, lone surrogates in UTF-16, values above U+10FFFF) becomes U+FFFD, one
// for each maximal bad subpart, so nothing is dropped silently and nothing
// reads past the input.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace pvpad::sidelib {

namespace utf_detail {

inline void AppendUtf8(std::string& out, uint32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

inline void AppendUtf16(std::u16string& out, uint32_t cp) {
  if (cp >= 0x10000) {
    cp -= 0x10000;
    out += static_cast<char16_t>(0xD800 + (cp >> 10));
    out += static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
  } else {
    out += static_cast<char16_t>(cp);
  }
}

inline bool IsScalar(uint32_t cp) { return cp < 0xD800 || (cp > 0xDFFF && cp <= 0x10FFFF); }

}  // namespace utf_detail

inline constexpr uint32_t kReplacementCharacter = 0xFFFD;

// Decodes the code point at `i` and moves `i` past it (past the bad subpart
// for malformed input, which gives U+FFFD).
inline uint32_t NextCodePoint(std::string_view utf8, size_t& i) {
  const auto byte = [&](size_t k) { return static_cast<unsigned char>(utf8[k]); };
  const unsigned char c = byte(i++);
  if (c < 0x80) return c;
  size_t length;
  uint32_t cp;
  unsigned char low = 0x80, high = 0xBF;  // the second byte's range
  if (c >= 0xC2 && c <= 0xDF) {
    length = 2, cp = c & 0x1F;
  } else if (c >= 0xE0 && c <= 0xEF) {
    length = 3, cp = c & 0x0F;
    if (c == 0xE0) low = 0xA0;   // no overlong form
    if (c == 0xED) high = 0x9F;  // no surrogate
  } else if (c >= 0xF0 && c <= 0xF4) {
    length = 4, cp = c & 0x07;
    if (c == 0xF0) low = 0x90;
    if (c == 0xF4) high = 0x8F;  // at most U+10FFFF
  } else {
    return kReplacementCharacter;
  }
  for (size_t k = 1; k < length; ++k) {
    if (i >= utf8.size()) return kReplacementCharacter;
    const unsigned char b = byte(i);
    if (b < (k == 1 ? low : 0x80) || b > (k == 1 ? high : 0xBF)) return kReplacementCharacter;
    cp = (cp << 6) | (b & 0x3F);
    ++i;
  }
  return cp;
}

inline std::u16string Utf8ToUtf16(std::string_view utf8) {
  std::u16string out;
  out.reserve(utf8.size());
  for (size_t i = 0; i < utf8.size();) utf_detail::AppendUtf16(out, NextCodePoint(utf8, i));
  return out;
}

inline std::string Utf16ToUtf8(std::u16string_view utf16) {
  std::string out;
  out.reserve(utf16.size());
  for (size_t i = 0; i < utf16.size(); ++i) {
    uint32_t cp = utf16[i];
    if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < utf16.size() && utf16[i + 1] >= 0xDC00 && utf16[i + 1] <= 0xDFFF) {
      cp = 0x10000 + ((cp - 0xD800) << 10) + (utf16[++i] - 0xDC00);
    } else if (cp >= 0xD800 && cp <= 0xDFFF) {
      cp = kReplacementCharacter;
    }
    utf_detail::AppendUtf8(out, cp);
  }
  return out;
}

// Strict form for text that must round-trip (dialog configurations, names):
// nothing when the text holds an unpaired surrogate.
inline std::optional<std::string> Utf16ToUtf8Strict(std::u16string_view utf16) {
  for (size_t i = 0; i < utf16.size(); ++i) {
    const char16_t c = utf16[i];
    if (c >= 0xD800 && c <= 0xDBFF) {
      if (i + 1 >= utf16.size() || utf16[i + 1] < 0xDC00 || utf16[i + 1] > 0xDFFF) return std::nullopt;
      ++i;
    } else if (c >= 0xDC00 && c <= 0xDFFF) {
      return std::nullopt;
    }
  }
  return Utf16ToUtf8(utf16);
}

// UTF-32 text of the C library (wchar_t on Linux, as hidapi hands it out); a
// null pointer gives the empty text.
inline std::string WideToUtf8(const wchar_t* text) {
  std::string out;
  if (text == nullptr) return out;
  for (; *text != 0; ++text) {
    const auto cp = static_cast<uint32_t>(*text);
    utf_detail::AppendUtf8(out, utf_detail::IsScalar(cp) ? cp : kReplacementCharacter);
  }
  return out;
}

}  // namespace pvpad::sidelib
