/*
 * Checks the UTF-8 and UTF-16 converters against known byte forms, malformed input, lone
 * surrogates, wide strings and the C library's iconv. The lenient converters put one U+FFFD in
 * place of each bad part, while Utf16ToUtf8Strict gives no result at all for an unpaired
 * surrogate.
 */
#include "sidelib/Utf.h"

#include <gtest/gtest.h>
#include <iconv.h>

#include <random>
#include <string>

namespace pvpad::sidelib {
namespace {

// Byte sequences from the Unicode standard's tables (UTF-8 and UTF-16 forms of
// the same code points), including its example of maximal bad subparts.
TEST(Utf, KnownFormsConvertBothWays) {
  // Each case holds the same text in both forms, and both directions must reproduce the other form
  // exactly.
  struct Case {
    const char* name;
    std::string utf8;
    std::u16string utf16;
  } cases[] = {
      {"ascii", "Pad 1", u"Pad 1"},
      {"two bytes", "\xC3\xA9", {0x00E9}},
      {"euro", "\xE2\x82\xAC", {0x20AC}},
      {"replacement character", "\xEF\xBF\xBD", {0xFFFD}},
      {"clef", "\xF0\x9D\x84\x9E", {0xD834, 0xDD1E}},
      {"last code point", "\xF4\x8F\xBF\xBF", {0xDBFF, 0xDFFF}},
      {"empty", "", u""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Utf8ToUtf16(c.utf8), c.utf16);
    EXPECT_EQ(Utf16ToUtf8(c.utf16), c.utf8);
  }
}

TEST(Utf, MalformedUtf8GivesOneReplacementPerBadSubpart) {
  const char16_t r = 0xFFFD;
  // In the standard example, F1 80 80 stops at E1, E1 80 at C2 and C2 at 62, each stopped prefix
  // giving one U+FFFD; the lone 80, and the 80 and BF after 63, give one each, making ten units.
  struct Case {
    const char* name;
    std::string utf8;
    std::u16string utf16;
  } cases[] = {
      {"lone continuation", "a\x80" "b", {u'a', r, u'b'}},
      {"overlong slash", "\xC0\xAF", {r, r}},
      {"overlong three bytes", "\xE0\x80\xAF", {r, r, r}},
      {"surrogate", "\xED\xA0\x80", {r, r, r}},
      {"above U+10FFFF", "\xF4\x90\x80\x80", {r, r, r, r}},
      {"cut at the end", "a\xE2\x82", {u'a', r}},
      {"cut before ascii", "\xF0\x9D" "A", {r, u'A'}},
      // The standard's example: 61 F1 80 80 E1 80 C2 62 80 63 80 BF 64.
      {"standard example", "\x61\xF1\x80\x80\xE1\x80\xC2\x62\x80\x63\x80\xBF\x64",
       {0x61, r, r, r, 0x62, r, 0x63, r, r, 0x64}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Utf8ToUtf16(c.utf8), c.utf16);
  }
}

TEST(Utf, LoneSurrogatesInUtf16BecomeReplacements) {
  EXPECT_EQ(Utf16ToUtf8(std::u16string{u'a', char16_t(0xD800), u'b'}), "a\xEF\xBF\xBD" "b");
  // A low surrogate before a high one is no pair, so each is replaced.
  EXPECT_EQ(Utf16ToUtf8(std::u16string{char16_t(0xDC00), char16_t(0xD800)}), "\xEF\xBF\xBD\xEF\xBF\xBD");
  EXPECT_EQ(WideToUtf8(L"\U0001D11E\u00E9"), "\xF0\x9D\x84\x9E\xC3\xA9");
  EXPECT_EQ(WideToUtf8(nullptr), "");
  // 0x110000 lies above U+10FFFF and presumes a wchar_t of 32 bits; both units become
  // replacements.
  const wchar_t bad[] = {wchar_t(0xD800), wchar_t(0x110000), 0};
  EXPECT_EQ(WideToUtf8(bad), "\xEF\xBF\xBD\xEF\xBF\xBD");
}

// The C library's iconv as an independent converter, over every scalar value
// of the first planes and random ones above.
std::string IconvUtf16ToUtf8(const std::u16string& text) {
  // The char16_t bytes are copied in host order and read as UTF-16LE.
  iconv_t cd = iconv_open("UTF-8", "UTF-16LE");
  EXPECT_NE(cd, reinterpret_cast<iconv_t>(-1));
  std::string in(reinterpret_cast<const char*>(text.data()), text.size() * 2);
  // A UTF-16 unit gives at most 3 UTF-8 bytes and a surrogate pair of two units gives 4, so 4 per
  // unit always suffices.
  std::string out(text.size() * 4 + 4, '\0');
  char* inp = in.data();
  char* outp = out.data();
  size_t inLeft = in.size(), outLeft = out.size();
  EXPECT_NE(iconv(cd, &inp, &inLeft, &outp, &outLeft), size_t(-1));
  iconv_close(cd);
  out.resize(out.size() - outLeft);
  return out;
}

TEST(Utf, AgreesWithIconv) {
  std::u16string text;
  // Every scalar value below 0x20000 except surrogates, then 20000 random ones above it from the
  // fixed seed 7, so each run checks the same text.
  for (uint32_t cp = 1; cp < 0x20000; ++cp) {
    if (cp >= 0xD800 && cp <= 0xDFFF) continue;
    utf_detail::AppendUtf16(text, cp);
  }
  std::mt19937 random(7);
  std::uniform_int_distribution<uint32_t> astral(0x20000, 0x10FFFF);
  for (int i = 0; i < 20000; ++i) utf_detail::AppendUtf16(text, astral(random));
  const std::string utf8 = IconvUtf16ToUtf8(text);
  EXPECT_EQ(Utf16ToUtf8(text), utf8);
  EXPECT_EQ(Utf8ToUtf16(utf8), text);
}

TEST(Utf, StrictFormRefusesUnpairedSurrogates) {
  const struct {
    std::u16string in;
    std::optional<std::string> out;
  } cases[] = {
      {u"", std::string()},
      {u"A\u00E9", std::string("A\xC3\xA9")},
      {std::u16string{0xD83D, 0xDE00}, std::string("\xF0\x9F\x98\x80")},
      {std::u16string{u'a', 0xD83D}, std::nullopt},
      {std::u16string{0xDE00, u'a'}, std::nullopt},
      {std::u16string{0xD83D, u'a', 0xDE00}, std::nullopt},
  };
  // nullopt for any unpaired surrogate, including a high one whose low half follows only after an
  // 'a'.
  for (const auto& c : cases) EXPECT_EQ(Utf16ToUtf8Strict(c.in), c.out);
}

}  // namespace
}  // namespace pvpad::sidelib
