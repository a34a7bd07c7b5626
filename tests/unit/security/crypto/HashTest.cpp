/*
 * Checks the hash family through three routes: the by-name helpers, the class objects and the raw
 * compression functions. Results are compared with published vectors and with OpenSSL for the
 * members it supports. An object runs Init, any number of Update calls, then Final. After Final it
 * is no longer initialized until the next Init, and misuse raises EDCP_hash. The tests also cover
 * the name fallback to SHA-256, agreement between the hardware and portable SHA-256 and SHA-512
 * compressors, and a global switch that forces the portable path.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <sstream>

#include "OracleSupport.h"
#include "platform/CpuFeatures.h"
#include "security/crypto/Hash.h"
#include "security/crypto/HashByName.h"
#include "security/crypto/HexFields.h"

namespace pvpad::crypto {
namespace {

// Puts the message first and passes the name unchanged.
std::string DigestByName(const char* name, const std::string& msg) { return HashStringToHex(msg, name); }

// One published case: the algorithm's by-name name, the message, and the expected digest in
// uppercase hex.
struct Vector {
  const char* name;
  std::string message;
  const char* digest;
};

// Published test messages: FIPS 180 examples, RFC 1321, the RIPEMD designers'
// set, the Tiger reference set (digest bytes as the words' low bytes first).
const Vector kPublished[] = {
    {"SHA-256", "", "E3B0C44298FC1C149AFBF4C8996FB92427AE41E4649B934CA495991B7852B855"},
    {"SHA-256", "abc", "BA7816BF8F01CFEA414140DE5DAE2223B00361A396177A9CB410FF61F20015AD"},
    {"SHA-256", "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
     "248D6A61D20638B8E5C026930C3E6039A33CE45964FF2167F6ECEDD419DB06C1"},
    {"SHA-256", std::string(1000000, 'a'), "CDC76E5C9914FB9281A1C7E284D73E67F1809A48A497200E046D39CCC7112CD0"},
    {"SHA-384", "abc",
     "CB00753F45A35E8BB5A03D699AC65007272C32AB0EDED1631A8B605A43FF5BED8086072BA1E7CC2358BAECA134C825A7"},
    {"SHA-512", "abc",
     "DDAF35A193617ABACC417349AE20413112E6FA4E89A97EA20A9EEEE64B55D39A2192992A274FC1A836BA3C23A3FEEBBD454D4423643C"
     "E80E2A9AC94FA54CA49F"},
    {"SHA-512", "",
     "CF83E1357EEFB8BDF1542850D66D8007D620E4050B5715DC83F4A921D36CE9CE47D0D13C5D85F2B0FF8318D2877EEC2F63B931BD4741"
     "7A81A538327AF927DA3E"},
    {"MD5", "", "D41D8CD98F00B204E9800998ECF8427E"},
    {"MD5", "a", "0CC175B9C0F1B6A831C399E269772661"},
    {"MD5", "abc", "900150983CD24FB0D6963F7D28E17F72"},
    {"MD5", "message digest", "F96B697D7CB7938D525A2F31AAF161D0"},
    {"MD5", "12345678901234567890123456789012345678901234567890123456789012345678901234567890",
     "57EDF4A22BE3C955AC49DA2E2107B67A"},
    {"RIPEMD-160", "", "9C1185A5C5E9FC54612808977EE8F548B2258D31"},
    {"RIPEMD-160", "abc", "8EB208F7E05D987A9B044A8E98C6B087F15A0BFC"},
    {"RIPEMD-160", "message digest", "5D0689EF49D2FAE572B881B123A85FFA21595F36"},
    {"RIPEMD-128", "", "CDF26213A150DC3ECB610F18F6B38B46"},
    {"RIPEMD-128", "a", "86BE7AFA339D0FC7CFC785E72F578D33"},
    {"RIPEMD-128", "abc", "C14A12199C66E4BA84636B0F69144C77"},
    {"RIPEMD-128", "message digest", "9E327B3D6E523062AFC1132D7DF9D1B8"},
    {"RIPEMD-128", "abcdefghijklmnopqrstuvwxyz", "FD2AA607F71DC8F510714922B371834E"},
    {"Tiger", "", "3293AC630C13F0245F92BBB1766E16167A4E58492DDE73F3"},
    {"Tiger", "abc", "2AAB1484E8C158F2BFB8C5FF41B57A525129131C957B5F93"},
    {"Tiger", "Tiger", "DD00230799F5009FEC6DEBC838BB6A27DF2B9D6F110C7937"},
    {"Tiger", "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+-",
     "F71C8583902AFB879EDFE610F82C0D4786A3A534504486B5"},
    {"Tiger", "The quick brown fox jumps over the lazy dog", "6D12A41E72E644F017B6F0E2F7B44C6285F06DD5D2C5B075"},
};

// Each digest is checked through the by-name string helper.
TEST(Hash, PublishedVectors) {
  for (const Vector& v : kPublished)
    EXPECT_EQ(DigestByName(v.name, v.message), v.digest) << v.name << " of " << v.message.size() << " bytes";
}

TEST(Hash, SelfTestsPass) {
  // Each class is held through the TDCP_hash base, so SelfTest and GetAlgorithm are called through
  // it.
  std::unique_ptr<TDCP_hash> all[] = {std::make_unique<TDCP_sha256>(),    std::make_unique<TDCP_sha384>(),
                                      std::make_unique<TDCP_sha512>(),    std::make_unique<TDCP_md5>(),
                                      std::make_unique<TDCP_ripemd128>(), std::make_unique<TDCP_ripemd160>(),
                                      std::make_unique<TDCP_tiger>()};
  for (auto& h : all) EXPECT_TRUE(h->SelfTest()) << h->GetAlgorithm();
}

// One member's identity: its name for the by-name factory, its OpenSSL digest name, its
// GetAlgorithm string, its GetId value and its digest size in bits.
struct Member {
  const char* byName;
  const char* openssl;  // nullptr: OpenSSL lacks it
  const char* algorithm;
  int id;
  int bits;
};
const Member kMembers[] = {
    {"SHA-256", "SHA256", "SHA256", 28, 256},        {"SHA-384", "SHA384", "SHA384", 29, 384},
    {"SHA-512", "SHA512", "SHA512", 30, 512},        {"MD5", "MD5", "MD5", 16, 128},
    {"RIPEMD-160", "RIPEMD160", "RipeMD-160", 10, 160}, {"RIPEMD-128", nullptr, "RipeMD-128", 27, 128},
    {"Tiger", nullptr, "Tiger", 18, 192},
};

TEST(Hash, IdentityOfMembers) {
  for (const Member& m : kMembers) {
    std::string name = m.byName;
    auto h = CreateHashByName(name);
    EXPECT_EQ(name, m.byName);
    EXPECT_EQ(h->GetAlgorithm(), m.algorithm);
    EXPECT_EQ(h->GetId(), m.id);
    EXPECT_EQ(h->GetHashSize(), m.bits);
    // GetHashSizeByName reports bytes, not bits.
    EXPECT_EQ(GetHashSizeByName(name), m.bits / 8);
  }
}

// Random messages of every length around the padding boundaries, once at once and
// once in uneven pieces, against OpenSSL.
TEST(Hash, MatchesOpenSslAtAllLengths) {
  for (const Member& m : kMembers) {
    if (m.openssl == nullptr) continue;
    // Lengths 0 to 300 cross the 64- and 128-byte block boundaries several times.
    for (size_t len = 0; len <= 300; ++len) {
      auto data = pvpad::test::SeededBytes(len, static_cast<uint32_t>(len * 7 + 1));
      std::string expect = pvpad::test::Hex(pvpad::test::OpenSslDigest(m.openssl, data.data(), data.size()));
      std::string name = m.byName;
      auto h = CreateHashByName(name);
      // 64 bytes fits the largest digest, SHA-512's.
      uint8_t out[64];
      h->Init();
      h->Update(data.data(), static_cast<uint32_t>(len));
      h->Final(out);
      ASSERT_EQ(BytesToHex(out, m.bits / 8), expect) << m.byName << " at once, length " << len;
      // Init restarts the object, because Final ended the previous run.
      h->Init();
      // Piece sizes go 1, 2, ... 13, then back to 1, since step % 13 + 1 turns 13 into 1. std::min
      // trims the last piece so it stays within len.
      for (size_t at = 0, step = 1; at < len; at += step, step = step % 13 + 1)
        h->Update(data.data() + at, static_cast<uint32_t>(std::min(step, len - at)));
      h->Final(out);
      ASSERT_EQ(BytesToHex(out, m.bits / 8), expect) << m.byName << " in pieces, length " << len;
    }
  }
}

// The members OpenSSL lacks: byte by byte must equal at once, across the boundaries.
TEST(Hash, ByteByByteEqualsAtOnce) {
  for (const Member& m : kMembers) {
    // With standard MD-style padding, 55 bytes still fit one 64-byte block but 56 do not; 111 and
    // 112 mark the same edge for 128-byte blocks.
    for (size_t len : {55, 56, 57, 63, 64, 65, 111, 112, 113, 127, 128, 129, 1000}) {
      auto data = pvpad::test::SeededBytes(len, 99);
      std::string name = m.byName;
      auto h = CreateHashByName(name);
      uint8_t once[64], bytes[64];
      h->Init();
      h->Update(data.data(), static_cast<uint32_t>(len));
      h->Final(once);
      h->Init();
      // b is a copy of each byte, and &b feeds it one at a time.
      for (uint8_t b : data) h->Update(&b, 1);
      h->Final(bytes);
      EXPECT_EQ(BytesToHex(once, m.bits / 8), BytesToHex(bytes, m.bits / 8)) << m.byName << " " << len;
    }
  }
}

TEST(Hash, HardwareAndPortableSha256Agree) {
  // A one-block call on scratch data tells whether the hardware path exists; it returns false when
  // it does not.
  uint32_t probe[8] = {};
  uint8_t block[64] = {};
  if (!detail::Sha256CompressHardware(probe, block, 1)) GTEST_SKIP() << "no SHA instructions on this processor";
  for (size_t blocks : {1, 2, 3, 17}) {
    auto data = pvpad::test::SeededBytes(64 * blocks, static_cast<uint32_t>(blocks));
    uint32_t a[8], b[8];
    // Both compressors start from the same arbitrary state (0x01020304 * (i+1)), so the raw state
    // is compared rather than a finished digest.
    for (int i = 0; i < 8; ++i) a[i] = b[i] = 0x01020304u * static_cast<uint32_t>(i + 1);
    detail::Sha256CompressPortable(a, data.data(), blocks);
    ASSERT_TRUE(detail::Sha256CompressHardware(b, data.data(), blocks));
    EXPECT_EQ(0, std::memcmp(a, b, sizeof a)) << blocks;
  }
}

class Sha512Variants : public testing::TestWithParam<int> {};

TEST_P(Sha512Variants, AgreeWithBaseline) {
  uint64_t probe[8] = {};
  uint8_t block[128] = {};
  if (!detail::Sha512CompressVariant(GetParam(), probe, block, 1))
    GTEST_SKIP() << "the processor lacks the instructions of this SHA-512 variant";
  for (size_t blocks : {1, 2, 9}) {
    auto data = pvpad::test::SeededBytes(128 * blocks, static_cast<uint32_t>(blocks + 40));
    uint64_t a[8], b[8];
    for (int i = 0; i < 8; ++i) a[i] = b[i] = 0x0102030405060708ull * static_cast<uint64_t>(i + 3);
    detail::Sha512CompressPortable(a, data.data(), blocks);
    ASSERT_TRUE(detail::Sha512CompressVariant(GetParam(), b, data.data(), blocks));
    EXPECT_EQ(0, std::memcmp(a, b, sizeof a)) << blocks;
  }
}

INSTANTIATE_TEST_SUITE_P(Hash, Sha512Variants, testing::Values(1, 2),
                         [](const testing::TestParamInfo<int>& i) { return i.param == 1 ? "Avx2" : "Avx512Vl"; });

TEST(Hash, ForcedPortablePathGivesPublishedDigest) {
  // The switch is turned back off before the checks run, so later tests in the same process use
  // the normal dispatch even if these checks fail.
  platform::ForcePortable(true);
  std::string d = DigestByName("SHA-256", "abc");
  std::string million = DigestByName("SHA-256", std::string(1000000, 'a'));
  platform::ForcePortable(false);
  EXPECT_EQ(d, "BA7816BF8F01CFEA414140DE5DAE2223B00361A396177A9CB410FF61F20015AD");
  EXPECT_EQ(million, "CDC76E5C9914FB9281A1C7E284D73E67F1809A48A497200E046D39CCC7112CD0");
}

TEST(Hash, MisuseRaisesNotInitialized) {
  TDCP_sha256 h;
  uint8_t out[32];
  uint8_t b = 0;
  // Update before any Init raises.
  EXPECT_THROW(h.Update(&b, 1), EDCP_hash);
  h.Init();
  h.Final(out);
  try {
    h.Final(out);
    FAIL() << "second Final did not raise";
  } catch (const EDCP_hash& e) {
    EXPECT_STREQ(e.what(), "Hash not initialized");
  }
  // The failed second Final leaves the object uninitialized.
  EXPECT_FALSE(h.Initialized());
}

TEST(Hash, NamesAreExactAndReplaced) {
  // Unknown or differently cased names are replaced in the caller's string by "SHA-256" and give
  // SHA-256, id 28.
  for (const char* other : {"sha-256", "SHA256", "md5", "", "sha-512"}) {
    std::string name = other;
    auto h = CreateHashByName(name);
    EXPECT_EQ(name, "SHA-256") << other;
    EXPECT_EQ(h->GetId(), 28);
  }
  std::string keep = "sha-512";
  // HashStringToHex does not write back to the name, yet hashes with the SHA-256 fallback: the
  // result is SHA-256 of the empty text.
  EXPECT_EQ(HashStringToHex("", keep), "E3B0C44298FC1C149AFBF4C8996FB92427AE41E4649B934CA495991B7852B855");
  EXPECT_EQ(keep, "sha-512");
  // The Ref form writes the fallback name back to the caller's string. Its 64 hex characters are
  // 32 bytes.
  EXPECT_EQ(HashStringToHexRef("", keep).size(), 64u);
  EXPECT_EQ(keep, "SHA-256");
}

TEST(Hash, ListAndBufferForms) {
  for (const Member& m : kMembers) {
    std::string name = m.byName;
    // The list form hashes the pieces joined: {"ab", "", "c"} hashes as "abc".
    EXPECT_EQ(HashStringsToHex({"ab", "", "c"}, name), HashStringToHex("abc", m.byName)) << m.byName;
    uint8_t digest[64];
    HashBuffer(digest, "abc", 3, name);
    EXPECT_EQ(BytesToHex(digest, m.bits / 8), HashStringToHex("abc", m.byName));
  }
}

TEST(Hash, StreamFeedsWhatWasRead) {
  std::string text(20000, 'x');
  for (size_t i = 0; i < text.size(); ++i) text[i] = static_cast<char>(i * 31);
  std::istringstream in(text);
  TDCP_sha512 h;
  h.Init();
  // Only the 20000 bytes actually read are hashed, as the OpenSSL digest of the whole text
  // confirms.
  h.UpdateStream(in, 30000);  // more than the stream holds
  uint8_t out[64];
  h.Final(out);
  EXPECT_EQ(BytesToHex(out, 64), pvpad::test::Hex(pvpad::test::OpenSslDigest("SHA512", text.data(), text.size())));
}

}  // namespace
}  // namespace pvpad::crypto
