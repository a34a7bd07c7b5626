#include "platform/Ini.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <sstream>
#include <thread>

#include "TestEnvironment.h"
#include "platform/FileIo.h"

namespace pvpad::platform {
namespace {

// Written in binary mode so that the CR LF lines in the samples reach the file unchanged.
std::string WriteIni(const std::string& text) {
  std::string path = test::MakeTempFolder("ini") + "/t.ini";
  std::ofstream(path, std::ios::binary) << text;
  return path;
}

// Returns whatever ReadWholeFile placed in text; its result flag is not checked.
std::string FileText(const std::string& path) {
  std::string text;
  ReadWholeFile(path, text);
  return text;
}

// A section that appears twice and a key that appears twice each show which occurrence a reader
// takes.
const char* kSample =
    "; leading comment\n"
    "[Common]\n"
    "  Enabled =  1  \n"
    "FileName=/tmp/log one.txt\n"
    "enabled=0\n"                // a second key of the same name: the first wins
    ";FileName=/commented\n"
    "Quoted=\"a b\"\n"
    "Half=\"a\n"
    "Single='x y'\n"
    "Hex=0x1F\n"
    "Neg=-12\n"
    "Text=12abc\n"
    "Empty=\n"
    "NoEquals\n"
    "\n"
    "[ \xC4rger ]\r\n"          // accented section name, CR LF line
    "K\xDC=\xFC\r\n"
    "[common]\n"                 // a second section of the same name: the first wins
    "Extra=1\n"
    "FileName=/second\n";

// "<default>" as the fallback makes any miss visible; blanks around section and key names are
// ignored, and an unbalanced quote such as "a is kept as written.
TEST(Ini, ReadsWithPrivateProfileSemantics) {
  std::string path = WriteIni(kSample);
  struct Case {
    const char *section, *key, *expected;
  } cases[] = {
      {"Common", "Enabled", "1"},
      {"COMMON", "ENABLED", "1"},              // case-insensitive, first match wins
      {" Common ", " FileName ", "/tmp/log one.txt"},
      {"Common", "Quoted", "a b"},             // one pair of enclosing quotes dropped
      {"Common", "Half", "\"a"},
      {"Common", "Single", "x y"},
      {"Common", "Empty", ""},
      {"Common", "NoEquals", "<default>"},
      {"Common", "Extra", "<default>"},        // only the first [Common] is searched
      {"\xE4RGER", "k\xFC", "\xFC"},           // Windows-1252 case folding
      {"Missing", "Enabled", "<default>"},
      {"Common", ";FileName", "<default>"},
  };
  // The section and key are streamed on failure so that the failing row can be told apart.
  for (const Case& c : cases)
    EXPECT_EQ(IniReadString(path, c.section, c.key, "<default>"), c.expected) << c.section << "/" << c.key;
}

// An integer must be the whole trimmed value: 0x1F gives 31, and "12abc" gives the default. A bool
// is true for any nonzero number and otherwise falls back to its default, so "Text" follows the
// default both ways.
TEST(Ini, NumbersAndBooleans) {
  std::string path = WriteIni(kSample);
  EXPECT_EQ(IniReadInteger(path, "Common", "Enabled", 7), 1);
  EXPECT_EQ(IniReadInteger(path, "Common", "Hex", 7), 31);
  EXPECT_EQ(IniReadInteger(path, "Common", "Neg", 7), -12);
  EXPECT_EQ(IniReadInteger(path, "Common", "Text", 7), 7);
  EXPECT_EQ(IniReadInteger(path, "Common", "Empty", 7), 7);
  EXPECT_EQ(IniReadInteger(path, "Common", "Missing", 7), 7);
  EXPECT_TRUE(IniReadBool(path, "Common", "Enabled", false));
  EXPECT_TRUE(IniReadBool(path, "Common", "Hex", false));
  EXPECT_FALSE(IniReadBool(path, "Common", "Text", false));
  EXPECT_TRUE(IniReadBool(path, "Common", "Text", true));
  EXPECT_FALSE(IniReadBool(path, "Missing", "X", false));
  // 99999999999999999999 does not fit even in 64 bits, so it reads as not a number.
  std::string z = WriteIni("[a]\nzero=0\nbig=99999999999999999999\n");
  EXPECT_FALSE(IniReadBool(z, "a", "zero", true));
  EXPECT_EQ(IniReadInteger(z, "a", "big", 5), 5);  // out of range is not a number
}

// Reads from an absent file return defaults and empty lists, and the final check shows that no
// file is created.
TEST(Ini, MissingFileGivesDefaultsAndNoFile) {
  std::string path = test::MakeTempFolder("ini") + "/none.ini";
  EXPECT_EQ(IniReadString(path, "a", "b", "d"), "d");
  EXPECT_TRUE(IniReadSectionNames(path).empty());
  EXPECT_TRUE(IniReadSectionKeys(path, "a").empty());
  std::ifstream in(path);
  EXPECT_FALSE(in.good());
}

TEST(Ini, SectionNamesAndKeys) {
  std::string path = WriteIni(kSample);
  // Names are listed once each in first-seen order, spelled as in the file, so the second [common]
  // adds nothing.
  EXPECT_EQ(IniReadSectionNames(path), (std::vector<std::string>{"Common", "\xC4rger"}));
  // Keys come from the first [Common] only: both spellings of Enabled are listed, while NoEquals,
  // the commented line and Extra are not.
  EXPECT_EQ(IniReadSectionKeys(path, "common"),
            (std::vector<std::string>{"Enabled", "FileName", "enabled", "Quoted", "Half", "Single", "Hex", "Neg", "Text", "Empty"}));
}

// Writing replaces the first case-insensitive match, spelling the key as passed while keeping the
// section's spelling. A new key goes after the section's last entry and before the blank line, a
// new section is appended at the end, CR LF endings are kept, values are trimmed and a
// commented-out key does not count.
TEST(Ini, WriteReplacesFirstMatchOrAppends) {
  struct Case {
    const char* before;
    const char *section, *key, *value;
    const char* after;
  } cases[] = {
      {"[a]\nk=1\nK=2\n", "A", "K", "9", "[a]\nK=9\nK=2\n"},
      {"[a]\nk=1\n\n[b]\nx=1\n", "a", "new", "v", "[a]\nk=1\nnew=v\n\n[b]\nx=1\n"},
      {"[a]\nk=1\n", "b", "x", "y", "[a]\nk=1\n[b]\nx=y\n"},
      {"", "s", "k", "v", "[s]\nk=v\n"},
      {"[a]\r\nk=1\r\n", "a", "k", " 2 ", "[a]\r\nk=2\r\n"},  // line ends kept, blanks trimmed
      {"; c\n[a]\n;k=0\nk=1\n", "a", "k", "\"q\"", "; c\n[a]\n;k=0\nk=\"q\"\n"},
  };
  for (const Case& c : cases) {
    std::string path = WriteIni(c.before);
    EXPECT_TRUE(IniWriteString(path, c.section, c.key, c.value));
    EXPECT_EQ(FileText(path), c.after) << c.before;
  }
}

// Each refused write would add a line, a section or a key, and the exact file text afterwards
// shows that none of them touched it.
TEST(Ini, WriteCreatesTheFileAndRejectsStructureChangingText) {
  std::string path = test::MakeTempFolder("ini") + "/new.ini";
  EXPECT_TRUE(IniWriteString(path, "Common", "Enabled", "1"));
  EXPECT_EQ(IniReadInteger(path, "Common", "Enabled", 0), 1);
  EXPECT_FALSE(IniWriteString(path, "Common", "k", "a\nb=c"));
  EXPECT_FALSE(IniWriteString(path, "Com]mon", "k", "v"));
  EXPECT_FALSE(IniWriteString(path, "Common", "k=x", "v"));
  EXPECT_FALSE(IniWriteString(path, "Common", "", "v"));
  EXPECT_EQ(FileText(path), "[Common]\nEnabled=1\n");
  // The path runs through a regular file, so no folder can be made for it.
  EXPECT_FALSE(IniWriteString(path + "/no/such/folder", "a", "b", "c"));
}

TEST(Ini, WriteKeepsPermissionsAndLeavesNoTemporaryFiles) {
  std::string folder = test::MakeTempFolder("ini");
  std::string path = folder + "/p.ini";
  std::ofstream(path) << "[a]\n";
  chmod(path.c_str(), 0600);
  ASSERT_TRUE(IniWriteString(path, "a", "k", "v"));
  struct stat st {};
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  // ls -A counts hidden entries too, so any temporary file left beside p.ini would make the count
  // exceed 1.
  EXPECT_EQ(std::system(("test $(ls -A " + folder + " | wc -l) -eq 1").c_str()), 0);
}

// Four threads each write 20 distinct keys (t * 100 + i never repeats for i < 20), so all 80 must
// survive.
TEST(Ini, ConcurrentWritersLoseNothing) {
  std::string path = test::MakeTempFolder("ini") + "/c.ini";
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&, t] {
      // Appended, not prepended: g++ 12 warns (-Wrestrict) on literal + temporary.
      for (int i = 0; i < 20; ++i) IniWriteString(path, "s", std::string("k").append(std::to_string(t * 100 + i)), "v");
    });
  for (std::thread& th : threads) th.join();
  EXPECT_EQ(IniReadSectionKeys(path, "s").size(), 80u);
}

