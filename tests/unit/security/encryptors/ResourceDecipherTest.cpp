// Enciphered resources: the test table's resource was enciphered at build time
// with the build's passphrase; OpenSSL's Blowfish under the driver's key rule
// is the oracle for its bytes.
#include <gtest/gtest.h>

#include <string>

#include "TestResources.h"
#include "base/ResourceOverrides.h"
#include "platform/Resources.h"
#include "../crypto/OracleSupport.h"
#include "KeyTestSupport.h"
#include "security/encryptors/Passphrase.h"
#include "security/encryptors/ResourceDecipher.h"

namespace pvpad {
namespace {

const std::string kPlainFile = std::string(PVPAD_SOURCE_DIR) + "/tests/data/enciphered-plain.txt";

class EncipheredResource : public ::testing::Test {
 protected:
  void SetUp() override { SetResourceDecipher(&DecipherResource); }
  void TearDown() override {
    SetResourceDecipher(nullptr);
    ResourceOverrides().Clear();
  }
  static std::string Embedded() {
    const auto bytes = platform::FindResource(testing::TestResources(), "test.enciphered");
    return std::string(bytes.begin(), bytes.end());
  }
};

TEST_F(EncipheredResource, DefaultPassphraseGivesThePlaintext) {
  const std::string plain = test::ReadFileBytes(kPlainFile);
  ASSERT_GT(plain.size(), 40u);
  std::string data;
  ASSERT_TRUE(GetResourceFrom(testing::TestResources(), "test.enciphered", "", data));
  EXPECT_EQ(data, plain);
  // The same passphrase given explicitly reads alike.
  ASSERT_TRUE(GetResourceFrom(testing::TestResources(), "test.enciphered",
                              test::ReadFileBytes(PVPAD_PASSPHRASE_FILE), data));
  EXPECT_EQ(data, plain);
}

TEST_F(EncipheredResource, EmbeddedBytesAreOpenSslsEncipherment) {
  test::TLegacyProvider legacy;
  ASSERT_TRUE(legacy.Loaded());
  const std::string passphrase = test::ReadFileBytes(PVPAD_PASSPHRASE_FILE);
  ASSERT_GE(passphrase.size(), 8u);
  const std::string plain = test::ReadFileBytes(kPlainFile);
  EXPECT_EQ(test::Hex(Embedded()),
            test::Hex(test::OpenSslBlowfishCbc(legacy, ExtendPassphrase(passphrase), plain, true)));
}

TEST_F(EncipheredResource, PlaintextIsNotInTheProgramsOrTheLibrary) {
  const std::string plain = test::ReadFileBytes(kPlainFile);
  const std::string passphrase = test::ReadFileBytes(PVPAD_PASSPHRASE_FILE);
  ASSERT_FALSE(Embedded().empty());
  const std::string program = test::ReadFileBytes("/proc/self/exe");
  ASSERT_NE(program.find(Embedded()), std::string::npos);  // the enciphered bytes are in it
  EXPECT_EQ(program.find(plain.substr(0, 40)), std::string::npos);
  const std::string library = test::ReadFileBytes(std::string(PVPAD_BUILD_LIB_DIR) + "/libpvpad.so");
  ASSERT_FALSE(library.empty());
  EXPECT_EQ(library.find(plain.substr(0, 40)), std::string::npos);
}

TEST_F(EncipheredResource, OverrideComesBackUnchanged) {
  const std::string bytes("override \x00\x01\xFF bytes", 19);
  SetResourceOverride("test.enciphered", bytes.data(), uint32_t(bytes.size()));
  std::string data;
  ASSERT_TRUE(GetResourceFrom(testing::TestResources(), "test.enciphered", "", data));
  EXPECT_EQ(data, bytes);
}

TEST_F(EncipheredResource, CipherErrorsAndMissingResourcesGiveFalse) {
  std::string data = "stale";
  // Four characters act with no key byte: "Invalid key size" inside, False outside.
  EXPECT_FALSE(GetResourceFrom(testing::TestResources(), "test.enciphered", "abcd", data));
  EXPECT_EQ(data, "");
  EXPECT_FALSE(GetResourceFrom(testing::TestResources(), "no.such.resource", "", data));
  EXPECT_FALSE(GetResourceFrom(testing::TestResources(), "test", "", data));  // exists, empty
  SetResourceDecipher(nullptr);
  EXPECT_FALSE(GetResourceFrom(testing::TestResources(), "test.enciphered", "", data));
  std::string plain;
  EXPECT_FALSE(DecipherResource("", "", plain));
}

}  // namespace
}  // namespace pvpad
