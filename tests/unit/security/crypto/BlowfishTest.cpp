// OpenSSL's Blowfish is deprecated in version 3; it serves here only as an oracle.
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
#include <openssl/blowfish.h>

#include <gtest/gtest.h>

#include <cstring>
#include <sstream>
#include <vector>

#include "OracleSupport.h"
#include "security/crypto/BlockCipher.h"
#include "security/crypto/HexFields.h"

namespace pvpad::crypto {
namespace {

// Encrypts one 8-byte block, given in hex, under the current key and returns it in uppercase hex.
// The hex must decode to at least 8 bytes, and bf must already be keyed (see UnkeyedUseRaises).
std::string EcbHex(TDCP_blowfish& bf, const std::string& plainHex) {
  std::vector<uint8_t> p = HexToBytes(plainHex);
  uint8_t out[8];
  bf.EncryptECB(p.data(), out);
  return BytesToHex(out, 8);
}

// Eric Young's published vectors: fixed keys and plaintexts.
TEST(Blowfish, PublishedEcbVectors) {
  // One vector: key, plaintext and ciphertext, each 16 hex digits or 8 bytes.
  struct V {
    const char* key;
    const char* plain;
    const char* cipher;
  } v[] = {
      {"0000000000000000", "0000000000000000", "4EF997456198DD78"},
      {"FFFFFFFFFFFFFFFF", "FFFFFFFFFFFFFFFF", "51866FD5B85ECB8A"},
      {"3000000000000000", "1000000000000001", "7D856F9A613063F2"},
      {"1111111111111111", "1111111111111111", "2466DD878B963C9D"},
      {"0123456789ABCDEF", "1111111111111111", "61F9C3802281B096"},
      {"1111111111111111", "0123456789ABCDEF", "7D0CC630AFDA1EC7"},
      {"FEDCBA9876543210", "0123456789ABCDEF", "0ACEAB0FC6A0A28D"},
      {"7CA110454A1A6E57", "01A1D6D039776742", "59C68245EB05282B"},
  };
  // One object serves every vector; each Init replaces the key.
  TDCP_blowfish bf;
  for (const V& t : v) {
    std::vector<uint8_t> key = HexToBytes(t.key);
    // Key sizes are given in bits: 64 means all 8 bytes of the key.
    bf.Init(key.data(), 64, nullptr);
    EXPECT_EQ(EcbHex(bf, t.plain), t.cipher) << t.key;
    std::vector<uint8_t> c = HexToBytes(t.cipher);
    uint8_t back[8];
    // Decrypting the expected ciphertext must give the plaintext back.
    bf.DecryptECB(c.data(), back);
    EXPECT_EQ(BytesToHex(back, 8), t.plain);
  }
  // SelfTest runs on the object as last keyed and must still pass.
  EXPECT_TRUE(bf.SelfTest());
}

// The variable-key set: the first 1..24 bytes of one key, plaintext FEDCBA9876543210.
TEST(Blowfish, PublishedVariableKeyVectors) {
  // expect[n-1] is the ciphertext under the first n bytes of the key below.
  const char* expect[24] = {"F9AD597C49DB005E", "E91D21C1D961A6D6", "E9C2B70A1BC65CF3", "BE1E639408640F05",
                            "B39E44481BDB1E6E", "9457AA83B1928C0D", "8BB77032F960629D", "E87A244E2CC85E82",
                            "15750E7A4F4EC577", "122BA70B3AB64AE0", "3A833C9AFFC537F6", "9409DA87A90F6BF2",
                            "884F80625060B8B4", "1F85031C19E11968", "79D9373A714CA34F", "93142887EE3BE15C",
                            "03429E838CE2D14B", "A4299E27469FF67B", "AFD5AED1C1BC96A8", "10851C0E3858DA9F",
                            "E6F51ED79B9DB21F", "64A6E14AFD36B46F", "80C7D7D45A5479AD", "05044B62FA52D080"};
  std::vector<uint8_t> key = HexToBytes("F0E1D2C3B4A5968778695A4B3C2D1E0F0011223344556677");
  TDCP_blowfish bf;
  for (uint32_t n = 1; n <= 24; ++n) {
    // 8*n bits selects the first n of the 24 key bytes.
    bf.Init(key.data(), 8 * n, nullptr);
    EXPECT_EQ(EcbHex(bf, "FEDCBA9876543210"), expect[n - 1]) << n << " key bytes";
  }
}

// OpenSSL's Blowfish on whole blocks, for random short and long keys.
TEST(Blowfish, MatchesOpenSslCbcOnWholeBlocks) {
  // Key lengths run from 1 byte up to 56 bytes, which is 448 bits, the largest size KeySizeRule
  // accepts.
  for (uint32_t keyLen : {1u, 2u, 7u, 8u, 16u, 56u}) {
    auto key = pvpad::test::SeededBytes(keyLen, keyLen);
    // 33 whole blocks (264 bytes), so no partial last block is involved in the comparison with
    // OpenSSL's CBC.
    auto data = pvpad::test::SeededBytes(8 * 33, keyLen + 100);
    auto iv = pvpad::test::SeededBytes(8, 7);
    TDCP_blowfish bf;
    // CipherMode is left at its default, so matching BF_cbc_encrypt requires that default to be
    // CBC.
    bf.Init(key.data(), 8 * keyLen, iv.data());
    std::vector<uint8_t> ours(data.size());
    bf.Encrypt(data.data(), ours.data(), static_cast<uint32_t>(data.size()));

    BF_KEY k;
    BF_set_key(&k, static_cast<int>(keyLen), key.data());
    std::vector<uint8_t> theirs(data.size());
    // BF_cbc_encrypt overwrites the IV it is given, so it works on a copy.
    std::vector<uint8_t> ivCopy = iv;
    BF_cbc_encrypt(data.data(), theirs.data(), static_cast<long>(data.size()), &k, ivCopy.data(), BF_ENCRYPT);
    EXPECT_EQ(ours, theirs) << keyLen;

    // Reset returns the chain to the IV from Init, so decryption starts where encryption did.
    bf.Reset();
    std::vector<uint8_t> back(data.size());
    bf.Decrypt(ours.data(), back.data(), static_cast<uint32_t>(ours.size()));
    EXPECT_EQ(back, data);
  }
}

TEST(Blowfish, KeySizeRule) {
  TDCP_blowfish bf;
  // 64 bytes cover every accepted size up to 448 bits. Only the first 8 bytes are non-zero.
  uint8_t key[64] = {1, 2, 3, 4, 5, 6, 7, 8};
  // Sizes without a whole key byte (below 8 bits) are refused as well.
  for (uint32_t bad : {0u, 4u, 6u, 452u, 1000u, 0x80000000u}) {
    // Every bad size must throw EDCP_cipher with the message "Invalid key size".
    try {
      bf.Init(key, bad, nullptr);
      ADD_FAILURE() << bad << " accepted";
    } catch (const EDCP_cipher& e) {
      EXPECT_STREQ(e.what(), "Invalid key size");
    }
    // A refused size also leaves the object unkeyed.
    EXPECT_FALSE(bf.Initialized());
  }
  for (uint32_t good : {8u, 12u, 64u, 448u}) {
    EXPECT_NO_THROW(bf.Init(key, good, nullptr)) << good;
  }
  // A failed Init burns the key held before.
  bf.Init(key, 64, nullptr);
  // The key from the line before is dropped when this Init fails.
  EXPECT_THROW(bf.Init(key, 6, nullptr), EDCP_cipher);
  EXPECT_FALSE(bf.Initialized());

  // Size counts bits: 8 bits of an 8-byte key act as its first byte; 12 bits too.
  TDCP_blowfish one;
  // key[0] is 1, the same as single[0], so both objects hold the same one-byte key.
  one.Init(key, 8, nullptr);
  uint8_t single[1] = {1};
  TDCP_blowfish ref;
  ref.Init(single, 8, nullptr);
  EXPECT_EQ(EcbHex(one, "0011223344556677"), EcbHex(ref, "0011223344556677"));
  // 12 bits rounds down to 12/8 = 1 byte, the same key again.
  one.Init(key, 12, nullptr);
  EXPECT_EQ(EcbHex(one, "0011223344556677"), EcbHex(ref, "0011223344556677"));

  // Keys that share their first Size/8 bytes encrypt identically.
  uint8_t other[8] = {1, 2, 3, 4, 9, 9, 9, 9};
  // 32 bits use the 4 bytes {1,2,3,4} that both keys share; the differing bytes after them are
  // ignored.
  one.Init(key, 32, nullptr);
  ref.Init(other, 32, nullptr);
  EXPECT_EQ(EcbHex(one, "0102030405060708"), EcbHex(ref, "0102030405060708"));
}

TEST(Blowfish, CbcWithPartialLastBlock) {
  uint8_t key[8] = {0x10, 0x32, 0x54, 0x76, 0x98, 0xBA, 0xDC, 0xFE};
  TDCP_blowfish bf;
  bf.Init(key, 64, nullptr);
  uint8_t zero[8] = {}, e0[8], iv[8];
  bf.EncryptECB(zero, e0);
  bf.GetIV(iv);
  EXPECT_EQ(0, std::memcmp(iv, e0, 8));  // IV = E(0) without an init vector

  // 13 bytes make one whole block plus a 5-byte tail.
  auto data = pvpad::test::SeededBytes(13, 5);
  std::vector<uint8_t> out(13);
  bf.Encrypt(data.data(), out.data(), 13);
  uint8_t first[8], x[8];
  // First block: C0 = E(P0 xor IV), where IV = E(0).
  for (int i = 0; i < 8; ++i) x[i] = data[i] ^ e0[i];
  bf.EncryptECB(x, first);
  EXPECT_EQ(0, std::memcmp(out.data(), first, 8));
  uint8_t tail[8];
  // The tail gets no padding: it is XORed with E(C0), so the output stays 13 bytes long.
  bf.EncryptECB(first, tail);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(out[8 + i], data[8 + i] ^ tail[i]);

  // Same key, a fresh Init: decrypting gives the input back, in place.
  bf.Init(key, 64, nullptr);
  // The same buffer serves as input and output.
  bf.Decrypt(out.data(), out.data(), 13);
  EXPECT_EQ(out, data);

  // Less than one block: in xor E(E(0)).
  bf.Init(key, 64, nullptr);
  // With under one block there is no earlier ciphertext, so the keystream is E(IV) = E(E(0)).
  uint8_t five[5] = {1, 2, 3, 4, 5}, enc5[5], ee0[8];
  bf.Encrypt(five, enc5, 5);
  bf.EncryptECB(e0, ee0);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(enc5[i], five[i] ^ ee0[i]);

  // GetIV after one block is that ciphertext block.
  bf.Init(key, 64, nullptr);
  // After one whole block, the chaining value is that ciphertext block.
  uint8_t block[8] = {}, c[8], cv[8];
  bf.Encrypt(block, c, 8);
  bf.GetIV(cv);
  EXPECT_EQ(0, std::memcmp(c, cv, 8));
}

TEST(Blowfish, EveryModeRoundTripsInPlaceAndChains) {
  const TDCP_ciphermode modes[] = {TDCP_ciphermode::cmCBC, TDCP_ciphermode::cmCFB8bit, TDCP_ciphermode::cmCFBblock,
                                   TDCP_ciphermode::cmOFB, TDCP_ciphermode::cmCTR};
  uint8_t key[16] = {7, 6, 5, 4, 3, 2, 1, 0, 8, 9, 10, 11, 12, 13, 14, 15};
  for (TDCP_ciphermode m : modes) {
    // Lengths cover empty, under one block, exactly one block, a partial tail and several blocks.
    for (uint32_t len : {0u, 1u, 8u, 15u, 64u, 100u}) {
      auto data = pvpad::test::SeededBytes(len, len + 1);
      TDCP_blowfish bf;
      bf.CipherMode = m;
      // 128 bits use the whole 16-byte key.
      bf.Init(key, 128, nullptr);
      std::vector<uint8_t> once(len);
      bf.Encrypt(data.data(), once.data(), len);
      std::vector<uint8_t> buf = data;
      bf.Reset();
      // Two calls continue the chain from the current CV (split on a block edge).
      uint32_t half = len / 16 * 8;
      // half is always a multiple of 8: len=100 gives 6*8 = 48, len=64 gives 32, and len=15 or 1
      // gives 0.
      bf.Encrypt(buf.data(), buf.data(), half);
      bf.Encrypt(buf.data() + half, buf.data() + half, len - half);
      EXPECT_EQ(buf, once) << static_cast<int>(m) << " " << len;
      bf.Reset();
      // Reset rewinds to the IV so decryption follows the same chain.
      bf.Decrypt(buf.data(), buf.data(), len);
      EXPECT_EQ(buf, data) << static_cast<int>(m) << " " << len;
    }
  }
}

TEST(Blowfish, OtherModesAgainstOpenSsl) {
  auto key = pvpad::test::SeededBytes(16, 1);
  auto iv = pvpad::test::SeededBytes(8, 2);
  // 40 bytes are five whole blocks.
  auto data = pvpad::test::SeededBytes(40, 3);
  BF_KEY k;
  BF_set_key(&k, 16, key.data());
  // Each call builds a fresh object, so every mode starts from the IV.
  auto run = [&](TDCP_ciphermode m) {
    TDCP_blowfish bf;
    bf.CipherMode = m;
    bf.Init(key.data(), 128, iv.data());
    std::vector<uint8_t> out(data.size());
    bf.Encrypt(data.data(), out.data(), static_cast<uint32_t>(data.size()));
    return out;
  };
  std::vector<uint8_t> theirs(data.size()), ivc = iv;
  // num is OpenSSL's offset within the current block; it must start at 0.
  int num = 0;
  BF_cfb64_encrypt(data.data(), theirs.data(), static_cast<long>(data.size()), &k, ivc.data(), &num, BF_ENCRYPT);
  EXPECT_EQ(run(TDCP_ciphermode::cmCFBblock), theirs);
  // The CFB call advanced ivc and num, so both are reset before OFB.
  ivc = iv;
  num = 0;
  // OFB takes no direction flag, because encryption and decryption are the same operation.
  BF_ofb64_encrypt(data.data(), theirs.data(), static_cast<long>(data.size()), &k, ivc.data(), &num);
  EXPECT_EQ(run(TDCP_ciphermode::cmOFB), theirs);
}

TEST(Blowfish, UnkeyedUseRaises) {
  TDCP_blowfish bf;
  uint8_t b[8] = {};
  // The call must throw EDCP_blockcipher with the message "Cipher not initialized".
  auto expectRaise = [](auto fn) {
    try {
      fn();
      ADD_FAILURE() << "no exception";
    } catch (const EDCP_blockcipher& e) {
      EXPECT_STREQ(e.what(), "Cipher not initialized");
    }
  };
  expectRaise([&] { bf.EncryptECB(b, b); });
  expectRaise([&] { bf.Encrypt(b, b, 8); });
  // The length check does not come first: 3 bytes still raise the not-initialized error.
  expectRaise([&] { bf.Decrypt(b, b, 3); });
  expectRaise([&] { bf.Reset(); });
  expectRaise([&] { bf.SetIV(b); });
  expectRaise([&] { bf.GetIV(b); });
  bf.Init(b, 64, nullptr);
  // Burn returns a keyed object to the unkeyed state.
  bf.Burn();
  expectRaise([&] { bf.EncryptCFB8bit(b, b, 1); });
}

TEST(Blowfish, StringAndStreamForms) {
  uint8_t key[8] = {1, 1, 2, 3, 5, 8, 13, 21};
  std::string results[5];
  const TDCP_ciphermode modes[] = {TDCP_ciphermode::cmCBC, TDCP_ciphermode::cmCFB8bit, TDCP_ciphermode::cmCFBblock,
                                   TDCP_ciphermode::cmOFB, TDCP_ciphermode::cmCTR};
  for (int i = 0; i < 5; ++i) {
    TDCP_blowfish bf;
    bf.CipherMode = modes[i];
    bf.Init(key, 64, nullptr);
    results[i] = bf.EncryptString("a secret of some length");
    bf.Reset();
    EXPECT_EQ(bf.DecryptString(results[i]), "a secret of some length");
  }
  // The string forms give the same result whatever CipherMode is set.
  for (int i = 1; i < 5; ++i) EXPECT_EQ(results[i], results[0]);

  std::string plain(20000, '\0');
  // Byte values come from i*13 truncated to a char. 20000 bytes are 2500 whole blocks.
  for (size_t i = 0; i < plain.size(); ++i) plain[i] = static_cast<char>(i * 13);
  TDCP_blowfish bf;
  bf.Init(key, 64, nullptr);
  std::istringstream in(plain);
  std::ostringstream out;
  // 25000 bytes are requested but only 20000 are there; the return value counts the bytes actually
  // processed.
  EXPECT_EQ(bf.EncryptStream(in, out, 25000), plain.size());
  std::string direct = plain;
  bf.Reset();
  // Encrypting the same text directly must match, so the stream form follows the same chain as
  // Encrypt.
  bf.Encrypt(direct.data(), direct.data(), static_cast<uint32_t>(direct.size()));
  EXPECT_EQ(out.str(), direct);
  bf.Reset();
  std::istringstream in2(out.str());
  std::ostringstream back;
  EXPECT_EQ(bf.DecryptStream(in2, back, static_cast<uint32_t>(plain.size())), plain.size());
  EXPECT_EQ(back.str(), plain);
}

}  // namespace
}  // namespace pvpad::crypto