// The memory form keeps quotes in values, merges repeated sections, folds case by Windows-1252 and
// does not count NoEquals as a value.
TEST(MemIni, ReadsWritesAndUpdates) {
  std::string path = WriteIni(kSample);
  MemIniFile ini(path);
  EXPECT_EQ(ini.ReadString("COMMON", "enabled", "d"), "1");
  EXPECT_EQ(ini.ReadString("Common", "Quoted", "d"), "\"a b\"");
  EXPECT_EQ(ini.ReadString("common", "Extra", "d"), "1");  // repeated sections are merged
  EXPECT_EQ(ini.ReadInteger("Common", "Hex", 0), 31);
  EXPECT_EQ(ini.ReadInteger("Common", "Text", 4), 4);
  EXPECT_TRUE(ini.ReadBool("Common", "Enabled", false));
  EXPECT_TRUE(ini.SectionExists("\xE4rger"));
  EXPECT_TRUE(ini.ValueExists("\xE4rger", "k\xFC"));
  EXPECT_FALSE(ini.ValueExists("Common", "NoEquals"));
  EXPECT_EQ(ini.Sections(), (std::vector<std::string>{"Common", "\xC4rger"}));

  // These change only the in-memory copy until UpdateFile writes the file.
  ini.WriteString("common", "ENABLED", "0");
  ini.WriteString("New", "a", "b");
  ini.EraseSection("\xE4RGER");
  EXPECT_EQ(ini.ReadString("Common", "Enabled", "d"), "0");
  ASSERT_TRUE(ini.UpdateFile());

  MemIniFile again(path);
  EXPECT_EQ(again.ReadString("Common", "Enabled", "d"), "0");
  EXPECT_EQ(again.ReadString("New", "a", "d"), "b");
  EXPECT_FALSE(again.SectionExists("\xC4rger"));
  // Comments survive the round trip.
  EXPECT_NE(FileText(path).find("; leading comment"), std::string::npos);
  EXPECT_NE(FileText(path).find(";FileName=/commented"), std::string::npos);
  // The path-based reader sees what the memory form wrote.
  EXPECT_EQ(IniReadString(path, "New", "a", "d"), "b");
}

