/*
 * Converts text between UTF-8 and UTF-16 in both directions. AppendUtf8 writes one code point as
 * one to four UTF-8 bytes, and the two surrogate tests classify UTF-16 units. Utf16ToUtf8 rejects
 * the whole text on a lone surrogate. Utf8ToUtf16 never fails and puts U+FFFD in place of each bad
 * lead byte.
 */
#pragma once
// UTF-8 <-> UTF-16 for the side libraries, which share no code with the
// driver. Header-only, like everything in this folder.
#include <optional>
#include <string>
#include <string_view>

namespace pvpad::sidelib {

namespace utf16_detail {

inline void AppendUtf8(std::string& out, char32_t cp) {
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
    // Only reached for cp >= 0x10000. For example, U+1F600 becomes F0 9F 98 80.
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

inline bool IsHighSurrogate(char16_t c) { return c >= 0xD800 && c <= 0xDBFF; }
inline bool IsLowSurrogate(char16_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

}  // namespace utf16_detail

// Nothing when the text holds an unpaired surrogate.
inline std::optional<std::string> Utf16ToUtf8(std::u16string_view text) {
  using namespace utf16_detail;
  std::string out;
  // Each UTF-16 unit yields at least one byte, so this reserve is a lower bound on the output
  // size.
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char16_t c = text[i];
    if (IsHighSurrogate(c)) {
      if (i + 1 >= text.size() || !IsLowSurrogate(text[i + 1])) return std::nullopt;
      // For example, D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
      AppendUtf8(out, 0x10000 + ((char32_t(c) - 0xD800) << 10) + (char32_t(text[i + 1]) - 0xDC00));
      ++i;
    } else if (IsLowSurrogate(c)) {
      return std::nullopt;
    } else {
      AppendUtf8(out, c);
    }
  }
  return out;
}

// A malformed, overlong or surrogate sequence becomes U+FFFD.
inline std::u16string Utf8ToUtf16(std::string_view text) {
  std::u16string out;
  // Each UTF-16 unit consumes at least one input byte, so the input size is an upper bound on the
  // output.
  out.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    const auto lead = static_cast<unsigned char>(text[i]);
    // A continuation byte (0x80–0xBF) or a lead byte of 0xF8 or above gives length 0, which is
    // invalid.
    const std::size_t length = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3 : (lead >> 3) == 0x1E ? 4 : 0;
    char32_t cp = length == 1 ? lead : length == 2 ? lead & 0x1F : length == 3 ? lead & 0x0F : lead & 0x07;
    bool valid = length != 0 && i + length <= text.size();
    // Stops at the first byte that is not a continuation byte. Any cp built so far is then
    // discarded.
    for (std::size_t k = 1; valid && k < length; ++k) {
      const auto next = static_cast<unsigned char>(text[i + k]);
      if ((next & 0xC0) != 0x80) valid = false;
      cp = (cp << 6) | (next & 0x3F);
    }
    constexpr char32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
    // kSmallest rejects overlong forms: C0 80 decodes to 0, which is below 0x80.
    if (!valid || cp < kSmallest[length] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
      out += u'\xFFFD';
      // Only the lead byte is skipped, so a truncated E2 82 yields two U+FFFD, one per byte.
      ++i;
      continue;
    }
    // For example, 0x1F600 - 0x10000 = 0xF600 gives the pair D83D DE00.
    if (cp >= 0x10000) {
      cp -= 0x10000;
      out += static_cast<char16_t>(0xD800 + (cp >> 10));
      out += static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
    } else {
      out += static_cast<char16_t>(cp);
    }
    i += length;
  }
  return out;
}

}  // namespace pvpad::sidelib
