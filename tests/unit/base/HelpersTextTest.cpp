/*
 * Tests the text and file helpers: log escaping of raw bytes, path pieces, word wrapping by
 * character count or by measured width, and the byte mapping between host and pad character sets.
 * It also covers whole-file reads and writes, an ini reader that strips quotes, thread-safe
 * integer and boolean holders, and the logging hook of the ini hash maker base class. The cases
 * sit in tables, and each failure names its input. Tests that touch files use their own temporary
 * folder.
 */
#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <thread>
#include <vector>

#include "TestEnvironment.h"
#include "base/Helpers.h"
#include "base/MemIniFileQuote.h"
#include "base/ThreadSafe.h"
#include "security/crypto/IniHashMaker.h"

namespace pvpad {
namespace {

using Lines = std::vector<std::string>;

TEST(Helpers, BoolToText) {
  EXPECT_STREQ(BoolToText(true), "true");
  EXPECT_STREQ(BoolToText(false), "false");
}

// Pad bytes in a log line: nothing but printable ASCII reaches the file.
TEST(Helpers, EscapeBytesForLog) {
  using namespace std::string_view_literals;
  // A byte outside printable ASCII becomes \x and two upper-case hex digits: 0x55 stays 'U' but
  // 0x85 becomes \x85. The backslash itself is printable and would pass through unmarked without
  // the doubling.
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"ZPadUSB * V2.10", "ZPadUSB * V2.10"},
      {"\x55\x00\x85\r\n"sv, "U\\x00\\x85\\x0D\\x0A"},
      {"a\\b", "a\\\\b"},  // a backslash is doubled, so \x in the text stays readable
      {"\x1B[2J\x7F\xFF", "\\x1B[2J\\x7F\\xFF"},
      {"", ""},
  };
  for (const auto& [bytes, text] : cases) EXPECT_EQ(EscapeBytesForLog(bytes), text);
  std::string all;
  for (int b = 0; b < 256; ++b) all += char(b);
  // Sweeping all 256 byte values checks the rule for every byte, not just the sampled ones.
  for (char c : EscapeBytesForLog(all)) EXPECT_TRUE(c >= 0x20 && c < 0x7F) << int(c);
}

TEST(Helpers, PathParts) {
  // A slash is added only to a non-empty path that lacks one; an empty path stays empty.
  const std::pair<const char*, const char*> trailing[] = {{"", ""}, {"a", "a/"}, {"a/", "a/"}, {"/", "/"}};
  for (const auto& [in, out] : trailing) EXPECT_EQ(AddTrailingBackslash(in), out) << in;
  // FolderOfPath drops the last part and its slash. The root stays "/", and a bare name has no
  // folder.
  const std::pair<const char*, const char*> folders[] = {
      {"/a/b", "/a"}, {"/a/b/", "/a/b"}, {"/x", "/"}, {"/", "/"}, {"x", ""}, {"", ""}, {"a/b", "a"}};
  for (const auto& [in, out] : folders) EXPECT_EQ(FolderOfPath(in), out) << in;
}

TEST(Helpers, WrapTextByChars) {
  struct Case {
    const char* text;
    int maxChars;
    const char* separators;
    Lines lines;
  };
  // Text that fits whole comes back untouched, trailing blanks included. Otherwise lines break at
  // separators, and the separator at each break is dropped. A line that is not the last must leave
  // room for the separator after it: at a limit of 7, "aaa bbb " needs 8, so "bbb" moves down,
  // while at 8 it stays. A word longer than the limit gets a line of its own, and a limit of 0
  // puts each word alone.
  const Case cases[] = {
      {"aaa bbb ccc", 7, " ", {"aaa", "bbb ccc"}},
      {"aaa bbb ccc", 2, " ", {"aaa", "bbb", "ccc"}},
      {"aaa bbb ccc", 8, " ", {"aaa bbb", "ccc"}},
      {"aaa bbb ccc", 11, " ", {"aaa bbb ccc"}},
      {"   lead  and   trail  ", 5, " ", {"lead", "and", "trail"}},
      {"averyveryverylongword x", 4, " ", {"averyveryverylongword", "x"}},
      {"nobreakatall", 3, " ", {"nobreakatall"}},
      {"one\rtwo three", 9, " \r", {"one\rtwo", "three"}},
      {"", 5, " ", {}},
      {"    ", 5, " ", {}},
      {"a b", 0, " ", {"a", "b"}},
      {"a,b c", 3, ", ", {"a", "b c"}},
      {"ab  ", 9, " ", {"ab  "}},
  };
  for (const Case& c : cases) EXPECT_EQ(WrapTextByChars(c.text, c.maxChars, c.separators), c.lines) << c.text;
  // The UTF-16 form counts code units, so "grüße" with its breaking blank takes exactly six and
  // fits.
  EXPECT_EQ(WrapTextByChars(u"gr\u00FC\u00DFe dich", 6, u" "), (std::vector<std::u16string>{u"grüße", u"dich"}));
}

