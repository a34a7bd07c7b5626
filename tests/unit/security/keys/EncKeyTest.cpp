// The key container: both file forms built here from their byte tables (CRC
// from zlib, SHA-256 from OpenSSL), the hex text and OpenSSL key text.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <sstream>
#include <string>

#include "../encryptors/KeyTestSupport.h"
#include "../crypto/OracleSupport.h"
#include "security/encryptors/OpenSsl.h"
#include "security/encryptors/RsaOpenSslEncryptor.h"
#include "security/keys/EncKey.h"

namespace pvpad {
namespace {

using test::OpenSslDigest;

std::string Le16(unsigned v) { return {char(v & 0xFF), char((v >> 8) & 0xFF)}; }
std::string Le32(uint32_t v) { return Le16(v & 0xFFFF) + Le16(v >> 16); }
std::string Counted(const std::string& s) { return Le16(unsigned(s.size())) + s; }

const std::string kData1 = std::string("\x01\x02\x03\x00\xFF", 5);
const std::string kData2 = "exponent";
const std::string kGuidBytes = std::string("\x10\x32\x54\x76\x98\xBA\xDC\xFE\x01\x23\x45\x67\x89\xAB\xCD\xEF", 16);

// First form: magic, type, algorithm, size, two counted parts, CRC-32 (from 0,
// no final inversion: the complement of zlib's crc32 seeded with all ones).
std::string FirstFormImage() {
  std::string body = "PennavoxEK" + std::string{char(ektPrivate), char(eaBlowfish)} + Le16(448) +
                     Counted(kData1) + Counted(kData2);
  const uint32_t crc = ~uint32_t(crc32(0xFFFFFFFFUL, reinterpret_cast<const Bytef*>(body.data()), uInt(body.size())));
  return body + Le32(crc);
}

std::string SecondFormBody() {
  return "Pennavox EK V02" + std::string{char(ektPrivate), char(eaRSA), char(ekpHash)} + Le16(1024) +
         Counted(kData1) + Counted(kData2) + Counted("Ann") + Counted("Smith") + Counted("Acme") +
         Counted("note") + kGuidBytes;
}

std::string SecondFormImage() {
  const std::string body = SecondFormBody();
  return body + OpenSslDigest("SHA256", body.data(), body.size());
}

void ExpectSecondFormFields(const TEncKey& key) {
  EXPECT_EQ(key.Version, 2);
  EXPECT_EQ(key.KeyType, ektPrivate);
  EXPECT_EQ(key.Algorithm, eaRSA);
  EXPECT_EQ(key.Purpose, ekpHash);
  EXPECT_EQ(key.Size, 1024);
  EXPECT_EQ(key.GetBinaryData1String(), kData1);
  EXPECT_EQ(key.GetBinaryData2String(), kData2);
  EXPECT_EQ(key.FirstName, "Ann");
  EXPECT_EQ(key.LastName, "Smith");
  EXPECT_EQ(key.Company, "Acme");
  EXPECT_EQ(key.Annotation, "note");
  EXPECT_EQ(key.GetGUIDString(), "1032547698BADCFE0123456789ABCDEF");
}

void ExpectDefaults(const TEncKey& key) {
  EXPECT_EQ(key.Version, 1);
  EXPECT_EQ(key.KeyType, ektPublic);
  EXPECT_EQ(key.Algorithm, eaRSA);
  EXPECT_EQ(key.Purpose, ekpBiodata);
  EXPECT_EQ(key.Size, 0);
  EXPECT_EQ(key.Data1Size(), 0);
  EXPECT_EQ(key.Data2Size(), 0);
  EXPECT_EQ(key.Data1(), nullptr);
  EXPECT_TRUE(key.FirstName.empty() && key.LastName.empty() && key.Company.empty() && key.Annotation.empty());
  EXPECT_EQ(key.GetGUIDString(), std::string(32, '0'));
}

// A key with every field set, for the writers.
void FillSecondFormKey(TEncKey& key) {
  key.KeyType = ektPrivate;
  key.Algorithm = eaRSA;
  key.Purpose = ekpHash;
  key.Size = 1024;
  key.SetData1(kData1.data(), uint16_t(kData1.size()));
  key.SetData2(kData2.data(), uint16_t(kData2.size()));
  key.FirstName = "Ann";
  key.LastName = "Smith";
  key.Company = "Acme";
  key.Annotation = "note";
  key.GUID = {0x76543210, 0xBA98, 0xFEDC, {0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF}};
}

struct FileCase {
  const char* name;
  std::string image;  // empty name of file below: no file at all
  bool readable;
  int version;
};

std::vector<FileCase> FileCases() {
  const std::string v1 = FirstFormImage();
  const std::string v2 = SecondFormImage();
  std::vector<FileCase> cases = {
      {"v1 good", v1, true, 1},
      {"v1 trailing bytes ignored", v1 + "trailing", true, 1},
      {"v2 good", v2, true, 2},
      {"v2 one byte longer", v2 + "x", false, 0},
      {"v2 one byte shorter", v2.substr(0, v2.size() - 1), false, 0},
      {"no magic", "Pennavox EK V01" + v2.substr(15), false, 0},
      {"empty file", "", false, 0},
  };
  std::string flipped1 = v1;
  flipped1.back() = char(flipped1.back() ^ 0x01);
  cases.push_back({"v1 trailer bit flipped", flipped1, false, 0});
  std::string flipped2 = v2;
  flipped2[v2.size() - 5] = char(flipped2[v2.size() - 5] ^ 0x10);
  cases.push_back({"v2 digest bit flipped", flipped2, false, 0});
  std::string flippedBody = v2;
  flippedBody[16] = char(flippedBody[16] ^ 0x01);
  cases.push_back({"v2 field bit flipped", flippedBody, false, 0});
  // Cut inside or after each field of the first form, trailer included.
  for (size_t cut = 10; cut < v1.size(); ++cut) cases.push_back({"v1 cut", v1.substr(0, cut), false, 0});
  return cases;
}

TEST(EncKeyFile, ReadsEachFixtureAsItsFormSays) {
  const std::string folder = test::MakeTempFolder("keyfiles");
  for (const FileCase& c : FileCases()) {
    SCOPED_TRACE(std::string(c.name) + " (" + std::to_string(c.image.size()) + " bytes)");
    const std::string path = folder + "/key.bin";
    test::WriteFileBytes(path, c.image);
    TEncKey key;
    key.Size = 77;  // a failed read leaves the defaults, not this
    EXPECT_EQ(key.LoadFromFile(path), c.readable);
    if (!c.readable) {
      ExpectDefaults(key);
      continue;
    }
    EXPECT_EQ(key.Version, c.version);
    if (c.version == 2) {
      ExpectSecondFormFields(key);
    } else {
      EXPECT_EQ(key.KeyType, ektPrivate);
      EXPECT_EQ(key.Algorithm, eaBlowfish);
      EXPECT_EQ(key.Size, 448);
      EXPECT_EQ(key.Purpose, ekpBiodata);  // the first form has none: default
      EXPECT_EQ(key.GetBinaryData1String(), kData1);
      EXPECT_EQ(key.GetBinaryData2String(), kData2);
      EXPECT_EQ(key.GetGUIDString(), std::string(32, '0'));
    }
  }
  TEncKey key;
  EXPECT_FALSE(key.LoadFromFile(folder + "/no-such-file"));
  ExpectDefaults(key);
}

TEST(EncKeyFile, BufferFormRefusesWhatTheFileFormRefuses) {
  const std::string v2 = SecondFormImage();
  TEncKey key;
  EXPECT_TRUE(key.LoadFromBufferV2(v2.data(), int32_t(v2.size())));
  ExpectSecondFormFields(key);
  for (int32_t size : {int32_t(v2.size()) - 1, int32_t(v2.size()) - 32, 15, 3, 0}) {
    TEncKey shorter;
    EXPECT_FALSE(shorter.LoadFromBufferV2(v2.data(), size)) << size;
  }
  EXPECT_FALSE(key.LoadFromBufferV2(nullptr, 100));
  EXPECT_FALSE(key.LoadFromBufferV2(v2.data(), -1));
}

TEST(EncKeyFile, SaveWritesTheSecondFormByteForByteWithMode0600) {
  TEncKey key;
  FillSecondFormKey(key);
  const std::string path = test::MakeTempFolder("savekey") + "/key.bin";
  ASSERT_TRUE(key.SaveToFile(path));
  EXPECT_EQ(test::ReadFileBytes(path), SecondFormImage());
  struct stat st {};
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  std::ostringstream stream;
  stream << "head";
  key.SaveToStreamV2(stream);
  EXPECT_EQ(stream.str(), "head" + SecondFormImage());

  TEncKey back;
  ASSERT_TRUE(back.LoadFromFile(path));
  ExpectSecondFormFields(back);
  EXPECT_FALSE(key.SaveToFile(test::MakeTempFolder("savekey") + "/no/such/folder/key.bin"));
}

TEST(EncKeyFile, SavingOverAReadableFileOrASymlinkLeavesTheKeyTheOwnersAlone) {
  TEncKey key;
  FillSecondFormKey(key);
  const std::string folder = test::MakeTempFolder("savekey");
  auto mode = [](const std::string& path) {
    struct stat st {};
    return lstat(path.c_str(), &st) == 0 ? unsigned(st.st_mode & 07777) : 0u;
  };
  // An older key file readable by others.
  const std::string readable = folder + "/readable.bin";
  test::WriteFileBytes(readable, "old key");
  ASSERT_EQ(chmod(readable.c_str(), 0644), 0);
  ASSERT_TRUE(key.SaveToFile(readable));
  EXPECT_EQ(mode(readable), 0600u);
  EXPECT_EQ(test::ReadFileBytes(readable), SecondFormImage());
  // A narrower mode stays as narrow.
  ASSERT_EQ(chmod(readable.c_str(), 0400), 0);
  ASSERT_TRUE(key.SaveToFile(readable));
  EXPECT_EQ(mode(readable), 0400u);
  // A symlink to a 0644 file: the key replaces the link, the target is untouched.
  const std::string target = folder + "/target.txt", link = folder + "/link.bin";
  test::WriteFileBytes(target, "someone else's file");
  ASSERT_EQ(chmod(target.c_str(), 0644), 0);
  ASSERT_EQ(symlink(target.c_str(), link.c_str()), 0);
  ASSERT_TRUE(key.SaveToFile(link));
  struct stat st {};
  ASSERT_EQ(lstat(link.c_str(), &st), 0);
  EXPECT_TRUE(S_ISREG(st.st_mode));
  EXPECT_EQ(mode(link), 0600u);
  EXPECT_EQ(test::ReadFileBytes(link), SecondFormImage());
  EXPECT_EQ(mode(target), 0644u);
  EXPECT_EQ(test::ReadFileBytes(target), "someone else's file");
}

TEST(EncKeyFile, NameFieldsLongerThanTheirCountAreRefusedNotCut) {
  const std::string folder = test::MakeTempFolder("longname");
  std::string TEncKey::*const fields[] = {&TEncKey::FirstName, &TEncKey::LastName, &TEncKey::Company,
                                          &TEncKey::Annotation};
  for (std::string TEncKey::*field : fields) {
    for (size_t length : {size_t{65535}, size_t{65536}}) {
      SCOPED_TRACE(length);
      TEncKey key;
      FillSecondFormKey(key);
      key.*field = std::string(length, 'n');
      const bool fits = length <= 65535;
      const std::string path = folder + "/key" + std::to_string(length) + ".bin";
      EXPECT_EQ(key.SaveToFile(path), fits);
      const std::string text = key.GetAsString();
      EXPECT_EQ(text.empty(), !fits);
      if (!fits) continue;
      TEncKey fromFile, fromText;
      ASSERT_TRUE(fromFile.LoadFromFile(path));
      ASSERT_TRUE(fromText.FromString(text));
      EXPECT_EQ(fromFile.*field, key.*field);
      EXPECT_EQ(fromText.*field, key.*field);
    }
  }
}

TEST(EncKeyText, RoundTripKeepsEveryFieldAndCarriesItsDigest) {
  TEncKey key;
  FillSecondFormKey(key);
  const std::string text = key.GetAsString();
  ASSERT_GT(text.size(), 64u);
  EXPECT_EQ(text.substr(0, 4), "0F00");
  const std::string body = text.substr(0, text.size() - 64);
  EXPECT_EQ(text.substr(text.size() - 64), test::Hex(OpenSslDigest("SHA256", body.data(), body.size())));
  // The body is the binary image's body in hex, with the magic as a counted string.
  EXPECT_EQ(body, "0F00" + test::Hex(SecondFormBody()));

  TEncKey back;
  ASSERT_TRUE(back.FromString(text));
  ExpectSecondFormFields(back);

  TEncKey fresh;
  EXPECT_EQ(fresh.GetAsString(), "");
  EXPECT_EQ(fresh.GetGUIDString(), std::string(32, '0'));
}

TEST(EncKeyText, FirstVariantReadsWithoutPurposeOrDigest) {
  // type 1, algorithm 2, size 256, Data1 = 3 bytes (lower-case digits allowed), Data2 empty, then ignored text.
  TEncKey key;
  ASSERT_TRUE(key.FromString("0102" "0001" "0300" "aabbcc" "0000" "whatever follows"));
  EXPECT_EQ(key.Version, 1);
  EXPECT_EQ(key.Purpose, ekpNone);
  EXPECT_EQ(key.KeyType, ektPrivate);
  EXPECT_EQ(key.Algorithm, eaAES);
  EXPECT_EQ(key.Size, 256);
  EXPECT_EQ(key.GetBinaryData1String(), "\xAA\xBB\xCC");
  EXPECT_EQ(key.Data2Size(), 0);
}

TEST(EncKeyText, RefusedTextsLeaveAClearedKey) {
  TEncKey valid;
  FillSecondFormKey(valid);
  const std::string text = valid.GetAsString();
  std::string lower = text;
  for (char& c : lower) c = char(std::tolower(static_cast<unsigned char>(c)));
  std::string flipped = text;
  flipped[40] = flipped[40] == '0' ? '1' : '0';
  const std::string magic = text.substr(0, 34);
  const struct {
    const char* name;
    std::string text;
  } cases[] = {
      {"size 0", "0102" "0000" "0300" "AABBCC" "0000"},
      {"both parts empty", "0102" "0001" "0000" "0000"},
      {"part longer than the text", "0102" "0001" "0500" "AABB" "0000"},
      {"magic, under 64 digest characters", magic + std::string(63, 'A')},
      {"magic alone", magic},
      {"valid text lower-cased", lower},
      {"one field digit changed", flipped},
      {"digest cut by one pair", text.substr(0, text.size() - 2)},
      {"empty", ""},
  };
  for (const auto& c : cases) {
    TEncKey key;
    key.Size = 5;
    key.FirstName = "x";
    EXPECT_FALSE(key.FromString(c.text)) << c.name;
    ExpectDefaults(key);
  }
}

TEST(EncKey, AssignCopiesEveryFieldDeeplyAndClearRestoresDefaults) {
  TEncKey source;
  FillSecondFormKey(source);
  source.Version = 2;
  TEncKey copy;
  copy.Assign(source);
  ExpectSecondFormFields(copy);
  EXPECT_NE(copy.Data1(), source.Data1());
  source.Clear();
  ExpectDefaults(source);
  ExpectSecondFormFields(copy);
}

class EncKeyOpenSsl : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    ASSERT_TRUE(InitOpenSsl());
    keys_ = new test::TOpenSslKeyFiles(test::MakeOpenSslKeys(1024));
  }
  static void TearDownTestSuite() {
    delete keys_;
    keys_ = nullptr;
  }
  static test::TOpenSslKeyFiles* keys_;
};
test::TOpenSslKeyFiles* EncKeyOpenSsl::keys_ = nullptr;

