/*
 * Tests TLbRSA's PKCS#1 v1.5 encryption and decryption, using OpenSSL and the openssl library's
 * key generation as the oracle. TLbRSA keeps its numbers in little-endian byte order while OpenSSL
 * uses big-endian, so every exchange between the two passes through Reversed. The interoperability
 * test is parameterized over both big-integer multiply paths through MultiplyPaths. RsaFixture
 * generates one 1024-bit pair for its whole suite; the other tests build or load their own keys.
 */
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/param_build.h>
#include <openssl/rsa.h>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "OracleSupport.h"
#include "security/crypto/Rsa.h"

namespace pvpad::crypto {
namespace {

using Bytes = std::vector<uint8_t>;
// Takes its argument by value and returns it reversed; it converts between TLbBigInt's
// little-endian buffers and OpenSSL's big-endian ones in either direction.
Bytes Reversed(Bytes b) { return Bytes(b.rbegin(), b.rend()); }

struct PkeyDeleter {
  void operator()(EVP_PKEY* p) const { EVP_PKEY_free(p); }
};
using Pkey = std::unique_ptr<EVP_PKEY, PkeyDeleter>;

// Returns the named key parameter as minimal big-endian bytes: BN_num_bytes drops leading zeros,
// so the result can be shorter than the key size.
Bytes BnParam(EVP_PKEY* key, const char* name) {
  BIGNUM* bn = nullptr;
  EVP_PKEY_get_bn_param(key, name, &bn);
  Bytes be(static_cast<size_t>(BN_num_bytes(bn)));
  BN_bn2bin(bn, be.data());
  BN_free(bn);
  return be;
}

// An OpenSSL key made of n, e and d only (big-endian), as our key parts are.
Pkey KeyFromParts(const Bytes& nBe, const Bytes& eBe, const Bytes& dBe) {
  // No prime factors are pushed, so the OpenSSL key holds only n, e and d, the same parts a
  // TLbRSAKey pair stores.
  OSSL_PARAM_BLD* bld = OSSL_PARAM_BLD_new();
  BIGNUM* n = BN_bin2bn(nBe.data(), static_cast<int>(nBe.size()), nullptr);
  BIGNUM* e = BN_bin2bn(eBe.data(), static_cast<int>(eBe.size()), nullptr);
  BIGNUM* d = BN_bin2bn(dBe.data(), static_cast<int>(dBe.size()), nullptr);
  OSSL_PARAM_BLD_push_BN(bld, OSSL_PKEY_PARAM_RSA_N, n);
  OSSL_PARAM_BLD_push_BN(bld, OSSL_PKEY_PARAM_RSA_E, e);
  OSSL_PARAM_BLD_push_BN(bld, OSSL_PKEY_PARAM_RSA_D, d);
  OSSL_PARAM* params = OSSL_PARAM_BLD_to_param(bld);
  EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new_from_name(nullptr, "RSA", nullptr);
  EVP_PKEY* key = nullptr;
  EVP_PKEY_fromdata_init(ctx);
  // EVP_PKEY_KEYPAIR selection lets the one key serve both OpenSSL encryption and decryption.
  EVP_PKEY_fromdata(ctx, &key, EVP_PKEY_KEYPAIR, params);
  EVP_PKEY_CTX_free(ctx);
  OSSL_PARAM_free(params);
  OSSL_PARAM_BLD_free(bld);
  BN_free(n);
  BN_free(e);
  BN_free(d);
  return Pkey(key);
}

Bytes OsslCrypt(EVP_PKEY* key, bool encrypt, const Bytes& in) {
  EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new(key, nullptr);
  if (encrypt)
    EVP_PKEY_encrypt_init(ctx);
  else
    EVP_PKEY_decrypt_init(ctx);
  EVP_PKEY_CTX_set_rsa_padding(ctx, RSA_PKCS1_PADDING);
  // Each operation is called twice: first with a null output to learn the maximum length, then for
  // real, which sets len to the actual length. Any failure leaves an empty vector, which the
  // callers' comparisons then report.
  size_t len = 0;
  Bytes out;
  int ok = encrypt ? EVP_PKEY_encrypt(ctx, nullptr, &len, in.data(), in.size())
                   : EVP_PKEY_decrypt(ctx, nullptr, &len, in.data(), in.size());
  if (ok > 0) {
    out.resize(len);
    ok = encrypt ? EVP_PKEY_encrypt(ctx, out.data(), &len, in.data(), in.size())
                 : EVP_PKEY_decrypt(ctx, out.data(), &len, in.data(), in.size());
    out.resize(ok > 0 ? len : 0);
  }
  EVP_PKEY_CTX_free(ctx);
  return out;
}

// Copies little-endian modulus and exponent bytes into a key's big integers.
void LoadKey(TLbRSAKey& key, const Bytes& nLe, const Bytes& expLe) {
  key.FModulus.CopyBuffer(nLe.data(), static_cast<uint32_t>(nLe.size()));
  key.FExponent.CopyBuffer(expLe.data(), static_cast<uint32_t>(expLe.size()));
}

Bytes Encrypt(TLbRSA& rsa, const Bytes& in) {
  // The buffer is sized by OutBufSizeNeeded, then cut to the count EncryptBuffer returns.
  Bytes out(rsa.OutBufSizeNeeded(static_cast<uint32_t>(in.size())));
  out.resize(rsa.EncryptBuffer(in.data(), static_cast<uint32_t>(in.size()), out.data(), static_cast<uint32_t>(out.size())));
  return out;
}
Bytes Decrypt(TLbRSA& rsa, const Bytes& in) {
  // The input size is enough room, because each K-byte block decodes to at most K - 11 bytes.
  Bytes out(in.size());
  out.resize(rsa.DecryptBuffer(in.data(), static_cast<uint32_t>(in.size()), out.data(), static_cast<uint32_t>(out.size())));
  return out;
}

// Both directions against OpenSSL with its key given as n, e, d, bytes reversed.
using RsaPaths = pvpad::test::MultiplyPaths;
// For each key size, our cipher encrypts and OpenSSL decrypts, then OpenSSL encrypts and ours
// decrypts.
TEST_P(RsaPaths, InteroperatesWithOpenSsl) {
  for (int bits : {512, 1024, 2048}) {
    Pkey gen(EVP_RSA_gen(static_cast<unsigned>(bits)));
    ASSERT_TRUE(gen);
    Bytes n = BnParam(gen.get(), "n"), e = BnParam(gen.get(), "e"), d = BnParam(gen.get(), "d");
    Pkey ossl = KeyFromParts(n, e, d);
    TLbAsymKeySize size;
    // Maps the bit count to the TLbAsymKeySize enumeration; the test stops if no size matches.
    ASSERT_TRUE(KeySizeFromBits(bits, size));
    TLbRSA rsa;
    rsa.SetKeySize(size);
    LoadKey(rsa.FPublicKey, Reversed(n), Reversed(e));
    LoadKey(rsa.FPrivateKey, Reversed(n), Reversed(d));
    // PKCS#1 v1.5 takes at least 11 bytes of overhead per block, so this is the largest message:
    // 117 bytes for a 1024-bit key.
    const uint32_t p = KeyBytes(size) - 11;
    // One byte, 17 bytes and the maximum each fit in one block, so every ciphertext is exactly
    // KeyBytes(size) long.
    for (uint32_t len : {1u, 17u, p}) {
      Bytes msg = pvpad::test::SeededBytes(len, len + static_cast<uint32_t>(bits));
      Bytes ours = Encrypt(rsa, msg);
      ASSERT_EQ(ours.size(), KeyBytes(size));
      EXPECT_EQ(Reversed(OsslCrypt(ossl.get(), false, Reversed(ours))), msg) << bits << " ours -> openssl " << len;
      Bytes theirs = Reversed(OsslCrypt(ossl.get(), true, Reversed(msg)));
      EXPECT_EQ(Decrypt(rsa, theirs), msg) << bits << " openssl -> ours " << len;
    }
  }
}

// The values true and false run the suite with the mulx/adx rows and the portable rows, named by
// MultiplyPathName.
INSTANTIATE_TEST_SUITE_P(Path, RsaPaths, testing::Values(true, false), pvpad::test::MultiplyPathName);

TEST(Rsa, GeneratedPairReloadsAndWorksWithOpenSsl) {
  TLbRSA rsa;
  rsa.SetKeySize(TLbAsymKeySize::aks1024);
  int calls = 0;
  rsa.FOnProgress = [&](TLbAsymmetricCipher&, bool&) { ++calls; };
  rsa.GenerateKeyPair();
  // The test expects progress to be reported at least twice during generation.
  EXPECT_GE(calls, 2);
  const auto& pub = rsa.FPublicKey;
  const auto& priv = rsa.FPrivateKey;
  EXPECT_EQ(pub.FModulus.Size(), 128u);
  // The public exponent is read as a 16-bit value, GetByteValue(1) as the low byte and
  // GetByteValue(2) as the high byte, and must lie in the range below.
  uint32_t e = pub.FExponent.GetByteValue(1) | (pub.FExponent.GetByteValue(2) << 8);
  EXPECT_GE(e, 11u);
  EXPECT_LE(e, 17989u);

  // Reload through IntBuf / CopyBuffer into fresh objects.
  TLbRSAKey pubKey(TLbAsymKeySize::aks1024), privKey(TLbAsymKeySize::aks1024);
  // Only the raw IntBuf bytes are copied, which shows they carry the whole key without any other
  // state.
  pubKey.FModulus.CopyBuffer(pub.FModulus.IntBuf(), pub.FModulus.Size());
  pubKey.FExponent.CopyBuffer(pub.FExponent.IntBuf(), pub.FExponent.Size());
  privKey.FModulus.CopyBuffer(priv.FModulus.IntBuf(), priv.FModulus.Size());
  privKey.FExponent.CopyBuffer(priv.FExponent.IntBuf(), priv.FExponent.Size());
  TLbRSA enc, dec;
  // The encrypting object holds only the public key and the decrypting one only the private key.
  enc.FPublicKey.Assign(pubKey);
  enc.SetKeySize(TLbAsymKeySize::aks1024);
  dec.FPrivateKey.Assign(privKey);
  dec.SetKeySize(TLbAsymKeySize::aks1024);
  Bytes msg = pvpad::test::SeededBytes(300, 5);
  Bytes c = Encrypt(enc, msg);
  // 300 bytes at 117 per block need three blocks (117 + 117 + 66), so 3 * 128 bytes.
  EXPECT_EQ(c.size(), 3u * 128);
  EXPECT_EQ(Decrypt(dec, c), msg);

  // OpenSSL accepts the generated pair too.
  auto be = [](const TLbBigInt& b) { return Reversed(Bytes(b.IntBuf(), b.IntBuf() + b.Size())); };
  // The generated pair must also work as an OpenSSL key built from n, e and d.
  Pkey ossl = KeyFromParts(be(pub.FModulus), be(pub.FExponent), be(priv.FExponent));
  Bytes small = pvpad::test::SeededBytes(50, 6);
  EXPECT_EQ(Decrypt(dec, Reversed(OsslCrypt(ossl.get(), true, Reversed(small)))), small);
}

TEST(Rsa, AbortedGenerationLeavesNoPair) {
  TLbRSA rsa;
  rsa.SetKeySize(TLbAsymKeySize::aks256);
  // The abort flag is set on the first progress report, so generation stops early; it must not
  // throw and must leave no modulus.
  rsa.FOnProgress = [](TLbAsymmetricCipher&, bool& abort) { abort = true; };
  EXPECT_NO_THROW(rsa.GenerateKeyPair());
  EXPECT_TRUE(rsa.FPublicKey.FModulus.IsZero());
  uint8_t in[1] = {1}, out[32];
  EXPECT_THROW(rsa.EncryptBuffer(in, 1, out, sizeof out), ELbRSA);
}

class RsaFixture : public testing::Test {
 protected:
  // One key pair is generated for every test in the fixture; the tests only use it and never
  // change it.
  static void SetUpTestSuite() {
    rsa_ = std::make_unique<TLbRSA>();
    rsa_->SetKeySize(TLbAsymKeySize::aks1024);
    rsa_->GenerateKeyPair();
  }
  static void TearDownTestSuite() { rsa_.reset(); }
  static std::unique_ptr<TLbRSA> rsa_;
};
std::unique_ptr<TLbRSA> RsaFixture::rsa_;

TEST_F(RsaFixture, BlockSizesAndRandomPadding) {
  // Input lengths 1 to 117 need one block of 128 bytes; 118 needs two, 234 gives 256 and 235 gives
  // 384.
  EXPECT_EQ(rsa_->OutBufSizeNeeded(0), 0u);
  EXPECT_EQ(rsa_->OutBufSizeNeeded(1), 128u);
  EXPECT_EQ(rsa_->OutBufSizeNeeded(117), 128u);
  EXPECT_EQ(rsa_->OutBufSizeNeeded(118), 256u);
  for (uint32_t len : {117u, 118u, 234u, 235u}) {
    Bytes msg = pvpad::test::SeededBytes(len, len);
    Bytes a = Encrypt(*rsa_, msg), b = Encrypt(*rsa_, msg);
    EXPECT_EQ(a.size(), rsa_->OutBufSizeNeeded(len));
    // Random padding makes two encryptions of the same message differ, yet both decrypt to it.
    EXPECT_NE(a, b);
    EXPECT_EQ(Decrypt(*rsa_, a), msg);
    EXPECT_EQ(Decrypt(*rsa_, b), msg);
  }
}

TEST_F(RsaFixture, EmptyInputWritesNothing) {
  uint8_t out[4] = {0xAB, 0xAB, 0xAB, 0xAB};
  // Empty input with a null pointer is accepted, returns 0 and leaves the output untouched.
  EXPECT_EQ(rsa_->EncryptBuffer(nullptr, 0, out, 0), 0u);
  EXPECT_EQ(out[0], 0xAB);
  EXPECT_EQ(rsa_->EncryptString(""), "");
}

TEST_F(RsaFixture, DecodingErrors) {
  // Craft blocks with the public key so that the private key decodes them as given.
  auto craft = [&](const Bytes& mLe) {
    TLbBigInt m;
    m.CopyBuffer(mLe.data(), static_cast<uint32_t>(mLe.size()));
    m.PowerAndMod(rsa_->FPublicKey.FExponent, rsa_->FPublicKey.FModulus);
    Bytes c(128, 0);
    m.ToBuffer(c.data(), 128);
    return c;
  };
  auto expectError = [&](const Bytes& mLe, const char* text) {
    Bytes c = craft(mLe);
    Bytes out(128);
    try {
      rsa_->DecryptBuffer(c.data(), 128, out.data(), 128);
      ADD_FAILURE() << "no error for " << text;
    } catch (const ELbRSA& e) {
      EXPECT_STREQ(e.what(), text);
    }
  };
  // Block type 3 is rejected; with type 2 and no zero separator anywhere the format is rejected; a
  // 10-byte value is too small.
  Bytes m(127, 0x55);
  m[126] = 0x03;
  expectError(m, "RSA decoding error: Invalid block type");
  m[126] = 0x02;
  expectError(m, "RSA decoding error: Invalid block format");  // no zero byte
  expectError(Bytes(10, 0x01), "RSA decoding error: Block too small");
  // Block type 1 decodes as well.
  Bytes t1(127, 0xFF);
  // Type 1 padding of 0xFF, with the separator at index 3, leaves 'a', 'b', 'c' at indices 0 to 2
  // as the payload.
  t1[126] = 0x01;
  t1[3] = 0x00;
  t1[0] = 'a';
  t1[1] = 'b';
  t1[2] = 'c';
  Bytes c = craft(t1);
  EXPECT_EQ(Decrypt(*rsa_, c), (Bytes{'a', 'b', 'c'}));
  // A block that decodes to more than 117 bytes.
  Bytes big(127, 0x11);
  big[126] = 0x02;
  // The separator sits right below the type byte, so the payload is 125 bytes, over the 117-byte
  // limit, and decoding must throw.
  big[125] = 0x00;
  c = craft(big);
  Bytes out(128);
  EXPECT_THROW(rsa_->DecryptBuffer(c.data(), 128, out.data(), 128), ELbRSA);
}

TEST_F(RsaFixture, StringFormsAndCapacity) {
  std::string s = rsa_->EncryptString("some text to protect");
  EXPECT_EQ(rsa_->DecryptString(s), "some text to protect");
  uint8_t in[10] = {}, out[64];
  // Ten bytes need a 128-byte block, which a 64-byte output cannot hold.
  EXPECT_THROW(rsa_->EncryptBuffer(in, 10, out, sizeof out), ELbRSA);
}

TEST(Rsa, RefusesUnusableKeys) {
  TLbRSA rsa;
  rsa.SetKeySize(TLbAsymKeySize::aks512);
  uint8_t in[4] = {1, 2, 3, 4}, out[64];
  EXPECT_THROW(rsa.EncryptBuffer(in, 4, out, 64), ELbRSA);  // no key
  Bytes shortModulus(40, 0xFF);
  // A 40-byte modulus for a 512-bit (64-byte) key size is refused with the message checked below.
  LoadKey(rsa.FPublicKey, shortModulus, Bytes{3});
  try {
    rsa.EncryptBuffer(in, 4, out, 64);
    FAIL();
  } catch (const ELbRSA& e) {
    EXPECT_STREQ(e.what(), "Invalid RSA Key");
  }
  TLbRSAKey key(TLbAsymKeySize::aks128);
  // Separators and non-hex characters are skipped, the trailing lone digit is not kept, and the
  // result is upper-case hex.
  key.SetModulusAsString("01 02-0a:FF zz 3");
  EXPECT_EQ(key.ModulusAsString(), "01020AFF");
  key.SetExponentAsString(std::string(40, 'A'));
  // Forty hex digits would be 20 bytes; an aks128 key keeps 16 bytes, which is 32 hex digits.
  EXPECT_EQ(key.ExponentAsString().size(), 32u);  // at most K bytes
}

}  // namespace
}  // namespace pvpad::crypto
