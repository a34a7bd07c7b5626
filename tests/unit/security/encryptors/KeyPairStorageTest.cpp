// The stored device key pair: file names, contents and modes checked with the
// openssl command, the memory store, the password prompts and their cache,
// and the stored pairs a build must not or must replace.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "CertTestSupport.h"
#include "KeyPairPrefix.h"  // the build setting PVPAD_KEY_PAIR_PREFIX
#include "platform/PrivateFile.h"
#include "security/encryptors/DevicePassword.h"
#include "security/encryptors/KeyPairStorage.h"
#include "security/encryptors/KeyPairStorageMemory.h"

namespace pvpad {
namespace {

using certtest::OpenSslOutput;
using certtest::OpenSslSha256Hex;

constexpr uint32_t kPasswordOption = 0x400;
constexpr uint32_t kMemoryOption = 0x4000;
const std::string kStorePrefix(generated::kKeyPairPrefix, generated::kKeyPairPrefixLength);
const std::string kDevicePassword = "pass\xE9word";  // Windows-1252

// The stored key record as laid out: "v01", 16-bit length (low byte first)
// and the encrypted key, the password byte, 16-bit length and the hash.
struct TStoredKey {
  bool ok = false;
  std::string encrypted, hash;
  uint8_t flag = 0;
};

TStoredKey ParseStoredKey(const std::string& t) {
  TStoredKey k;
  if (t.size() < 5 || t.compare(0, 3, "v01") != 0) return k;
  const size_t n = uint8_t(t[3]) | size_t(uint8_t(t[4])) << 8;
  if (t.size() < 5 + n + 3) return k;
  k.encrypted = t.substr(5, n);
  k.flag = uint8_t(t[5 + n]);
  const size_t h = uint8_t(t[6 + n]) | size_t(uint8_t(t[7 + n])) << 8;
  if (t.size() < 8 + n + h) return k;
  k.hash = t.substr(8 + n, h);
  k.ok = true;
  return k;
}

class KeyPairStorage : public certtest::TCertFixture {
 protected:
  void SetUp() override {
    certtest::TCertFixture::SetUp();
    config_ = test::MakeTempFolder("keypairs");
    xdg_.emplace("XDG_CONFIG_HOME", config_.c_str());
    folder_ = config_ + "/Pennavox/Driver/";
    id_.DeviceSerial = "SN-7";
    id_.HddId = 0x01020304u;
    id_.UserName = "tester";
    ClearSigDevPasswordCache();
    ClearKeyPairMemoryStore();
    TDevicePasswordPrompts prompts;
    prompts.AskNew = [this]() -> std::optional<std::string> {
      ++askNew_;
      return newAnswer_;
    };
    prompts.Ask = [this](std::string_view hash) -> std::optional<std::string> {
      asked_.emplace_back(hash);
      return askAnswer_;
    };
    SetDevicePasswordPrompts(std::move(prompts));
  }
  void TearDown() override {
    SetDevicePasswordPrompts({});
    ClearSigDevPasswordCache();
    ClearKeyPairMemoryStore();
    xdg_.reset();
    certtest::TCertFixture::TearDown();
  }

  TSignProcessResult Build(uint32_t options, std::string& cert, std::string& key) {
    auto store = CreateKeyPairStorage(&id_, options);
    return store->BuildKeyPair(Pad(id_.DeviceSerial), "Pad", Stamp(2025, 7, 15, 12, 0, 0), cert, key);
  }
  TSignProcessResult Read(uint32_t options, std::string& cert, std::string& key) {
    return CreateKeyPairStorage(&id_, options)->ReadKeyPair(cert, key);
  }
  // Upper-case hex of SHA-256 over serial, HddId (low byte first), user; "44"
  // is the hex of the keys hash "D" without overrides.
  std::string BaseName() const {
    return OpenSslSha256Hex(id_.DeviceSerial + std::string("\x04\x03\x02\x01", 4) + id_.UserName) + "44";
  }
  std::string CertFile() const { return folder_ + BaseName() + ".der"; }
  std::string KeyFile() const { return folder_ + BaseName() + ".pem"; }
  // The encrypted key decrypted by the command under SHA-256 of the key source.
  static std::string OpenSslDecrypt(const std::string& encrypted, const std::string& keySource) {
    const std::string f = test::MakeTempFolder("enc") + "/";
    test::WriteFileBytes(f + "enc.bin", encrypted);
    return OpenSslOutput("enc -d -aes-256-cbc -nopad -iv 00000000000000000000000000000000 -K " +
                         OpenSslSha256Hex(keySource) + " -in " + f + "enc.bin");
  }
  static void ExpectPemAndSpaces(const std::string& text, const std::string& pem) {
    ASSERT_FALSE(pem.empty());
    EXPECT_EQ(text.rfind(pem, 0), 0u);
    EXPECT_EQ(text.find_first_not_of(' ', pem.size()), std::string::npos);
    EXPECT_EQ(text.size() % 16, 0u);
  }

