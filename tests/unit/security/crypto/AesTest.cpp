/*
 * Checks the AES block layer and the hex-text string layer built on it against published test
 * vectors and against OpenSSL's EVP ciphers. The parameterised suite runs each body twice: once
 * with the portable code forced and once with the AES-instruction path, which is skipped on
 * processors without those instructions. Block() turns hex text into a key, an optional IV and
 * data, runs AesMakeKey followed by AesBlockEncrypt or AesBlockDecrypt, and returns hex for
 * comparison. The plain tests cover status codes, key-length choice from text length, key-text
 * normalising, space padding, and CBC from a zero IV.
 */
#include <openssl/evp.h>

#include <gtest/gtest.h>

#include <cstring>
#include <stdexcept>
#include <vector>

#include "OracleSupport.h"
#include "platform/CpuFeatures.h"
#include "security/crypto/Aes.h"
#include "security/crypto/HexFields.h"

namespace pvpad::crypto {
namespace {

// Runs a test body on the portable path and, where the processor has them, on the AES instructions.
class AesPaths : public testing::TestWithParam<bool> {
 protected:
  // A true parameter selects the hardware path. Forcing is cleared first so dispatch can pick the
  // instructions, and the test is skipped rather than quietly rerun on portable code when the CPU
  // lacks them.
  void SetUp() override {
    if (GetParam()) {
      platform::ForcePortable(false);
      if (!platform::CpuHasAesExtensions()) GTEST_SKIP() << "no AES instructions on this processor";
    } else {
      platform::ForcePortable(true);
    }
  }
  // Clears the forced setting even after a skip, so a portable-only choice does not carry into
  // later tests.
  void TearDown() override { platform::ForcePortable(false); }
};

// The key length in bits comes from the text, at four bits per hex digit, so 32 digits give 128.
// An empty ivHex leaves c.IV untouched, which the ECB vectors use. Otherwise exactly 16 bytes are
// copied, so a CBC IV must be 32 digits. The call must return the same bit count it was given.
std::string Block(const std::string& keyHex, int dir, int mode, const std::string& ivHex, const std::string& dataHex) {
  TAesKeyInstance key;
  EXPECT_EQ(AesMakeKey(&key, dir, static_cast<int>(keyHex.size() * 4), keyHex.c_str()), AES_TRUE);
  TAesCipherInstance c;
  c.Mode = static_cast<uint8_t>(mode);
  std::vector<uint8_t> iv = HexToBytes(ivHex);
  if (!iv.empty()) std::memcpy(c.IV, iv.data(), 16);
  std::vector<uint8_t> in = HexToBytes(dataHex), out(in.size());
  int64_t bits = static_cast<int64_t>(in.size()) * 8;
  int64_t r = dir == AES_DIR_ENCRYPT ? AesBlockEncrypt(&c, &key, in.data(), bits, out.data())
                                     : AesBlockDecrypt(&c, &key, in.data(), bits, out.data());
  EXPECT_EQ(r, bits);
  return BytesToHex(out.data(), static_cast<int32_t>(out.size()));
}

// One published case, with a label that is printed on failure. Both directions are checked from
// the same entry.
struct Vector {
  const char* what;
  const char* key;
  int mode;
  const char* iv;
  const char* plain;
  const char* cipher;
};

// Plaintext shared by the SP 800-38A entries. It is split over two literals that the compiler
// joins into one.
const char kSp800Plain[] =
    "6BC1BEE22E409F96E93D7E117393172AAE2D8A571E03AC9C9EB76FAC45AF8E5130C81C46A35CE411E5FBC1191A0A52EFF69F2445DF4F9B17AD2B"
    "417BE66C3710";

// The FIPS-197 entries are single blocks under 128-, 192- and 256-bit keys. The SP 800-38A entries
// add multi-block ECB and CBC at 128 and 256 bits.
const Vector kVectors[] = {
    {"FIPS-197 C.1", "000102030405060708090A0B0C0D0E0F", AES_MODE_ECB, "", "00112233445566778899AABBCCDDEEFF",
     "69C4E0D86A7B0430D8CDB78070B4C55A"},
    {"FIPS-197 C.2", "000102030405060708090A0B0C0D0E0F1011121314151617", AES_MODE_ECB, "",
     "00112233445566778899AABBCCDDEEFF", "DDA97CA4864CDFE06EAF70A0EC0D7191"},
    {"FIPS-197 C.3", "000102030405060708090A0B0C0D0E0F101112131415161718191A1B1C1D1E1F", AES_MODE_ECB, "",
     "00112233445566778899AABBCCDDEEFF", "8EA2B7CA516745BFEAFC49904B496089"},
    {"SP 800-38A F.1.1", "2B7E151628AED2A6ABF7158809CF4F3C", AES_MODE_ECB, "", kSp800Plain,
     "3AD77BB40D7A3660A89ECAF32466EF97F5D3D58503B9699DE785895A96FDBAAF43B1CD7F598ECE23881B00E3ED0306887B0C785E27E8AD3F82"
     "23207104725DD4"},
    {"SP 800-38A F.1.5", "603DEB1015CA71BE2B73AEF0857D77811F352C073B6108D72D9810A30914DFF4", AES_MODE_ECB, "",
     kSp800Plain,
     "F3EED1BDB5D2A03C064B5A7E3DB181F8591CCB10D410ED26DC5BA74A31362870B6ED21B99CA6F4F9F153E7B1BEAFED1D23304B7A39F9F3FF06"
     "7D8D8F9E24ECC7"},
    {"SP 800-38A F.2.1", "2B7E151628AED2A6ABF7158809CF4F3C", AES_MODE_CBC, "000102030405060708090A0B0C0D0E0F",
     kSp800Plain,
     "7649ABAC8119B246CEE98E9B12E9197D5086CB9B507219EE95DB113A917678B273BED6B8E3C1743B7116E69E222295163FF1CAA1681FAC0912"
     "0ECA307586E1A7"},
    {"SP 800-38A F.2.5", "603DEB1015CA71BE2B73AEF0857D77811F352C073B6108D72D9810A30914DFF4", AES_MODE_CBC,
     "000102030405060708090A0B0C0D0E0F", kSp800Plain,
     "F58C4C04D6E5F1BA779EABFB5F7BFBD69CFC4E967EDB808D679F777BC6702C7D39F23369A9D9BACFA530E26304231461B2EB05E2C39BE9FCDA"
     "6C19078C6A9D1B"},
};

// Decryption is checked against the published ciphertext, not only as a round trip of this code's
// own encryption.
TEST_P(AesPaths, PublishedVectors) {
  for (const Vector& v : kVectors) {
    EXPECT_EQ(Block(v.key, AES_DIR_ENCRYPT, v.mode, v.iv, v.plain), v.cipher) << v.what;
    EXPECT_EQ(Block(v.key, AES_DIR_DECRYPT, v.mode, v.iv, v.cipher), v.plain) << v.what;
  }
}

// Any mode other than ECB maps to CBC, and any size other than 128 or 192 maps to 256. That covers
// only the values the loops below pass.
const EVP_CIPHER* OpenSslCipher(int bits, int mode) {
  if (mode == AES_MODE_ECB) return bits == 128 ? EVP_aes_128_ecb() : bits == 192 ? EVP_aes_192_ecb() : EVP_aes_256_ecb();
  return bits == 128 ? EVP_aes_128_cbc() : bits == 192 ? EVP_aes_192_cbc() : EVP_aes_256_cbc();
}

// Random keys, IVs and lengths (the 8-block pipeline and its tail), in place too.
TEST_P(AesPaths, MatchesOpenSsl) {
  // Block counts straddle the group of eight: 1 and 7 stay below it, 8 fills one group, 9 and 17
  // leave a one-block tail, and 64 runs many full groups.
  for (int bits : {128, 192, 256})
    for (int mode : {AES_MODE_ECB, AES_MODE_CBC})
      for (size_t blocks : {1, 7, 8, 9, 17, 64}) {
        // Gives each combination its own repeatable seed; key, IV and data use seed, seed + 1 and
        // seed + 2 so they differ. For example, 128-bit ECB over 9 blocks uses 128 + AES_MODE_ECB
        // * 1000 + 9.
        auto seed = static_cast<uint32_t>(bits + mode * 1000 + blocks);
        auto keyBytes = pvpad::test::SeededBytes(static_cast<size_t>(bits / 8), seed);
        auto ivBytes = pvpad::test::SeededBytes(16, seed + 1);
        auto data = pvpad::test::SeededBytes(16 * blocks, seed + 2);
        // EVP_EncryptUpdate may write up to a block more than its input, hence the spare 16 bytes.
        // n reports what it actually wrote, and the vector is then cut to that length.
        std::vector<uint8_t> theirs(data.size() + 16);
        int n = 0;
        EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
        EVP_EncryptInit_ex(ctx, OpenSslCipher(bits, mode), nullptr, keyBytes.data(), ivBytes.data());
        // With padding off, OpenSSL's output is exactly as long as the input, matching the block
        // layer, which handles only whole blocks.
        EVP_CIPHER_CTX_set_padding(ctx, 0);
        EVP_EncryptUpdate(ctx, theirs.data(), &n, data.data(), static_cast<int>(data.size()));
        EVP_CIPHER_CTX_free(ctx);
        theirs.resize(static_cast<size_t>(n));

        // The block layer takes keys only as hex text, so the random bytes are converted first.
        std::string keyHex = BytesToHex(keyBytes.data(), bits / 8);
        TAesKeyInstance ek, dk;
        ASSERT_EQ(AesMakeKey(&ek, AES_DIR_ENCRYPT, bits, keyHex.c_str()), AES_TRUE);
        ASSERT_EQ(AesMakeKey(&dk, AES_DIR_DECRYPT, bits, keyHex.c_str()), AES_TRUE);
        TAesCipherInstance c;
        c.Mode = static_cast<uint8_t>(mode);
        std::memcpy(c.IV, ivBytes.data(), 16);
        // The input and output pointers below are the same buffer, so in-place operation is
        // checked in both directions.
        std::vector<uint8_t> buf = data;
        int64_t len = static_cast<int64_t>(buf.size()) * 8;
        ASSERT_EQ(AesBlockEncrypt(&c, &ek, buf.data(), len, buf.data()), len);
        EXPECT_EQ(buf, theirs) << bits << " mode " << mode << " blocks " << blocks;
        // Decryption reuses c. This works only because encryption left c.IV at its starting value,
        // as the last check confirms.
        ASSERT_EQ(AesBlockDecrypt(&c, &dk, buf.data(), len, buf.data()), len);
        EXPECT_EQ(buf, data);
        EXPECT_EQ(0, std::memcmp(c.IV, ivBytes.data(), 16));  // the IV is not updated
      }
}

// false is reported as Portable and true as Hardware in the test names.
INSTANTIATE_TEST_SUITE_P(Path, AesPaths, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool>& i) { return i.param ? "Hardware" : "Portable"; });

// Direction 0 is used below as an encryption key and 1 as a decryption key.
TEST(AesBlockLayer, StatusCodes) {
  TAesKeyInstance key;
  const char* k128 = "000102030405060708090A0B0C0D0E0F";
  EXPECT_EQ(AesMakeKey(nullptr, 0, 128, k128), AES_BAD_KEY_INSTANCE);
  EXPECT_EQ(AesMakeKey(&key, 2, 128, k128), AES_BAD_KEY_DIR);
  // 100 is not an AES key length, so it is refused as bad key material even though the text is
  // valid hex.
  EXPECT_EQ(AesMakeKey(&key, 0, 100, k128), AES_BAD_KEY_MAT);
  EXPECT_EQ(AesMakeKey(&key, 0, 128, "000102030405060708090A0B0C0D0EZZ"), AES_BAD_KEY_MAT);
  EXPECT_EQ(AesMakeKey(&key, 0, 128, "0001"), AES_BAD_KEY_MAT);  // too short
  EXPECT_EQ(AesMakeKey(&key, 0, 128, "000102030405060708090a0b0c0d0e0f"), AES_TRUE);
  // Longer text than the key length: only KeyLen / 4 characters count.
  EXPECT_EQ(AesMakeKey(&key, 0, 128, "000102030405060708090A0B0C0D0E0FFFFF"), AES_TRUE);

  uint8_t in[32] = {}, out[32];
  TAesCipherInstance c;
  c.Mode = AES_MODE_ECB;
  // 200 bits is one whole block plus 72 bits. Only the whole block is processed, and 128 is
  // returned.
  EXPECT_EQ(AesBlockEncrypt(&c, &key, in, 200, out), 128);  // whole blocks only
  EXPECT_EQ(AesBlockEncrypt(&c, nullptr, in, 128, out), AES_BAD_KEY_MAT);
  EXPECT_EQ(AesBlockEncrypt(nullptr, &key, in, 128, out), AES_BAD_CIPHER_STATE);
  // CFB1 is a named mode that the block layer still rejects, as it rejects the undefined value 7.
  c.Mode = AES_MODE_CFB1;
  EXPECT_EQ(AesBlockEncrypt(&c, &key, in, 128, out), AES_BAD_CIPHER_STATE);
  c.Mode = 7;
  EXPECT_EQ(AesBlockEncrypt(&c, &key, in, 128, out), AES_BAD_CIPHER_STATE);
  c.Mode = AES_MODE_ECB;
  // Only 128-bit blocks are accepted. BlockLen is restored afterwards because c is reused by the
  // later checks.
  c.BlockLen = 192;
  EXPECT_EQ(AesBlockEncrypt(&c, &key, in, 192, out), AES_BAD_CIPHER_STATE);
  c.BlockLen = 128;
  // An encryption key cannot decrypt, and the other way round.
  EXPECT_EQ(AesBlockDecrypt(&c, &key, in, 128, out), AES_BAD_CIPHER_STATE);
  TAesKeyInstance dk;
  ASSERT_EQ(AesMakeKey(&dk, 1, 256, "000102030405060708090A0B0C0D0E0F101112131415161718191A1B1C1D1E1F"), AES_TRUE);
  // A decryption key passed to the encrypt call reports bad key material. The opposite mix-up,
  // checked just above, reports bad cipher state.
  EXPECT_EQ(AesBlockEncrypt(&c, &dk, in, 128, out), AES_BAD_KEY_MAT);
  c.Mode = AES_MODE_CFB1;
  EXPECT_EQ(AesBlockDecrypt(&c, &dk, in, 128, out), AES_BAD_CIPHER_STATE);
  c.Mode = AES_MODE_CBC;
  // CBC over two whole blocks with the decryption key succeeds and returns 256 bits. The bytes
  // written to out are not checked.
  EXPECT_EQ(AesBlockDecrypt(&c, &dk, in, 256, out), 256);
  // A key length altered after AesMakeKey is caught when the key is used.
  dk.KeyLen = 64;
  EXPECT_EQ(AesBlockDecrypt(&c, &dk, in, 128, out), AES_BAD_KEY_MAT);
}

TEST(AesStrings, KeyBitsAndNormalising) {
  // Text length picks the key size: up to 32 characters gives 128, up to 48 gives 192, and
  // anything longer gives 256. For example, 33 gives 192 and 90 gives 256.
  const std::pair<size_t, int> bits[] = {{0, 128}, {32, 128}, {33, 192}, {48, 192}, {49, 256}, {64, 256}, {90, 256}};
  for (auto [len, expect] : bits) EXPECT_EQ(GetAesKeyBits(std::string(len, 'A')), expect) << len;
  // Normalising upper-cases the text and right-pads it with '0' to KeyLen / 4 digits. It stops at
  // the first non-hex character, so "12zz34" keeps only "12", and it cuts text that is too long.
  EXPECT_EQ(NormalizeAesKeyHex("abc", 128), "ABC0" + std::string(28, '0'));
  EXPECT_EQ(NormalizeAesKeyHex("12zz34", 128), "12" + std::string(30, '0'));
  EXPECT_EQ(NormalizeAesKeyHex(std::string(70, 'f'), 256), std::string(64, 'F'));
  EXPECT_EQ(NormalizeAesKeyHex("0102", 192).size(), 48u);
  EXPECT_EQ(NormalizeAesKeyHex("", 128), std::string(32, '0'));
}

TEST(AesStrings, EncryptAndDecrypt) {
  const std::string key256 = "000102030405060708090A0B0C0D0E0F101112131415161718191A1B1C1D1E1F";
  // One block under a 64-digit key is plain AES-256 (FIPS-197 C.3).
  std::string block = HexToString("00112233445566778899AABBCCDDEEFF");
  EXPECT_EQ(StringToHex(AesEncryptString(block, key256)), "8EA2B7CA516745BFEAFC49904B496089");
  EXPECT_EQ(AesDecryptString(HexToString("8EA2B7CA516745BFEAFC49904B496089"), key256), block);
  // Lower-case key text means the same key.
  std::string lower = key256;
  for (char& ch : lower) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
  EXPECT_EQ(AesEncryptString(block, lower), AesEncryptString(block, key256));

  // 17 bytes need two blocks, so 32 bytes come out. The eight-digit key is zero-padded to 128
  // bits. Decryption keeps the 15 spaces of padding rather than stripping them.
  std::string seventeen = "seventeen bytes!!";
  std::string enc = AesEncryptString(seventeen, "00112233");
  EXPECT_EQ(enc.size(), 32u);
  EXPECT_EQ(AesDecryptString(enc, "00112233"), seventeen + std::string(15, ' '));

  // Empty input encrypts to empty output, yet decryption rejects length 0 along with 15 and 33.
  // All three give the same message.
  EXPECT_EQ(AesEncryptString("", key256), "");
  for (size_t bad : {0, 15, 33}) {
    try {
      AesDecryptString(std::string(bad, 'x'), key256);
      ADD_FAILURE() << bad;
    } catch (const std::runtime_error& e) {
      EXPECT_STREQ(e.what(), "Wrong message length.");
    }
  }
  // Key texts that differ only after the first non-hexadecimal pair are one key.
  EXPECT_EQ(AesEncryptString(seventeen, "0011zz22"), AesEncryptString(seventeen, "0011zz99"));
  // Normalising stops at "zz", so all three texts become "0011" followed by zeros: one key.
  EXPECT_EQ(AesEncryptString(seventeen, "0011zz22"), AesEncryptString(seventeen, "0011"));
}

// The string layer is CBC from a zero IV with space padding: OpenSSL gives the same.
TEST(AesStrings, MatchOpenSslCbc) {
  // 19 bytes plus 13 spaces make two blocks. A zero IV, no OpenSSL padding and a 64-digit key
  // reproduce what the string layer does with AES-256.
  auto key = pvpad::test::SeededBytes(32, 11);
  std::string data = "0123456789abcdefXYZ";
  std::string padded = data + std::string(13, ' ');
  uint8_t iv[16] = {};
  std::vector<uint8_t> out(padded.size() + 16);
  int n = 0;
  EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
  EVP_EncryptInit_ex(ctx, EVP_aes_256_cbc(), nullptr, key.data(), iv);
  EVP_CIPHER_CTX_set_padding(ctx, 0);
  EVP_EncryptUpdate(ctx, out.data(), &n, reinterpret_cast<const uint8_t*>(padded.data()), static_cast<int>(padded.size()));
  EVP_CIPHER_CTX_free(ctx);
  EXPECT_EQ(AesEncryptString(data, BytesToHex(key.data(), 32)),
            std::string(reinterpret_cast<char*>(out.data()), static_cast<size_t>(n)));
}

}  // namespace
}  // namespace pvpad::crypto