// A missing file loads as empty, $1A reads as hexadecimal 26, and UpdateFile separates sections
// with a blank line.
TEST(MemIni, MissingFileIsEmptyAndDollarHexIsANumber) {
  std::string path = test::MakeTempFolder("ini") + "/m.ini";
  MemIniFile ini(path);
  EXPECT_TRUE(ini.Sections().empty());
  EXPECT_EQ(ini.ReadString("a", "b", "x"), "x");
  ini.WriteString("a", "n", "$1A");
  ini.WriteString("b", "n", "12");
  EXPECT_EQ(ini.ReadInteger("a", "n", 0), 26);
  ASSERT_TRUE(ini.UpdateFile());
  EXPECT_EQ(FileText(path), "[a]\nn=$1A\n\n[b]\nn=12\n");
}

// The memory INI's read is virtual so that a caller may post-process values.
TEST(MemIni, ReadStringIsOverridable) {
  // ReadInteger obtains its text through the virtual ReadString, so this override turns "ten" into
  // "10" before it is parsed.
  struct Upper : MemIniFile {
    using MemIniFile::MemIniFile;
    std::string ReadString(std::string_view s, std::string_view k, std::string_view d) const override {
      std::string v = MemIniFile::ReadString(s, k, d);
      return v == "ten" ? "10" : v;
    }
  };
  Upper ini(WriteIni("[a]\nn=ten\n"));
  EXPECT_EQ(ini.ReadInteger("a", "n", 0), 10);
}

}  // namespace
}  // namespace pvpad::platform