  std::string config_, folder_;
  std::optional<certtest::TScopedEnv> xdg_;
  TKeyPairStorageId id_;
  int askNew_ = 0;
  std::vector<std::string> asked_;
  std::optional<std::string> newAnswer_ = kDevicePassword;
  std::optional<std::string> askAnswer_ = kDevicePassword;
};

TEST_F(KeyPairStorage, FilesAreNamedAndFilledAsTheCommandReadsThem) {
  std::string cert, key;
  ASSERT_EQ(Build(0, cert, key), sprOk);
  EXPECT_EQ(CreateKeyPairStorage(&id_, 0)->CertFileName(), CertFile());
  EXPECT_EQ(test::ReadFileBytes(CertFile()), cert);
  EXPECT_TRUE(test::OpenSslCommand("x509 -inform DER -in " + CertFile() + " -noout"));
  const TStoredKey stored = ParseStoredKey(test::ReadFileBytes(KeyFile()));
  ASSERT_TRUE(stored.ok);
  EXPECT_EQ(stored.flag, 0);
  EXPECT_TRUE(stored.hash.empty());
  ExpectPemAndSpaces(OpenSslDecrypt(stored.encrypted, kStorePrefix + "16909060" + "tester"), key);
  EXPECT_EQ(askNew_, 0);
  // A later store reads the pair back (the key with its padding spaces).
  std::string cert2, key2;
  ASSERT_EQ(Read(0, cert2, key2), sprOk);
  EXPECT_EQ(cert2, cert);
  ExpectPemAndSpaces(key2, key);
}

// Also run unprivileged: the key files are the user's alone whatever the umask.
TEST_F(KeyPairStorage, FoldersAre0700AndFiles0600) {
  const mode_t old = umask(0);
  std::string cert, key;
  const TSignProcessResult result = Build(0, cert, key);
  umask(old);
  ASSERT_EQ(result, sprOk);
  EXPECT_EQ(platform::FileMode(config_ + "/Pennavox"), 0700);
  EXPECT_EQ(platform::FileMode(folder_), 0700);
  EXPECT_EQ(platform::FileMode(CertFile()), 0600);
  EXPECT_EQ(platform::FileMode(KeyFile()), 0600);
}

TEST_F(KeyPairStorage, MemoryStoreUsesUnderscoreNamesAndWritesNothing) {
  std::string cert, key;
  ASSERT_EQ(Build(kMemoryOption, cert, key), sprOk);
  auto store = CreateKeyPairStorage(&id_, kMemoryOption);
  EXPECT_EQ(store->CertFileName(), BaseName() + "_der");
  EXPECT_EQ(store->KeyFileName(), BaseName() + "_pem");
  EXPECT_FALSE(std::filesystem::exists(config_ + "/Pennavox"));
  std::string cert2, key2;
  ASSERT_EQ(store->ReadKeyPair(cert2, key2), sprOk);
  EXPECT_EQ(cert2, cert);
  ExpectPemAndSpaces(key2, key);
  // The disk store knows nothing of it.
  EXPECT_EQ(Read(0, cert2, key2), sprError);
}

TEST_F(KeyPairStorage, PasswordIsAskedOncePerProcess) {
  std::string cert, key;
  ASSERT_EQ(Build(kPasswordOption, cert, key), sprOk);
  EXPECT_EQ(askNew_, 1);
  const TStoredKey stored = ParseStoredKey(test::ReadFileBytes(KeyFile()));
  ASSERT_TRUE(stored.ok);
  EXPECT_EQ(stored.flag, 1);
  EXPECT_EQ(crypto::StringToHex(stored.hash), OpenSslSha256Hex(kDevicePassword));
  ExpectPemAndSpaces(OpenSslDecrypt(stored.encrypted, kStorePrefix + "16909060" + "tester" + kDevicePassword), key);
  // The password of the build is the process's: no prompt.
  std::string c, k;
  ASSERT_EQ(Read(kPasswordOption, c, k), sprOk);
  EXPECT_TRUE(asked_.empty());
  // A new process (the cache cleared) asks once, with the stored hash.
  ClearSigDevPasswordCache();
  ASSERT_EQ(Read(kPasswordOption, c, k), sprOk);
  ASSERT_EQ(Read(kPasswordOption, c, k), sprOk);
  ASSERT_EQ(asked_.size(), 1u);
  EXPECT_EQ(asked_[0], stored.hash);
  ExpectPemAndSpaces(k, key);
  // Cancel, and a wrong password, give no key.
  ClearSigDevPasswordCache();
  askAnswer_.reset();
  EXPECT_EQ(Read(kPasswordOption, c, k), sprCancelled);
  EXPECT_TRUE(c.empty() && k.empty());
  askAnswer_ = "wrong";
  EXPECT_EQ(Read(kPasswordOption, c, k), sprError);
  EXPECT_TRUE(c.empty() && k.empty());
  EXPECT_TRUE(SigDevPasswordCache().empty());
}

TEST_F(KeyPairStorage, CancelledNewPasswordWritesNothing) {
  newAnswer_.reset();
  std::string cert = "x", key = "y";
  EXPECT_EQ(Build(kPasswordOption, cert, key), sprCancelled);
  EXPECT_EQ(askNew_, 1);
  EXPECT_TRUE(cert.empty() && key.empty());
  EXPECT_FALSE(std::filesystem::exists(CertFile()));
  EXPECT_FALSE(std::filesystem::exists(KeyFile()));
}

TEST_F(KeyPairStorage, PasswordSwitchedOnReplacesAnUnprotectedPair) {
  std::string cert, key;
  ASSERT_EQ(Build(0, cert, key), sprOk);
  const std::string oldKeyFile = test::ReadFileBytes(KeyFile());
  std::string c, k;
  EXPECT_EQ(Read(kPasswordOption, c, k), sprError);
  ASSERT_EQ(Build(kPasswordOption, c, k), sprOk);
  EXPECT_NE(test::ReadFileBytes(CertFile()), cert);
  EXPECT_NE(test::ReadFileBytes(KeyFile()), oldKeyFile);
  EXPECT_EQ(ParseStoredKey(test::ReadFileBytes(KeyFile())).flag, 1);
}

TEST_F(KeyPairStorage, PasswordSwitchedOffLeavesAProtectedPairAlone) {
  std::string cert, key;
  ASSERT_EQ(Build(kPasswordOption, cert, key), sprOk);
  const std::string certBytes = test::ReadFileBytes(CertFile());
  const std::string keyBytes = test::ReadFileBytes(KeyFile());
  test::TLogRecorder log;
  std::string c = "x", k = "y";
  EXPECT_EQ(Read(0, c, k), sprError);
  EXPECT_EQ(Build(0, c, k), sprError);
  EXPECT_TRUE(c.empty() && k.empty());
  EXPECT_EQ(test::ReadFileBytes(CertFile()), certBytes);
  EXPECT_EQ(test::ReadFileBytes(KeyFile()), keyBytes);
  EXPECT_EQ(log.Count("TKeyPairStorageBase.BuildKeyPair: a password-protected key pair is stored and is not replaced."), 1);
  EXPECT_EQ(log.Count("TKeyPairStorageBase.BuildKeyPair: entering."), 1);
  EXPECT_EQ(log.Count("TKeyPairStorageBase.BuildKeyPair: exiting."), 1);
}

TEST_F(KeyPairStorage, AlteredKeyRecordIsNoKey) {
  std::string cert, key;
  ASSERT_EQ(Build(0, cert, key), sprOk);
  std::string bytes = test::ReadFileBytes(KeyFile());
  bytes[5] = char(bytes[5] ^ 0x55);  // first byte of the encrypted key
  test::WriteFileBytes(KeyFile(), bytes);
  std::string c = "x", k = "y";
  EXPECT_EQ(Read(0, c, k), sprError);
  EXPECT_TRUE(c.empty() && k.empty());
  test::WriteFileBytes(KeyFile(), "V01" + bytes.substr(3));
  EXPECT_EQ(Read(0, c, k), sprError);
}

TEST_F(KeyPairStorage, WithoutHomeNothingIsWritten) {
  certtest::TScopedEnv noXdg("XDG_CONFIG_HOME", nullptr);
  certtest::TScopedEnv noHome("HOME", nullptr);
  test::TLogRecorder log;
  std::string cert, key;
  ASSERT_EQ(Build(0, cert, key), sprOk);
  EXPECT_FALSE(cert.empty());
  EXPECT_FALSE(key.empty());
  EXPECT_GE(log.Count("TKeyPairStorageDisk: no application data folder; the key pair is not stored."), 1);
  EXPECT_FALSE(std::filesystem::exists(config_ + "/Pennavox"));
  std::string c, k;
  EXPECT_EQ(Read(0, c, k), sprError);
}

}  // namespace
}  // namespace pvpad
