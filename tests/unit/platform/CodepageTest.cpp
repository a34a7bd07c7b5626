/*
 * Tests the Windows-1252 conversions between ANSI bytes, UTF-8 and UTF-16, and the code page's
 * case folding and case-insensitive comparison. Defined bytes are checked against glibc's iconv
 * table. The five bytes iconv rejects are expected to map to the code point of the same value, so
 * every byte round-trips. Characters outside the code page become '?', and malformed Unicode
 * becomes U+FFFD.
 */
#include "platform/Codepage.h"

#include <gtest/gtest.h>
#include <iconv.h>

#include <string>

namespace pvpad::platform {
namespace {

// glibc's converter is an independent table of the code page (it rejects the
// five undefined bytes, which Windows maps to C1 controls).
std::string IconvToUtf8(const std::string& in) {
  iconv_t cd = iconv_open("UTF-8", "CP1252");
  // If iconv lacks the code page, this marker makes every comparison in the table test fail
  // instead of passing unnoticed.
  if (cd == iconv_t(-1)) return "<no iconv>";
  // A CP1252 character needs at most three UTF-8 bytes, so four per input byte leaves room.
  std::string out(in.size() * 4 + 4, '\0');
  // iconv's interface takes a non-const char** even though it only reads the source.
  char* src = const_cast<char*>(in.data());
  size_t srcLeft = in.size();
  char* dst = out.data();
  size_t dstLeft = out.size();
  size_t r = iconv(cd, &src, &srcLeft, &dst, &dstLeft);
  iconv_close(cd);
  if (r == size_t(-1)) return "<invalid>";
  // dstLeft counts the unused bytes, so this trims the buffer to what iconv wrote.
  out.resize(out.size() - dstLeft);
  return out;
}

bool Undefined(int b) { return b == 0x81 || b == 0x8D || b == 0x8F || b == 0x90 || b == 0x9D; }

TEST(Codepage, EveryDefinedByteMatchesAnIndependentTable) {
  for (int b = 1; b < 256; ++b) {
    if (Undefined(b)) continue;
    std::string in(1, char(b));
    EXPECT_EQ(AnsiToUtf8(in), IconvToUtf8(in)) << "byte " << b;
    // Converting the UTF-8 back must give the original byte.
    EXPECT_EQ(Utf8ToAnsi(AnsiToUtf8(in)), in) << "byte " << b;
  }
}

TEST(Codepage, UndefinedBytesMapToTheirC1Controls) {
  for (int b : {0x81, 0x8D, 0x8F, 0x90, 0x9D}) {
    std::string in(1, char(b));
    // For example, 0x81 must become U+0081 and come back as 0x81, not '?'.
    EXPECT_EQ(AnsiToUtf16(in), std::u16string(1, char16_t(b)));
    EXPECT_EQ(Utf16ToAnsi(std::u16string(1, char16_t(b))), in);
  }
}

TEST(Codepage, AllBytesRoundTripThroughUtf16AndUtf8) {
  std::string all;
  for (int b = 0; b < 256; ++b) all += char(b);
  // The 256-byte string includes a NUL, so the converters must carry embedded zeros.
  EXPECT_EQ(Utf16ToAnsi(AnsiToUtf16(all)), all);
  EXPECT_EQ(Utf8ToAnsi(AnsiToUtf8(all)), all);
  // These last two checks show that the UTF-8 and UTF-16 paths agree with each other.
  EXPECT_EQ(Utf8ToUtf16(AnsiToUtf8(all)), AnsiToUtf16(all));
  EXPECT_EQ(Utf16ToUtf8(AnsiToUtf16(all)), AnsiToUtf8(all));
}

TEST(Codepage, SpecificCharacters) {
  struct Case {
    unsigned char ansi;
    char16_t wide;
  } cases[] = {{0x80, 0x20AC}, {0x8A, 0x0160}, {0x92, 0x2019}, {0x9F, 0x0178},
               {0xA0, 0x00A0}, {0xDF, 0x00DF}, {0xFC, 0x00FC}, {0xFF, 0x00FF}};
  // Bytes in 0x80–0x9F map to code points that differ from the byte, while bytes from 0xA0 up
  // equal their code point.
  for (const Case& c : cases) {
    EXPECT_EQ(AnsiToUtf16(std::string(1, char(c.ansi))), std::u16string(1, c.wide));
    EXPECT_EQ(Utf16ToAnsi(std::u16string(1, c.wide)), std::string(1, char(c.ansi)));
  }
}

TEST(Codepage, CharactersOutsideTheCodePageBecomeQuestionMarks) {
  EXPECT_EQ(Utf16ToAnsi(u"a\u0416b"), "a?b");               // Cyrillic
  // U+1F600 takes two UTF-16 units but yields a single '?'.
  EXPECT_EQ(Utf16ToAnsi(u"x\U0001F600y"), "x?y");           // one ? per character, not per unit
  // From UTF-8, the euro sign maps to byte 0x80 and the Cyrillic letter to '?'.
  EXPECT_EQ(Utf8ToAnsi("\xE2\x82\xAC\xD0\x96"), "\x80?");  // euro sign, Cyrillic
}

TEST(Codepage, Utf8AndUtf16HandleSupplementaryCharacters) {
  std::u16string wide = u"\U0001F600";
  ASSERT_EQ(wide.size(), 2u);
  EXPECT_EQ(Utf16ToUtf8(wide), "\xF0\x9F\x98\x80");
  EXPECT_EQ(Utf8ToUtf16("\xF0\x9F\x98\x80"), wide);
}

TEST(Codepage, MalformedInputGivesReplacementCharacters) {
  struct Case {
    std::string utf8;
    std::u16string wide;
  } cases[] = {
      {"\xC3", u"\uFFFD"},                      // truncated
      {"\xC0\xAF", u"\uFFFD\uFFFD"},            // overlong
      {"\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},  // encoded surrogate
      {"a\xFF" "b", u"a\uFFFDb"},
      {"\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},  // above U+10FFFF
  };
  // Each byte that cannot start or continue a valid sequence gives one U+FFFD: the overlong pair
  // gives two, the encoded surrogate three, and the value above U+10FFFF four.
  for (const Case& c : cases) EXPECT_EQ(Utf8ToUtf16(c.utf8), c.wide);
  // A lone high or low surrogate becomes the three-byte UTF-8 form of U+FFFD, and the 'a' after it
  // survives.
  EXPECT_EQ(Utf16ToUtf8(std::u16string(1, char16_t(0xD800))), "\xEF\xBF\xBD");
  EXPECT_EQ(Utf16ToUtf8(std::u16string(1, char16_t(0xDC00)) + u"a"), "\xEF\xBF\xBD" "a");
}

TEST(Codepage, CaseFoldingFollowsTheCodePage) {
  struct Case {
    unsigned char upper, lower;
  } pairs[] = {{'A', 'a'}, {'Z', 'z'}, {0xC0, 0xE0}, {0xC4, 0xE4}, {0xD6, 0xF6},
               {0xDC, 0xFC}, {0xDE, 0xFE}, {0x8A, 0x9A}, {0x8C, 0x9C}, {0x8E, 0x9E}};
  // Letters inside 0x80–0x9F fold by 0x10, as 0x8A and 0x9A do, while ASCII and Latin-1 letters
  // fold by 0x20.
  for (const Case& c : pairs) {
    EXPECT_EQ(uint8_t(AnsiLowerChar(char(c.upper))), c.lower) << int(c.upper);
    EXPECT_EQ(uint8_t(AnsiUpperChar(char(c.lower))), c.upper) << int(c.lower);
  }
  // Bytes without a partner stay, in both directions.
  for (int b : {0xD7, 0xF7, 0xDF, 0xFF, 0xB5, 0xAA, 0xBA, 0x80, int('@'), int('['), int('1')}) {
    EXPECT_EQ(uint8_t(AnsiUpperChar(char(b))), b) << b;
    if (b != 0xFF) {
      EXPECT_EQ(uint8_t(AnsiLowerChar(char(b))), b) << b;
    }
  }
  // 0x9F is the one upper-case byte in 0x80–0x9F whose partner, 0xFF, lies at the top of the
  // table.
  EXPECT_EQ(uint8_t(AnsiLowerChar(char(0x9F))), 0xFF);  // Y with diaeresis
  // 0xDF has no upper-case partner, so it stays in both directions while the umlauts fold.
  EXPECT_EQ(AnsiLowerCase("Stra\xDF" "E \xC4\xD6\xDC"), "stra\xDF" "e \xE4\xF6\xFC");
  EXPECT_EQ(AnsiUpperCase("stra\xDF" "e \xE4\xF6\xFC"), "STRA\xDF" "E \xC4\xD6\xDC");
}

TEST(Codepage, ComparesCaseFoldedBytes) {
  struct Case {
    std::string a, b;
    int sign;
  } cases[] = {
      {"abc", "ABC", 0},       {"\xC4pfel", "\xE4PFEL", 0}, {"abc", "abd", -1}, {"abd", "ABC", 1},
      {"ab", "abc", -1},       {"", "", 0},                 {"z", "\xE9", -1},  // bytes compare unsigned
      {"_", "a", -1},          {"[", "A", -1},  // folded to lower case: 0x5B before 0x61
  };
  for (const Case& c : cases) {
    // Only the sign is compared: (r > 0) - (r < 0) maps any result to -1, 0 or 1.
    int r = AnsiCompareText(c.a, c.b);
    EXPECT_EQ((r > 0) - (r < 0), c.sign) << c.a << " vs " << c.b;
    EXPECT_EQ(AnsiSameText(c.a, c.b), c.sign == 0);
  }
}

TEST(Codepage, WideCaseFolding) {
  // Wide folding reaches Latin Extended and Cyrillic letters that lie outside the code page.
  EXPECT_TRUE(WideSameText(u"\u00C4rger \u0160", u"\u00E4RGER \u0161"));
  EXPECT_TRUE(WideSameText(u"\u0416\u0401", u"\u0436\u0451"));
  EXPECT_FALSE(WideSameText(u"abc", u"abcd"));
  // U+0178 lowers to U+00FF, and U+00D7 has no partner, so it stays.
  EXPECT_EQ(WideLowerCase(u"\u0139\u0178\u017D\u0100\u00D7"), u"\u013A\u00FF\u017E\u0101\u00D7");
}

}  // namespace
}  // namespace pvpad::platform
