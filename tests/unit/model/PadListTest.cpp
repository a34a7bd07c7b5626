// The pad admission list ("DeviceList.ini"): its check value against OpenSSL's
// SHA-512, the file forms it accepts and refuses, and the filter over it.
#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "TestEnvironment.h"
#include "model/PadList.h"
#include "model/PadSerialFilter.h"

namespace pvpad {
namespace {

namespace fs = std::filesystem;

// The entries' bytes one after another, hashed by OpenSSL, as upper-case hex.
std::string OpenSslSha512(const std::vector<std::string>& entries) {
  // Entries are joined with no separator, so the value depends on their order and their exact
  // bytes.
  std::string all;
  for (const auto& e : entries) all += e;
  // 64 bytes is the SHA-512 digest size; n receives the number of bytes written.
  unsigned char digest[64];
  unsigned int n = 0;
  EVP_Digest(all.data(), all.size(), digest, &n, EVP_sha512(), nullptr);
  static const char* hex = "0123456789ABCDEF";
  // Two upper-case hex digits per byte, high nibble first.
  std::string out;
  for (unsigned i = 0; i < n; ++i) {
    out += hex[digest[i] >> 4];
    out += hex[digest[i] & 15];
  }
  return out;
}

std::string Lower(std::string s) {
  for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// Binary mode keeps the \r\n line ends exactly as given.
std::string WriteList(const std::string& text) {
  const std::string path = test::MakeTempFolder("padlist") + "/DeviceList.ini";
  std::ofstream(path, std::ios::binary) << text;
  return path;
}

TEST(PadList, CheckValueIsTheSha512OfTheEntriesInFileOrder) {
  const std::vector<std::string> entries{"SN-0001", "sn-0002", "AB=CD"};
  EXPECT_EQ(PadListCheckValue(entries), OpenSslSha512(entries));
  // An empty list hashes the empty input.
  EXPECT_EQ(PadListCheckValue({}), OpenSslSha512({}));
}

TEST(PadSerialFilter, FileFormsAndWhatTheyAdmit) {
  const std::string ab = OpenSslSha512({"SN1", "SN2"});
  // A missing file fails to load yet admits every pad. A check value that does not match fails and
  // admits none, whether it is the wrong hash, lower case, or taken over reordered entries. Quotes
  // around the value are accepted, and case duplicates load. Blanks around '=' and around entries
  // are trimmed before hashing, comment and blank lines are skipped, and an empty list admits
  // nothing, not even an empty number.
  struct Case {
    const char* name;
    std::string text;           // empty: no file
    bool loads;
    std::vector<std::string> admitted, refused;
  } cases[] = {
      {"missing", "", false, {"SN1", "anything"}, {}},
      {"valid", "[Common]\r\nSN1\r\nSN2\r\n[Security]\r\nValue=" + ab + "\r\n", true, {"SN1", "sn2"}, {"SN3"}},
      {"wrong hash", "[Common]\r\nSN1\r\nSN2\r\n[Security]\r\nValue=" + OpenSslSha512({"SN1"}) + "\r\n", false,
       {}, {"SN1", "SN2"}},
      {"lower-case hash", "[Common]\r\nSN1\r\nSN2\r\n[Security]\r\nValue=" + Lower(ab) + "\r\n", false, {},
       {"SN1"}},
      {"quoted", "[Common]\r\nSN1\r\nSN2\r\n[Security]\r\nValue=\"" + ab + "\"\r\n", true, {"SN1", "SN2"}, {}},
      {"reordered", "[Common]\r\nSN2\r\nSN1\r\n[Security]\r\nValue=" + ab + "\r\n", false, {}, {"SN1", "SN2"}},
      {"case duplicates",
       "[Common]\r\nSN1\r\nsn1\r\n[Security]\r\nValue=" + OpenSslSha512({"SN1", "sn1"}) + "\r\n", true, {"Sn1"},
       {"SN2"}},
      {"empty list", "[Common]\r\n[Security]\r\nValue=" + OpenSslSha512({}) + "\r\n", true, {}, {"SN1", ""}},
      {"blanks around =", "[Common]\r\nA = B\r\n  SN1  \r\n[Security]\r\nValue = " + OpenSslSha512({"A=B", "SN1"}) +
       "\r\n", true, {"A=B", "SN1"}, {"A = B"}},
      {"comments and blank lines", "[Common]\r\n; a comment\r\n\r\nSN1\r\n[Security]\r\nValue=" +
       OpenSslSha512({"SN1"}) + "\r\n", true, {"SN1"}, {"; a comment"}},
  };
  for (const Case& c : cases) {
    const std::string path =
        c.text.empty() ? test::MakeTempFolder("padlist") + "/DeviceList.ini" : WriteList(c.text);
    TPadSerialFilter filter;
    EXPECT_EQ(filter.LoadFromFile(path), c.loads) << c.name;
    // IsEnabled ignores case, as the sn2 and Sn1 lookups show.
    for (const auto& s : c.admitted) EXPECT_TRUE(filter.IsEnabled(s)) << c.name << ": " << s;
    for (const auto& s : c.refused) EXPECT_FALSE(filter.IsEnabled(s)) << c.name << ": " << s;
  }
}

// A path that exists but cannot be read counts as loaded and admits no pad, unlike a missing file.
TEST(PadSerialFilter, AListThatCannotBeReadAdmitsNoPad) {
  const std::string path = test::MakeTempFolder("padlist") + "/DeviceList.ini";
  fs::create_directories(path);  // a folder of that name
  TPadSerialFilter filter;
  EXPECT_FALSE(filter.LoadFromFile(path));
  EXPECT_TRUE(filter.Loaded());
  EXPECT_FALSE(filter.IsEnabled("SN1"));
}

// The pad's own number is compared, without regard to case; the settings-safe
// form (";" and "(" replaced) only finds a stored pad, whose own number is
// checked again once it is open.
TEST(PadSerialFilter, ThePadsOwnNumberIsComparedAndTheSettingsFormOnlyFindsAStoredPad) {
  const std::string path = WriteList("[Common]\r\nAB;CD\r\nXYwintab\r\n[Security]\r\nValue=" +
                                     OpenSslSha512({"AB;CD", "XYwintab"}) + "\r\n");
  TPadSerialFilter filter;
  ASSERT_TRUE(filter.LoadFromFile(path));
  struct Case {
    const char* number;
    bool enabled, mayBeEnabled;
  } cases[] = {
      {"AB;CD", true, false}, {"ab;cd", true, false},  {"AB_CD", false, true},    {"ab_cd", false, true},
      {"XYwintab", true, false}, {"XYwin-tab", false, true}, {"XYWINTAB", true, false}, {"AB;CE", false, false},
  };
  // Listed numbers match in any case but are never MayBeEnabled. AB_CD and XYwin-tab are only
  // MayBeEnabled, and AB;CE is neither.
  for (const Case& c : cases) {
    EXPECT_EQ(filter.IsEnabled(c.number), c.enabled) << c.number;
    EXPECT_EQ(filter.MayBeEnabled(c.number), c.mayBeEnabled) << c.number;
  }
}

TEST(PadList, WriteAndLoadRoundTrip) {
  const std::string path = test::MakeTempFolder("padlist") + "/DeviceList.ini";
  TPadList writer(path);
  // Write sorts the entries and drops case-insensitive duplicates, so sn2 is left out.
  ASSERT_TRUE(writer.Write({"SN2", "SN1", "sn2"}));
  EXPECT_EQ(writer.Entries(), (std::vector<std::string>{"SN1", "SN2"}));
  std::ifstream in(path, std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The first 20 bytes are the section header and the two sorted entries, each ending in \r\n.
  EXPECT_EQ(text.substr(0, 20), "[Common]\r\nSN1\r\nSN2\r\n");
  // The stored value is the hash of the sorted entries as written, so the check passes when the
  // file is read back.
  EXPECT_NE(text.find("Value=" + OpenSslSha512({"SN1", "SN2"})), std::string::npos);
  TPadList reader(path);
  ASSERT_TRUE(reader.Load());
  EXPECT_EQ(reader.Entries(), (std::vector<std::string>{"SN1", "SN2"}));
}

}  // namespace
}  // namespace pvpad