TEST_F(EncKeyOpenSsl, ReadsPemAndDerOfBothKinds) {
  const struct {
    const char* name;
    const std::string& text;
    TEncKeyType type;
  } cases[] = {
      {"private PEM", keys_->privatePem, ektPrivate},
      {"private DER", keys_->privateDer, ektPrivate},
      {"public PEM", keys_->publicPem, ektPublic},
      {"public DER", keys_->publicDer, ektPublic},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TEncKey key;
    ASSERT_TRUE(key.FromOpenSslString(c.text, c.type));
    EXPECT_EQ(key.Size, 1024);
    EXPECT_EQ(key.KeyType, c.type);
    EXPECT_EQ(key.Algorithm, eaRsaOpenSsl);
    EXPECT_EQ(key.Purpose, ekpBiodata);
    EXPECT_EQ(key.Company, "Pennavox GmbH");
    EXPECT_EQ(key.GetGUIDString(), "D28499F9209D6F489650EC9457C7D699");
    EXPECT_EQ(key.GetBinaryData1String(), c.text);
    // A key that loads can be used: each one against the openssl command.
    const std::string f = keys_->folder + "/";
    const std::string message = "used with the key it loaded";
    TRsaOpenSslEncryptor rsa;
    TEncBlock block;
    if (c.type == ektPrivate) {
      test::WriteFileBytes(f + "plain.bin", message);
      ASSERT_TRUE(test::OpenSslCommand("pkeyutl -encrypt -pubin -inkey " + f + "pub.pem -in " + f + "plain.bin -out " +
                                       f + "cipher.bin"));
      const std::string cipher = test::ReadFileBytes(f + "cipher.bin");
      const int32_t n = rsa.Decrypt(block, cipher.data(), uint32_t(cipher.size()), key);
      ASSERT_EQ(n, int32_t(message.size()));
      EXPECT_EQ(std::string(reinterpret_cast<const char*>(block.get()), size_t(n)), message);
    } else {
      const int32_t n = rsa.Encrypt(block, message.data(), uint32_t(message.size()), key);
      ASSERT_EQ(n, 128);
      test::WriteFileBytes(f + "cipher.bin", std::string(reinterpret_cast<const char*>(block.get()), size_t(n)));
      std::remove((f + "plain.bin").c_str());
      ASSERT_TRUE(test::OpenSslCommand("pkeyutl -decrypt -inkey " + f + "priv.pem -in " + f + "cipher.bin -out " + f +
                                       "plain.bin"));
      EXPECT_EQ(test::ReadFileBytes(f + "plain.bin"), message);
    }
  }
}

TEST_F(EncKeyOpenSsl, GarbageAndPasswordProtectedKeysFailAtOnceAndChangeNothing) {
  ASSERT_NE(keys_->encryptedPem.find("ENCRYPTED"), std::string::npos);
  const struct {
    const char* name;
    std::string text;
    TEncKeyType type;
  } cases[] = {
      {"garbage", "not a key at all", ektPrivate},
      {"garbage public", std::string(300, '\x30'), ektPublic},
      {"public text read as private", keys_->publicPem, ektPrivate},
      {"aes256-protected private key", keys_->encryptedPem, ektPrivate},
      {"empty", "", ektPublic},
  };
  for (const auto& c : cases) {
    TEncKey key;
    key.Size = 9;
    key.Company = "kept";
    EXPECT_FALSE(key.FromOpenSslString(c.text, c.type)) << c.name;
    EXPECT_EQ(key.Size, 9) << c.name;
    EXPECT_EQ(key.Company, "kept") << c.name;
    EXPECT_EQ(key.Algorithm, eaRSA) << c.name;
  }
}

}  // namespace
}  // namespace pvpad
