/*
 * Tests a registry API that keeps each hive in a REGEDIT4-format text file whose folder comes from
 * PVPAD_REGISTRY_DIR. The fixture points that variable at a fresh temporary folder for every test,
 * so HivePath, HiveText and WriteHive all reach the same files the API uses. The tests check the
 * exact file text, case-insensitive keys and names under code page folding, type separation,
 * tolerance of hand-edited files, file modes, and writers in two processes. The closing tests
 * exercise reg::Parse, reg::Serialise, SameName and NormaliseKeyPath directly.
 */
#include "platform/Registry.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <optional>

#include "TestEnvironment.h"
#include "platform/FileIo.h"
#include "platform/RegFile.h"

namespace pvpad::platform {
namespace {

const char* kKey = "SOFTWARE\\Pennavox\\Driver";

// Each test gets its own registry folder.
class RegistryTest : public ::testing::Test {
 protected:
  // Any previous value is saved before being overridden so that TearDown can put it back.
  void SetUp() override {
    if (const char* old = std::getenv("PVPAD_REGISTRY_DIR")) saved_ = old;
    dir_ = test::MakeTempFolder("registry");
    setenv("PVPAD_REGISTRY_DIR", dir_.c_str(), 1);
  }
  void TearDown() override {
    if (saved_) setenv("PVPAD_REGISTRY_DIR", saved_->c_str(), 1);
  }
  // Goes through HivePath, so it follows whatever PVPAD_REGISTRY_DIR holds at the moment of the
  // call.
  std::string HiveText(Hive hive) {
    std::string text;
    ReadWholeFile(Registry::HivePath(hive), text);
    return text;
  }
  // Binary mode lets tests hand-craft files with a BOM and CR LF endings.
  void WriteHive(Hive hive, const std::string& text) {
    std::ofstream(Registry::HivePath(hive), std::ios::binary) << text;
  }
  std::string dir_;
  std::optional<std::string> saved_;
};

// With the variable unset, the machine hive falls back to a fixed /etc path and the user hive to a
// path under XDG_CONFIG_HOME.
TEST_F(RegistryTest, HivePathsFollowTheEnvironment) {
  EXPECT_EQ(Registry::HivePath(Hive::CurrentUser), dir_ + "/HKCU.reg");
  EXPECT_EQ(Registry::HivePath(Hive::LocalMachine), dir_ + "/HKLM.reg");
  unsetenv("PVPAD_REGISTRY_DIR");
  EXPECT_EQ(Registry::HivePath(Hive::LocalMachine), "/etc/Pennavox/registry.reg");
  std::string xdg = std::getenv("XDG_CONFIG_HOME");
  EXPECT_EQ(Registry::HivePath(Hive::CurrentUser), xdg + "/Pennavox/registry.reg");
}

// Backslashes and quotes are escaped, a dword is eight lowercase hex digits (10 gives 0000000a),
// the unnamed value is written as @, each key is preceded by a blank line, and the Latin-1 bytes
// C4 FC are stored as UTF-8 and converted back on reading.
TEST_F(RegistryTest, RoundTripsStringsAndDwordsInTheExportFormat) {
  ASSERT_TRUE(Registry::WriteString(Hive::CurrentUser, kKey, "PadSettings", "a\\b \"q\" \xC4\xFC"));
  ASSERT_TRUE(Registry::WriteDword(Hive::CurrentUser, kKey, "Count", 10));
  ASSERT_TRUE(Registry::WriteString(Hive::CurrentUser, kKey, "", "default"));
  ASSERT_TRUE(Registry::WriteDword(Hive::CurrentUser, "SOFTWARE\\Other", "Max", 0xFFFFFFFFu));
  EXPECT_EQ(HiveText(Hive::CurrentUser),
            "REGEDIT4\n"
            "\n[SOFTWARE\\Pennavox\\Driver]\n"
            "\"PadSettings\"=\"a\\\\b \\\"q\\\" \xC3\x84\xC3\xBC\"\n"  // UTF-8 in the file
            "\"Count\"=dword:0000000a\n"
            "@=\"default\"\n"
            "\n[SOFTWARE\\Other]\n"
            "\"Max\"=dword:ffffffff\n");
  EXPECT_EQ(Registry::ReadString(Hive::CurrentUser, kKey, "PadSettings"), "a\\b \"q\" \xC4\xFC");
  EXPECT_EQ(Registry::ReadDword(Hive::CurrentUser, kKey, "Count"), 10u);
  // Both "@" and "" name the key's default value.
  EXPECT_EQ(Registry::ReadString(Hive::CurrentUser, kKey, "@"), "default");
  EXPECT_EQ(Registry::ReadString(Hive::CurrentUser, kKey, ""), "default");
  EXPECT_EQ(Registry::ReadDword(Hive::CurrentUser, "software\\other", "MAX"), 0xFFFFFFFFu);
  // Types do not mix.
  EXPECT_EQ(Registry::ReadDword(Hive::CurrentUser, kKey, "PadSettings"), std::nullopt);
  EXPECT_EQ(Registry::ReadString(Hive::CurrentUser, kKey, "Count"), std::nullopt);
}

// Leading and trailing backslashes are ignored, C4 and E4 fold together, and writing a dword over
// a string value replaces it while the first spelling, Wert, is kept.
TEST_F(RegistryTest, KeysAndNamesAreCaseInsensitiveAndOverwrite) {
  ASSERT_TRUE(Registry::WriteString(Hive::CurrentUser, "Software\\\xC4rger", "Wert", "1"));
  ASSERT_TRUE(Registry::WriteString(Hive::CurrentUser, "SOFTWARE\\\xE4RGER\\", "WERT", "2"));
  ASSERT_TRUE(Registry::WriteDword(Hive::CurrentUser, "\\software\\\xE4rger", "wert", 3));  // type changes
  EXPECT_EQ(Registry::ValueNames(Hive::CurrentUser, "software\\\xC4RGER"), std::vector<std::string>{"Wert"});
  EXPECT_EQ(Registry::ReadDword(Hive::CurrentUser, "SOFTWARE\\\xC4rger", "WeRt"), 3u);
  EXPECT_EQ(Registry::ReadString(Hive::CurrentUser, "SOFTWARE\\\xC4rger", "Wert"), std::nullopt);
}

TEST_F(RegistryTest, TwoHivesAreSeparate) {
  ASSERT_TRUE(Registry::WriteString(Hive::LocalMachine, kKey, "IniDir", "/opt/data"));
  EXPECT_EQ(Registry::ReadString(Hive::LocalMachine, kKey, "IniDir"), "/opt/data");
  EXPECT_EQ(Registry::ReadString(Hive::CurrentUser, kKey, "IniDir"), std::nullopt);
  EXPECT_FALSE(Registry::KeyExists(Hive::CurrentUser, kKey));
  EXPECT_TRUE(Registry::KeyExists(Hive::LocalMachine, kKey));
}

// KeyExists is true for an ancestor of a stored key but false for a name prefix that stops
// mid-component ("penna") and for a child of the key; DeleteValue matches without case and fails
// once the value is gone.
TEST_F(RegistryTest, KeyExistenceDeletionAndNames) {
  EXPECT_EQ(Registry::ReadString(Hive::CurrentUser, kKey, "x"), std::nullopt);  // no file at all
  EXPECT_TRUE(Registry::ValueNames(Hive::CurrentUser, kKey).empty());
  ASSERT_TRUE(Registry::WriteString(Hive::CurrentUser, kKey, "a", "1"));
  ASSERT_TRUE(Registry::WriteString(Hive::CurrentUser, kKey, "b", "2"));
  EXPECT_TRUE(Registry::KeyExists(Hive::CurrentUser, "software\\pennavox"));  // parent of a key
  EXPECT_FALSE(Registry::KeyExists(Hive::CurrentUser, "software\\penna"));
  EXPECT_FALSE(Registry::KeyExists(Hive::CurrentUser, kKey + std::string("\\Sub")));
  EXPECT_TRUE(Registry::DeleteValue(Hive::CurrentUser, kKey, "A"));
  EXPECT_FALSE(Registry::DeleteValue(Hive::CurrentUser, kKey, "a"));
  EXPECT_FALSE(Registry::DeleteValue(Hive::CurrentUser, "no\\key", "a"));
  EXPECT_EQ(Registry::ValueNames(Hive::CurrentUser, kKey), std::vector<std::string>{"b"});
  EXPECT_TRUE(Registry::KeyExists(Hive::CurrentUser, kKey));  // an emptied key stays
}

// After every refusal HiveText is still empty, so no refused write left anything in the file.
TEST_F(RegistryTest, RejectsTextTheFileCannotHold) {
  EXPECT_FALSE(Registry::WriteString(Hive::CurrentUser, kKey, "a", "line\nbreak"));
  EXPECT_FALSE(Registry::WriteString(Hive::CurrentUser, "a\nb", "a", "v"));
  EXPECT_FALSE(Registry::WriteDword(Hive::CurrentUser, kKey, "x\r", 1));
  // "[-...]" is the format's deletion of a key: such a key would not read back.
  EXPECT_FALSE(Registry::WriteString(Hive::CurrentUser, "\\-Key", "a", "v"));
  EXPECT_EQ(HiveText(Hive::CurrentUser), "");
}

// The reader accepts a BOM, CR LF, an HKEY_CURRENT_USER prefix and blanks around '=', and takes
// the first of duplicate names. It rejects an unclosed quote, a missing value, a dword longer than
// 8 digits or not in hex, trailing text and values that come before any key. Hex values cannot be
// read as either type.
TEST_F(RegistryTest, ReadsFilesWrittenByHandAndSkipsMalformedLines) {
  WriteHive(Hive::CurrentUser,
            "\xEF\xBB\xBFREGEDIT4\r\n"
            "\r\n"
            "\"Orphan\"=\"before any key\"\r\n"
            "[HKEY_CURRENT_USER\\SOFTWARE\\Pennavox\\Driver]\r\n"
            "; a comment\r\n"
            "\"Good\" = \"yes\"\r\n"
            "\"Unclosed=\"x\"\r\n"
            "\"NoValue\"=\r\n"
            "\"BadDword\"=dword:12345678912\r\n"
            "\"BadDword2\"=dword:zz\r\n"
            "\"Trailing\"=\"a\" junk\r\n"
            "\"Bin\"=hex:01,02,\\\r\n"
            "  03,04\r\n"
            "\"Num\"=dword:0000002A\r\n"
            "\"Good\"=\"second\"\r\n"
            "garbage line\r\n"
            "[-SOFTWARE\\Deleted]\r\n"
            "[broken\r\n"
            "\"Lost\"=\"x\"\r\n");
  EXPECT_EQ(Registry::ReadString(Hive::CurrentUser, kKey, "Good"), "yes");
  EXPECT_EQ(Registry::ReadDword(Hive::CurrentUser, kKey, "Num"), 42u);
  for (const char* bad : {"Unclosed", "NoValue", "BadDword", "BadDword2", "Trailing", "Bin", "Orphan"}) {
    EXPECT_EQ(Registry::ReadString(Hive::CurrentUser, kKey, bad), std::nullopt) << bad;
    EXPECT_EQ(Registry::ReadDword(Hive::CurrentUser, kKey, bad), std::nullopt) << bad;
  }
  // A write keeps the values of other types it does not understand.
  ASSERT_TRUE(Registry::WriteString(Hive::CurrentUser, kKey, "New", "1"));
  std::string text = HiveText(Hive::CurrentUser);
  EXPECT_NE(text.find("\"Bin\"=hex:01,02,\\\n  03,04\n"), std::string::npos) << text;
  EXPECT_EQ(Registry::ReadString(Hive::CurrentUser, kKey, "Good"), "yes");
}

// Each read reflects the current file, so changes written by others are seen.
TEST_F(RegistryTest, SeesChangesMadeByOthersToTheFile) {
  ASSERT_TRUE(Registry::WriteDword(Hive::CurrentUser, kKey, "v", 1));
  EXPECT_EQ(Registry::ReadDword(Hive::CurrentUser, kKey, "v"), 1u);
  WriteHive(Hive::CurrentUser, "REGEDIT4\n[SOFTWARE\\Pennavox\\Driver]\n\"v\"=dword:00000002\n");
  EXPECT_EQ(Registry::ReadDword(Hive::CurrentUser, kKey, "v"), 2u);
}

// The user hive has no group or other permission bits, and no name containing "tmp" remains in the
// folder.
TEST_F(RegistryTest, UserHiveIsPrivateAndNoTemporaryFilesRemain) {
  ASSERT_TRUE(Registry::WriteString(Hive::CurrentUser, kKey, "a", "1"));
  struct stat st {};
  ASSERT_EQ(stat(Registry::HivePath(Hive::CurrentUser).c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0077, 0u);
  EXPECT_EQ(std::system(("test -z \"$(ls " + dir_ + " | grep tmp)\"").c_str()), 0);
}

TEST_F(RegistryTest, CreatesMissingFolders) {
  std::string nested = dir_ + "/deeper/still";
  setenv("PVPAD_REGISTRY_DIR", nested.c_str(), 1);
  ASSERT_TRUE(Registry::WriteDword(Hive::LocalMachine, kKey, "x", 5));
  EXPECT_EQ(Registry::ReadDword(Hive::LocalMachine, kKey, "x"), 5u);
}

// Two processes writing at once lose nothing, and each sees the other's values.
TEST_F(RegistryTest, ProcessesShareTheHive) {
  // The child calls _exit so it neither runs the parent's exit handlers nor reports to the test
  // framework; only its status matters.
  constexpr int kPerProcess = 40;
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    bool ok = true;
    // WriteDword comes before && ok, so every write is still attempted after a failure.
    for (int i = 0; i < kPerProcess; ++i)
      ok = Registry::WriteDword(Hive::CurrentUser, kKey, "child" + std::to_string(i), uint32_t(i)) && ok;
    _exit(ok ? 0 : 1);
  }
  for (int i = 0; i < kPerProcess; ++i)
    EXPECT_TRUE(Registry::WriteDword(Hive::CurrentUser, kKey, "parent" + std::to_string(i), uint32_t(i)));
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  // 40 names from each process, 80 in all, shows that no update was lost between the two writers.
  EXPECT_EQ(Registry::ValueNames(Hive::CurrentUser, kKey).size(), size_t(2 * kPerProcess));
  EXPECT_EQ(Registry::ReadDword(Hive::CurrentUser, kKey, "child39"), 39u);

  // And the other way: a child reads what the parent wrote.
  ASSERT_TRUE(Registry::WriteString(Hive::CurrentUser, kKey, "fromParent", "hello"));
  child = fork();
  ASSERT_GE(child, 0);
  // The upper-case name also checks case-insensitive lookup in the reading process.
  if (child == 0) _exit(Registry::ReadString(Hive::CurrentUser, kKey, "FROMPARENT") == "hello" ? 0 : 1);
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

TEST(RegFile, KeyPathsThatReadAsDeletionsAreDropped) {
  // Found by the fuzzer: "[\\-\\\\]" normalises to "-", which was written as "[-]" and lost on reading.
  reg::HiveFile hive = reg::Parse("[\\\\-\\\\\\\\][\n\"a\"=\"1\"\n[x]\n");
  // The key that normalises to "-" is dropped together with its value, leaving only [x], and
  // serialising after parsing gives the same text again.
  ASSERT_EQ(hive.keys.size(), 1u);
  EXPECT_EQ(hive.keys[0].path, "x");
  EXPECT_EQ(reg::Serialise(reg::Parse(reg::Serialise(hive))), reg::Serialise(hive));
}

TEST(RegFile, ParseOfSerialiseIsTheSame) {
  reg::HiveFile hive;
  // AddKey returns a reference to the new key; each value is given as name, type, text and dword.
  reg::Key& k = hive.AddKey("A\\B");
  k.values.push_back({"", reg::Value::Type::String, "\\\"\\\\", 0});
  k.values.push_back({"n\"ame\\", reg::Value::Type::Dword, "", 0x1234abcd});
  hive.AddKey("C");
  reg::HiveFile again = reg::Parse(reg::Serialise(hive));
  ASSERT_EQ(again.keys.size(), 2u);
  EXPECT_EQ(again.keys[0].path, "A\\B");
  ASSERT_EQ(again.keys[0].values.size(), 2u);
  EXPECT_EQ(again.keys[0].values[0].text, "\\\"\\\\");
  EXPECT_EQ(again.keys[0].values[1].name, "n\"ame\\");
  EXPECT_EQ(again.keys[0].values[1].dword, 0x1234abcdu);
  EXPECT_EQ(reg::Serialise(again), reg::Serialise(hive));
}

// Each UTF-8 name is folded through the code page: ß has no upper-case form and matches itself, Ä
// matches ä and Š matches š, yet two Cyrillic letters that both map to '?' still compare unequal.
TEST(RegFile, NamesCompareWithoutCaseButKeepForeignLettersApart) {
  EXPECT_TRUE(reg::SameName("Stra\xC3\x9F" "e \xC3\x84", "STRA\xC3\x9F" "E \xC3\xA4"));  // ß stays, Ä = ä
  EXPECT_TRUE(reg::SameName("\xC5\xA0", "\xC5\xA1"));                            // Š = š
  EXPECT_FALSE(reg::SameName("\xD0\x96", "\xD0\x94"));  // Ж and Д are both "?" in the code page
  EXPECT_FALSE(reg::SameName("ab", "abc"));
}

TEST(RegFile, NormalisesKeyPaths) {
  // Leading and trailing backslashes are stripped, doubled ones are collapsed, and a leading HKEY_
  // root is dropped only at the start of the path.
  EXPECT_EQ(reg::NormaliseKeyPath("\\A\\\\B\\"), "A\\B");
  EXPECT_EQ(reg::NormaliseKeyPath("HKEY_LOCAL_MACHINE\\Software"), "Software");
  EXPECT_EQ(reg::NormaliseKeyPath("Software\\HKLM"), "Software\\HKLM");
  EXPECT_EQ(reg::NormaliseKeyPath(""), "");
}

}  // namespace
}  // namespace pvpad::platform
