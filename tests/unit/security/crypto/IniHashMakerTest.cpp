// The SHA-512 line hasher against the published FIPS 180-2 vectors.
#include <gtest/gtest.h>

#include <string>

#include "TestEnvironment.h"
#include "base/Helpers.h"
#include "security/crypto/Hash.h"
#include "security/crypto/IniHashMaker.h"

namespace pvpad {
namespace {

// The SHA-512 digest of "abc".
constexpr const char* kShaAbc =
    "DDAF35A193617ABACC417349AE20413112E6FA4E89A97EA20A9EEEE64B55D39A"
    "2192992A274FC1A836BA3C23A3FEEBBD454D4423643CE80E2A9AC94FA54CA49F";
// The SHA-512 digest of the empty message.
constexpr const char* kShaEmpty =
    "CF83E1357EEFB8BDF1542850D66D8007D620E4050B5715DC83F4A921D36CE9CE"
    "47D0D13C5D85F2B0FF8318D2877EEC2F63B931BD47417A81A538327AF927DA3E";
// The SHA-512 digest of the 112-byte, two-block test message.
constexpr const char* kShaTwoBlock =
    "8E959B75DAE313DA8CF4F72814FC143F8F7779C6EB9F7FA17299AEADB6889018"
    "501D289E4900F7E4331B99DEC4B5433AC7D329EEB6DD26545E96E55B874BE909";

TEST(IniHashMaker, Sha512OfWhatWasAdded) {
  TIniHashMakerStream hasher;
  // Before any AddData, the hash is that of empty text.
  EXPECT_EQ(hasher.GetHash(), kShaEmpty);
  hasher.Clear();
  hasher.AddData("a");
  hasher.AddData("");
  hasher.AddData("bc");  // pieces hash as one text
  EXPECT_EQ(hasher.GetHash(), kShaAbc);
  hasher.Clear();
  hasher.AddData(
      "abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmnoijklmnopjklmnopqklmnopqrlmnopqrsmnopqrstnopqrstu");
  EXPECT_EQ(hasher.GetHash(), kShaTwoBlock);
  // Without a Clear the finished hash is not continued.
  EXPECT_THROW(hasher.AddData("x"), crypto::EDCP_hash);
  hasher.Clear();
  // Data added while disabled is left out of the hash, so the result is still that of "abc".
  hasher.SetEnabled(false);
  hasher.AddData("ignored while disabled");
  hasher.SetEnabled(true);
  hasher.AddData("abc");
  EXPECT_EQ(hasher.GetHash(), kShaAbc);
}

TEST(IniHashMaker, LogHoldsExactlyTheHashedBytes) {
  const std::string log = test::MakeTempFolder("sha-log") + "/hash.log";
  ASSERT_TRUE(WriteAnsiStringToFile(log, "old run"));
  TIniHashMakerStream hasher;
  hasher.EnableLog(log);
  hasher.AddData("a");
  hasher.AddData("bc");
  EXPECT_EQ(hasher.GetHash(), kShaAbc);
  std::string content;
  ASSERT_TRUE(ReadFileToAnsiString(log, content));
  // The log holds exactly the hashed bytes, "abc".
  EXPECT_EQ(content, "abc");
}

}  // namespace
}  // namespace pvpad