TEST(Helpers, WrapTextByWidthMeasuresPixels) {
  // With a fixed width per character it wraps exactly as the character form.
  auto fixed = [](std::u16string_view s) { return int(s.size()) * 10; };
  const char16_t* texts[] = {u"aaa bbb ccc", u"the quick brown fox jumps over the lazy dog", u"x", u"  a  b  "};
  for (const char16_t* text : texts)
    for (int chars : {1, 3, 7, 8, 12, 40})
      EXPECT_EQ(WrapTextByWidth(text, fixed, chars * 10, u" "), WrapTextByChars(std::u16string_view(text), chars, u" "))
          << chars;
  // Wide letters take more room.
  auto wide = [](std::u16string_view s) {
    int w = 0;
    for (char16_t c : s) w += c == u'W' ? 30 : 10;
    return w;
  };
  // At 60 pixels, "WW" already fills the width alone, while "ab cd" plus its breaking blank
  // measures exactly 60 and still fits.
  EXPECT_EQ(WrapTextByWidth(u"WW ab cd", wide, 60, u" "), (std::vector<std::u16string>{u"WW", u"ab cd"}));
  EXPECT_EQ(WrapTextByWidth(u"ab cd ef", wide, 60, u" "), (std::vector<std::u16string>{u"ab cd", u"ef"}));
  // With no measuring function, the text here comes back as a single line even at a width of 1.
  EXPECT_EQ(WrapTextByWidth(u"ab cd", nullptr, 1, u" "), (std::vector<std::u16string>{u"ab cd"}));
}

TEST(Helpers, ConvertAnsiOem) {
  const std::pair<uint8_t, uint8_t> pairs[] = {{0xFC, 0x81}, {0xDC, 0x9A}, {0xE4, 0x84}, {0xC4, 0x8E},
                                               {0xF6, 0x94}, {0xD6, 0x99}, {0xEB, 0x94}, {0xCB, 0xD3},
                                               {0xDF, 0x7F}, {0x92, 0xEF}, {0xF3, 0xA2}};
  for (const auto& [ansi, pad] : pairs) {
    EXPECT_EQ(ConvertAnsiOem(std::string(1, char(ansi)), true), std::string(1, char(pad))) << int(ansi);
    const uint8_t back = ansi == 0xEB ? 0xF6 : ansi;  // ë shares ö's pad code
    EXPECT_EQ(ConvertAnsiOem(std::string(1, char(pad)), false), std::string(1, char(back))) << int(pad);
  }
  EXPECT_EQ(ConvertAnsiOem(ConvertAnsiOem("\xEB", true), false), "\xF6");
  EXPECT_EQ(ConvertAnsiOem("Stra\xDF" "e 12", true), "Stra\x7F" "e 12");
  // An embedded zero byte does not cut the string short.
  EXPECT_EQ(ConvertAnsiOem(std::string("a\0b", 3), true), std::string("a\0b", 3));
  // Bytes outside the table stay in both directions.
  for (int b = 0; b < 256; ++b) {
    bool inTable = false;
    // A byte named on either side of the table is skipped, because it may be mapped in one
    // direction.
    for (const auto& [ansi, pad] : pairs) inTable = inTable || b == ansi || b == pad;
    if (inTable) continue;
    const std::string s(1, char(b));
    EXPECT_EQ(ConvertAnsiOem(s, true), s) << b;
    EXPECT_EQ(ConvertAnsiOem(s, false), s) << b;
  }
}

TEST(Helpers, FileRoundTrips) {
  const std::string folder = test::MakeTempFolder("helpers-files");
  const std::string file = folder + "/data.bin";
  // Zero, 0xFF, CR LF and 0x1A show that the file is read and written as raw bytes, with no
  // text-mode translation.
  const std::string bytes("\x00\xFFline\r\n\x1A", 9);
  ASSERT_TRUE(WriteAnsiStringToFile(file, bytes));
  std::string read = "stale";
  ASSERT_TRUE(ReadFileToAnsiString(file, read));
  EXPECT_EQ(read, bytes);
  ASSERT_TRUE(WriteAnsiStringToFile(file, "x"));  // overwrites, shorter
  ASSERT_TRUE(ReadFileToAnsiString(file, read));
  EXPECT_EQ(read, "x");
  // Writing an empty string leaves an empty file, and reading it still succeeds.
  ASSERT_TRUE(WriteAnsiStringToFile(file, ""));
  ASSERT_TRUE(ReadFileToAnsiString(file, read));
  EXPECT_EQ(read, "");

  read = "stale";
  EXPECT_FALSE(ReadFileToAnsiString(folder + "/missing", read));
  // A failed read empties the output rather than keeping the old value.
  EXPECT_EQ(read, "");
  EXPECT_FALSE(ReadFileToAnsiString(folder, read));  // a folder is no file
  // Missing parent folders are not created.
  EXPECT_FALSE(WriteAnsiStringToFile(folder + "/no/such/file", "x"));
  EXPECT_FALSE(WriteAnsiStringToFile(folder, "x"));
}

