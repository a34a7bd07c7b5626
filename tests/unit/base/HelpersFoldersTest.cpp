/*
 * Tests the folder helpers that locate the host program, the signing application and the driver's
 * data folder, and the customer name read from a little-endian UTF-16 file. It also tests
 * TFileFinder's search order and result caching, and the resource overrides that GetResource
 * prefers over built-in data. Several tests write registry values under LocalMachine and
 * CurrentUser, and those values stay for the rest of the process. The resource test removes its
 * own override and decipherer at the end.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "TestEnvironment.h"
#include "base/FileFinder.h"
#include "base/Helpers.h"
#include "base/ResourceOverrides.h"
#include "platform/Paths.h"
#include "platform/Registry.h"

namespace pvpad {
namespace {

using platform::Hive;
using platform::Registry;

// Lays each UTF-16 code unit out as its low byte then its high byte, so u"Ab" becomes the four
// bytes 'A', 0, 'b', 0.
std::string Utf16Le(std::u16string_view text) {
  std::string bytes;
  for (char16_t c : text) {
    bytes += char(c & 0xFF);
    bytes += char(c >> 8);
  }
  return bytes;
}

TEST(CustomerName, FileSizesMarksAndTrimming) {
  const std::string folder = test::MakeTempFolder("customer");
  const std::u16string a129(129, u'A');
  struct Case {
    const char* what;
    std::string bytes;
    std::u16string name;
  };
  // The size limit lies between 259 and 260 bytes. The 129 units make 258 bytes; one stray byte
  // more still gives the full name, and two more reject the file as a whole. Trimming removes
  // blanks, control characters and a leading byte-order mark from both ends only, so the inner
  // blank of the two-word name stays.
  const Case cases[] = {
      {"259 bytes are read, the odd last byte ignored", Utf16Le(a129) + "X", a129},
      {"260 bytes are too long", Utf16Le(a129) + "XY", u""},
      {"CR LF trimmed", Utf16Le(u"Acme\r\n"), u"Acme"},
      {"byte-order mark dropped", "\xFF\xFE" + Utf16Le(u"Acme"), u"Acme"},
      {"mark and blanks", "\xFF\xFE" + Utf16Le(u"  Acme Corp\t\r\n"), u"Acme Corp"},
      {"control characters at both ends", Utf16Le(u"\x01\x1F" u"M\u00FCller\x1F"), u"Müller"},
      {"empty file", "", u""},
      {"one byte", "A", u""},
      {"only blanks", Utf16Le(u"   \r\n"), u""},
  };
  for (const Case& c : cases) {
    const std::string file = folder + "/customer.name";
    ASSERT_TRUE(WriteAnsiStringToFile(file, c.bytes));
    EXPECT_EQ(ReadCustomerNameFile(file), c.name) << c.what;
  }
  EXPECT_EQ(ReadCustomerNameFile(folder + "/missing.name"), u"");
  // A folder cannot be read as a file, so it also gives an empty name.
  EXPECT_EQ(ReadCustomerNameFile(folder), u"");
}

TEST(CustomerName, CachedForTheProcess) {
  // The name itself is not fixed here; repeated calls only have to return the same text.
  const std::u16string first = GetCustomerName();
  EXPECT_EQ(GetCustomerName(), first);
}

TEST(Folders, ModuleAndHostFolders) {
  const std::string host = GetHostExeFolder();
  ASSERT_FALSE(host.empty());
  EXPECT_EQ(host.back(), '/');
  // A null address stands for the host program, so it yields the same folder as GetHostExeFolder.
  EXPECT_EQ(host, GetModuleFolder(nullptr));
  EXPECT_EQ(host, AddTrailingBackslash(FolderOfPath(platform::HostExePath())));
  const std::string library = GetLibraryFolder();
  EXPECT_EQ(library.back(), '/');
  EXPECT_TRUE(platform::FolderExists(library));
  // Our unit tests link the core statically: the library's folder is the program's.
  EXPECT_EQ(library, host);
  static const int local = 0;
  // An address inside the test binary maps to the binary's own folder, and a static local gives
  // such an address.
  EXPECT_EQ(GetModuleFolder(&local), host);
}

TEST(Folders, SigningApplicationFolderFromTheRegistry) {
  const char* kKey = "SOFTWARE\\Pennavox\\InkwellSuite";
  const std::string host = GetHostExeFolder();
  // Before any InstallDir value is written, the host folder is the answer.
  EXPECT_EQ(GetSigningAppFolderFor(u""), host);

  ASSERT_TRUE(Registry::WriteString(Hive::LocalMachine, kKey, "InstallDir", "/opt/inkwell/"));
  EXPECT_EQ(GetSigningAppFolderFor(u""), "/opt/inkwell/");
  ASSERT_TRUE(Registry::WriteString(Hive::LocalMachine, kKey, "InstallDir", "/opt/inkwell/bin/inkwell"));
  // A value that does not end in a slash is taken as a file path: its last part is dropped, and
  // the folder is kept with its trailing slash.
  EXPECT_EQ(GetSigningAppFolderFor(u""), "/opt/inkwell/bin/");
  // A customer's own installation has its own key; without it the host folder is used.
  EXPECT_EQ(GetSigningAppFolderFor(u"Acme"), host);
  // A customer's key is the base key name followed by " for " and the customer name.
  ASSERT_TRUE(Registry::WriteString(Hive::LocalMachine, std::string(kKey) + " for Acme", "InstallDir",
                                    "/srv/acme-inkwell/"));
  EXPECT_EQ(GetSigningAppFolderFor(u"Acme"), "/srv/acme-inkwell/");
  // The customer's key does not change the answer for an empty customer name.
  EXPECT_EQ(GetSigningAppFolderFor(u""), "/opt/inkwell/bin/");
  // A value without any folder part falls back to the host's folder.
  ASSERT_TRUE(Registry::WriteString(Hive::LocalMachine, kKey, "InstallDir", "inkwell"));
  EXPECT_EQ(GetSigningAppFolderFor(u""), host);
  // HKEY_CURRENT_USER is not asked.
  ASSERT_TRUE(Registry::DeleteValue(Hive::LocalMachine, kKey, "InstallDir"));
  ASSERT_TRUE(Registry::WriteString(Hive::CurrentUser, kKey, "InstallDir", "/home/x/"));
  EXPECT_EQ(GetSigningAppFolderFor(u""), host);
  // GetSigningAppFolder takes no customer name; here it only has to give some folder.
  EXPECT_FALSE(GetSigningAppFolder().empty());
}

TEST(Folders, DriverDataFolder) {
  const char* kKey = "SOFTWARE\\Pennavox\\Driver";
  // Without a setting: below the user's configuration folder (the sandbox's), created.
  const char* xdg = std::getenv("XDG_CONFIG_HOME");
  // The test environment must set XDG_CONFIG_HOME to a sandbox folder, and the default data folder
  // lies below it.
  ASSERT_NE(xdg, nullptr);
  const std::string expected = std::string(xdg) + "/Pennavox/Driver/";
  EXPECT_EQ(GetDriverDataFolder(), expected);
  EXPECT_TRUE(platform::FolderExists(expected));

  // "IniDir" is used as it stands, and made with its parents.
  const std::string iniDir = test::MakeTempFolder("inidir") + "/deep/er";
  ASSERT_TRUE(Registry::WriteString(Hive::LocalMachine, kKey, "IniDir", iniDir));
  // A set value comes back exactly as written, with no trailing slash added, unlike the default.
  EXPECT_EQ(GetDriverDataFolder(), iniDir);
  EXPECT_TRUE(platform::FolderExists(iniDir));
  ASSERT_TRUE(Registry::WriteString(Hive::LocalMachine, kKey, "IniDir", ""));
  // An empty IniDir counts as no setting and gives the default again.
  EXPECT_EQ(GetDriverDataFolder(), expected);
}

TEST(FileFinder, FirstFolderInListOrderWins) {
  const std::string a = test::MakeTempFolder("finder-a");
  const std::string b = test::MakeTempFolder("finder-b");
  const std::string c = test::MakeTempFolder("finder-c");
  ASSERT_TRUE(WriteAnsiStringToFile(b + "/libfind.so", "b"));
  ASSERT_TRUE(WriteAnsiStringToFile(c + "/libfind.so", "c"));
  {
    TFileFinder finder("libfind.so");
    finder.FolderAddBack(a);
    // The folder is kept as it was added, so its trailing slash is not doubled in the path, and
    // GetFolder returns it with the slash.
    finder.FolderAddBack(b + "/");
    finder.FolderAddBack(c);
    EXPECT_EQ(finder.GetFilePath(), b + "/libfind.so");
    EXPECT_TRUE(finder.FileAvailable());
    EXPECT_EQ(finder.GetFolder(), b + "/");
  }
  {
    TFileFinder finder("libfind.so");
    finder.FolderAddBack(a);
    finder.FolderAddBack(b);
    // FolderAddFront puts c ahead of the folders added earlier, so c wins over b even though it
    // was added last.
    finder.FolderAddFront(c);
    EXPECT_EQ(finder.FolderList(), (std::vector<std::string>{c, a, b}));
    EXPECT_EQ(finder.GetFilePath(), c + "/libfind.so");
  }
}

TEST(FileFinder, SearchesAgainUntilFoundThenKeepsTheResult) {
  const std::string a = test::MakeTempFolder("finder-later");
  TFileFinder finder("late.bin");
  finder.FolderAddBack(a);
  // With no hit yet, both the path and its folder are empty and nothing is cached.
  EXPECT_EQ(finder.GetFilePath(), "");
  EXPECT_FALSE(finder.FileAvailable());
  EXPECT_EQ(finder.GetFolder(), "");
  ASSERT_TRUE(WriteAnsiStringToFile(a + "/late.bin", "x"));
  EXPECT_EQ(finder.GetFilePath(), a + "/late.bin");
  // Found once, the path is not checked again.
  ASSERT_TRUE(platform::DeleteFile(a + "/late.bin"));
  // The remembered path still comes back after the file is gone.
  EXPECT_EQ(finder.GetFilePath(), a + "/late.bin");
  EXPECT_EQ(TFileFinder("none").GetFilePath(), "");  // no folders at all
}

TEST(Resources, OverridesAreCopiedAndReplacedByExactName) {
  TResourceOverrides overrides;
  char data[] = {'k', 'e', 'y', '\0', '1'};
  overrides.OverrideResource("IDR_ROOT_PUBLIC", data, sizeof data);
  // OverrideResource keeps its own copy of the bytes, embedded zero included, so changing the
  // caller's buffer afterwards has no effect.
  data[0] = 'X';  // the caller's block may change or go away
  EXPECT_EQ(overrides.GetOverride("IDR_ROOT_PUBLIC"), std::string("key\0" "1", 5));
  // Names are matched with case.
  EXPECT_EQ(overrides.GetOverride("idr_root_public"), std::nullopt);
  overrides.OverrideResource("IDR_ROOT_PUBLIC", "new", 3);
  EXPECT_EQ(overrides.GetOverride("IDR_ROOT_PUBLIC"), "new");
  overrides.OverrideResource("IDR_ROOT_PRIVATE", nullptr, 10);  // null data is empty data
  EXPECT_EQ(overrides.GetOverride("IDR_ROOT_PRIVATE"), "");
  // Replacing a name adds no entry: two names give two entries.
  EXPECT_EQ(overrides.Count(), 2u);
  overrides.Clear();
  EXPECT_EQ(overrides.Count(), 0u);
}

// Puts the passphrase in front of its output, so a deciphered result would differ from the stored
// bytes and the test could tell.
bool FakeDecipher(std::string_view enciphered, std::string_view passphrase, std::string& plain) {
  plain = std::string(passphrase) + ":" + std::string(enciphered);
  return true;
}

TEST(Resources, GetResourcePrefersTheOverride) {
  std::string data = "stale";
  // On failure the output string is emptied rather than keeping its old content.
  EXPECT_FALSE(GetResource("PVPAD_TEST_NO_SUCH_RESOURCE", "", data));
  EXPECT_EQ(data, "");
  EXPECT_EQ(GetRawResource("PVPAD_TEST_NO_SUCH_RESOURCE"), "");

  // The override goes into the process-wide store that ResourceOverrides() returns, and that store
  // is cleared below.
  SetResourceOverride("PVPAD_TEST_RES", "plain bytes", 11);
  SetResourceDecipher(&FakeDecipher);
  // Overrides are used as they are, never deciphered.
  EXPECT_TRUE(GetResource("PVPAD_TEST_RES", "pass", data));
  EXPECT_EQ(data, "plain bytes");
  // A missing resource stays missing with a decipherer installed.
  EXPECT_FALSE(GetResource("PVPAD_TEST_NO_SUCH_RESOURCE", "pass", data));
  SetResourceDecipher(nullptr);
  ResourceOverrides().Clear();
  // Once the override is cleared the name is not found, which shows it was never a built-in
  // resource.
  EXPECT_FALSE(GetResource("PVPAD_TEST_RES", "pass", data));
}

}  // namespace
}  // namespace pvpad