TEST(Helpers, MemIniFileQuoteStripsOnePairOfQuotes) {
  const std::string file = test::MakeTempFolder("helpers-ini") + "/quotes.ini";
  ASSERT_TRUE(WriteAnsiStringToFile(file,
                                    "[Common]\r\n"
                                    "pair=\"ab\"\r\n"
                                    "one=\"\r\n"
                                    "empty=\"\"\r\n"
                                    "open=\"a\r\n"
                                    "close=a\"\r\n"
                                    "nested=\"\"x\"\"\r\n"
                                    "plain=ab\r\n"));
  TMemIniFileQuote ini(file);
  // Only a value that both starts and ends with a quote, and is at least two characters long,
  // loses its quotes, and then only the outer pair. A lone quote, or an opening or closing quote
  // without its partner, stays as written.
  const std::pair<const char*, const char*> cases[] = {{"pair", "ab"},   {"one", "\""},     {"empty", ""},
                                                       {"open", "\"a"},  {"close", "a\""},  {"nested", "\"x\""},
                                                       {"plain", "ab"}};
  for (const auto& [key, value] : cases) EXPECT_EQ(ini.ReadString("Common", key, "dflt"), value) << key;
  // The default goes through the same rule, so a quoted default comes back without its quotes.
  EXPECT_EQ(ini.ReadString("Common", "missing", "\"d\""), "d");
  // Calls through the base class reach the quote rule as well.
  const platform::MemIniFile& base = ini;
  // Section and key names match regardless of case.
  EXPECT_EQ(base.ReadString("common", "PAIR", ""), "ab");
}

TEST(ThreadSafeValues, IntegerOperations) {
  TThreadSafeInteger n(5);
  EXPECT_EQ(n.Inc(), 6);
  EXPECT_EQ(n.Inc(10), 16);
  EXPECT_EQ(n.Dec(), 15);
  EXPECT_EQ(n.Xchg(-3), 15);
  EXPECT_EQ(n.Value(), -3);
  n.SetValue(INT_MAX);
  EXPECT_EQ(n.Inc(), INT_MIN);  // wraps at 32 bits
  EXPECT_EQ(n.Dec(), INT_MAX);
  // A default-constructed integer starts at zero, and a default boolean starts false.
  EXPECT_EQ(TThreadSafeInteger().Value(), 0);

  TThreadSafeBoolean flag;
  EXPECT_FALSE(flag.Value());
  flag.SetValue(true);
  EXPECT_TRUE(flag.Value());
}

TEST(ThreadSafeValues, ConcurrentUpdatesAreNotLost) {
  TThreadSafeInteger counter;
  TThreadSafeBoolean flag;
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    // Odd iterations undo their increment, so each thread nets 1000 of its 2000 steps and four
    // threads must total 4000; a lost update would show as a smaller count. The flag writes and
    // reads only add concurrent access.
    threads.emplace_back([&, t] {
      for (int i = 0; i < 2000; ++i) {
        counter.Inc();
        if (i % 2) counter.Dec();
        flag.SetValue(t % 2 == 0);
        (void)flag.Value();
      }
    });
  }
  for (std::thread& th : threads) th.join();
  EXPECT_EQ(counter.Value(), 4 * 1000);
}

// A hasher that keeps its input, to see what the base class logs.
class RecordingHasher : public TIniHashMakerBase {
 public:
  void Clear() override { data.clear(); }
  // LogData runs before the enabled check, so the base class decides whether disabled data is
  // logged; the test below shows it is not.
  void AddData(std::string_view d) override {
    LogData(d);
    if (FEnabled) data += d;
  }
  std::string GetHash() override { return data; }
  std::string data;
};

TEST(Helpers, LineHasherLogsExactlyTheBytesItHashes) {
  const std::string log = test::MakeTempFolder("hasher") + "/hash.log";
  ASSERT_TRUE(WriteAnsiStringToFile(log, "from an earlier run"));
  RecordingHasher hasher;
  EXPECT_TRUE(hasher.Enabled());
  // Logging starts off, so data added now is hashed but never logged.
  EXPECT_FALSE(hasher.LogEnabled());
  hasher.AddData("before log;");
  // EnableLog removes an existing file at that path, which is why the stale text is gone and the
  // read below fails.
  hasher.EnableLog(log);
  EXPECT_TRUE(hasher.LogEnabled());
  std::string content;
  EXPECT_FALSE(ReadFileToAnsiString(log, content));  // the old log is gone
  hasher.AddData(std::string("a\0b", 3));
  hasher.AddData("\r\nc");
  hasher.SetEnabled(false);
  hasher.AddData("ignored");
  ASSERT_TRUE(ReadFileToAnsiString(log, content));
  // The log holds exactly the bytes added while logging was on, embedded zero and CR LF included,
  // with nothing between the calls.
  EXPECT_EQ(content, std::string("a\0b\r\nc", 6));
  // The hash input also holds the bytes added before logging began, but not those added while
  // disabled.
  EXPECT_EQ(hasher.GetHash(), std::string("before log;a\0b\r\nc", 17));
}

}  // namespace
}  // namespace pvpad
