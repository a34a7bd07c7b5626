// The encryptor family against OpenSSL: Blowfish (legacy provider) under the
// driver's key rule, AES in ECB and CBC, RSA on the engine and through the
// run-time binding, each checked with the openssl command or EVP.
#include <gtest/gtest.h>
#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/pem.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "KeyTestSupport.h"
#include "../crypto/OracleSupport.h"
#include "driver/LibraryRoot.h"
#include "security/encryptors/AesEncryptors.h"
#include "security/encryptors/BlowfishEncryptor.h"
#include "security/encryptors/Encryptors.h"
#include "security/encryptors/OpenSsl.h"
#include "security/encryptors/RsaEncryptor.h"
#include "security/encryptors/RsaOpenSslEncryptor.h"

namespace pvpad {
namespace {

std::string Str(const TEncBlock& block, int32_t n) {
  return n > 0 && block ? std::string(reinterpret_cast<const char*>(block.get()), size_t(n)) : std::string();
}

std::string Seeded(size_t n, uint32_t seed) {
  const auto v = test::SeededBytes(n, seed);
  return std::string(v.begin(), v.end());
}

std::string Reversed(std::string s) {
  std::reverse(s.begin(), s.end());
  return s;
}

TEncKey KeyOf(TEncAlgorithm algorithm, const std::string& bytes, TEncKeyType type = ektPublic) {
  TEncKey key;
  key.Algorithm = algorithm;
  key.KeyType = type;
  key.SetData1(bytes.data(), uint16_t(bytes.size()));
  return key;
}

int32_t Crypt(TEncryptorBase& e, bool encrypt, const std::string& data, const TEncKey& key, std::string& out) {
  TEncBlock block;
  const int32_t n = encrypt ? e.Encrypt(block, data.data(), uint32_t(data.size()), key)
                            : e.Decrypt(block, data.data(), uint32_t(data.size()), key);
  out = Str(block, n);
  return n;
}

// ---- symmetric ----

TEST(BlowfishEncryptor, MatchesOpenSslUnderTheKeyRule) {
  test::TLegacyProvider legacy;
  ASSERT_TRUE(legacy.Loaded());
  // Key lengths a multiple of 4: 8 bytes act as 1, 16 as 2, 56 as 7. Data with and without a partial tail.
  for (size_t keyLen : {8u, 12u, 16u, 20u, 56u}) {
    for (size_t dataLen : {1u, 7u, 8u, 13u, 64u, 100u}) {
      SCOPED_TRACE("key " + std::to_string(keyLen) + " data " + std::to_string(dataLen));
      const std::string keyBytes = Seeded(keyLen, uint32_t(keyLen));
      const std::string data = Seeded(dataLen, uint32_t(dataLen) + 99);
      const TEncKey key = KeyOf(eaBlowfish, keyBytes);
      TBlowfishEncryptor bf;
      std::string enc, dec;
      ASSERT_EQ(Crypt(bf, true, data, key, enc), int32_t(dataLen));
      EXPECT_EQ(test::Hex(enc), test::Hex(test::OpenSslBlowfishCbc(legacy, keyBytes, data, true)));
      ASSERT_EQ(Crypt(bf, false, enc, key, dec), int32_t(dataLen));
      EXPECT_EQ(dec, data);
    }
  }
}

// Other key sizes take the next AES size up (256 at most): zero-filled or cut.
TEST(BlockAESEncryptor, MatchesEvpEcb) {
  const struct {
    size_t keyLen;
    const char* name;
    size_t evpLen;
  } rows[] = {{16, "AES-128-ECB", 16}, {24, "AES-192-ECB", 24}, {32, "AES-256-ECB", 32}, {0, "AES-128-ECB", 16},
              {5, "AES-128-ECB", 16},  {17, "AES-192-ECB", 24}, {25, "AES-256-ECB", 32}, {40, "AES-256-ECB", 32}};
  for (const auto& r : rows) {
    SCOPED_TRACE(r.keyLen);
    const std::string keyBytes = Seeded(r.keyLen, 7);
    std::string evpKey = keyBytes.substr(0, r.evpLen);
    evpKey.resize(r.evpLen, '\0');
    const std::string data = Seeded(64, 8);
    TBlockAESEncryptor aes;
    std::string enc, dec;
    ASSERT_EQ(Crypt(aes, true, data, KeyOf(eaBlockAES, keyBytes), enc), 64);
    EXPECT_EQ(test::Hex(enc), test::Hex(test::EvpCipher(r.name, evpKey, {}, data, true))) << r.name;
    ASSERT_EQ(Crypt(aes, false, enc, KeyOf(eaBlockAES, keyBytes), dec), 64);
    EXPECT_EQ(dec, data);
  }
}

TEST(AESskEncryptor, MatchesEvpCbcFromAZeroIvWithSpacePadding) {
  const std::string keyBytes = Seeded(32, 11);
  for (size_t len : {5u, 16u, 33u}) {
    const std::string data = Seeded(len, uint32_t(len));
    std::string padded = data;
    padded.append((16 - len % 16) % 16, ' ');
    TAESskEncryptor aes;
    std::string enc, dec;
    ASSERT_EQ(Crypt(aes, true, data, KeyOf(eaAES, keyBytes), enc), int32_t(padded.size()));
    EXPECT_EQ(test::Hex(enc), test::Hex(test::EvpCipher("AES-256-CBC", keyBytes, std::string(16, '\0'), padded, true)));
    ASSERT_EQ(Crypt(aes, false, enc, KeyOf(eaAES, keyBytes), dec), int32_t(padded.size()));
    EXPECT_EQ(dec, padded);  // the spaces stay
  }
}

// The edge cases of the family, one row each.
TEST(Encryptors, EdgeCases) {
  const std::string key32 = Seeded(32, 1);
  TBlockAESEncryptor block;
  TAESskEncryptor sk;
  TBlowfishEncryptor bf;
  struct Row {
    const char* name;
    TEncryptorBase& encryptor;
    TEncAlgorithm algorithm;
    std::string key;
    std::string data;
    bool encrypt;
    int32_t result;
  } rows[] = {
      {"block AES, 0 bytes", block, eaBlockAES, key32, "", true, 0},
      {"block AES, 20 bytes", block, eaBlockAES, key32, Seeded(20, 2), true, 0},
      {"block AES decrypt, 15 bytes", block, eaBlockAES, key32, Seeded(15, 2), false, 0},
      {"block AES, 32 bytes", block, eaBlockAES, key32, Seeded(32, 2), true, 32},
      {"AES-sk, 5 bytes", sk, eaAES, key32, "hello", true, 16},
      {"Blowfish, 1 byte", bf, eaBlowfish, Seeded(8, 3), "x", true, 1},
  };
  for (Row& r : rows) {
    std::string out = "unchanged";
    TEncBlock dest(new uint8_t[1]);
    const TEncKey key = KeyOf(r.algorithm, r.key);
    const int32_t n = r.encrypt ? r.encryptor.Encrypt(dest, r.data.data(), uint32_t(r.data.size()), key)
                                : r.encryptor.Decrypt(dest, r.data.data(), uint32_t(r.data.size()), key);
    EXPECT_EQ(n, r.result) << r.name;
    if (r.result == 0) {
      EXPECT_EQ(dest, nullptr) << r.name;
    }
  }

  // Two equal blocks give two equal cipher blocks (each block alone).
  const std::string half = Seeded(16, 4);
  std::string out;
  ASSERT_EQ(Crypt(block, true, half + half, KeyOf(eaBlockAES, key32), out), 32);
  EXPECT_EQ(out.substr(0, 16), out.substr(16));

  // AES-sk: 5 bytes in, 16 back, the last 11 spaces.
  std::string enc, dec;
  ASSERT_EQ(Crypt(sk, true, "hello", KeyOf(eaAES, key32), enc), 16);
  ASSERT_EQ(Crypt(sk, false, enc, KeyOf(eaAES, key32), dec), 16);
  EXPECT_EQ(dec, "hello" + std::string(11, ' '));
  EXPECT_THROW(Crypt(sk, false, "short", KeyOf(eaAES, key32), dec), std::runtime_error);  // "Wrong message length."

  // Blowfish: a 12-byte key acts with its first byte only; 10 bytes and 0 bytes are no key size.
  std::string a = Seeded(12, 5), b = a;
  for (size_t i = 1; i < b.size(); ++i) b[i] = char(~b[i]);
  std::string encA, encB;
  Crypt(bf, true, "sixteen bytes...", KeyOf(eaBlowfish, a), encA);
  Crypt(bf, true, "sixteen bytes...", KeyOf(eaBlowfish, b), encB);
  EXPECT_EQ(encA, encB);
  for (size_t badLen : {10u, 0u, 4u}) {
    try {
      Crypt(bf, true, "data", KeyOf(eaBlowfish, Seeded(badLen, 6)), out);
      ADD_FAILURE() << badLen << "-byte key accepted";
    } catch (const crypto::EDCP_cipher& e) {
      EXPECT_STREQ(e.what(), "Invalid key size") << badLen;
    }
  }
}

TEST(Encryptors, AsyncFormsOfTheAesEncryptorsRaise) {
  TBlockAESEncryptor block;
  TAESskEncryptor sk;
  TEncBlock out;
  const TEncKey key = KeyOf(eaAES, Seeded(32, 1));
  const struct {
    TEncryptorBase& e;
    bool encrypt;
    const char* text;
  } rows[] = {{block, true, "TBlockAESEncryptor.AsyncEncrypt is not implemented"},
              {block, false, "TBlockAESEncryptor.AsyncDecrypt is not implemented"},
              {sk, true, "TAESskEncryptor.AsyncEncrypt is not implemented"},
              {sk, false, "TAESskEncryptor.AsyncDecrypt is not implemented"}};
  for (const auto& r : rows) {
    try {
      if (r.encrypt)
        r.e.AsyncEncrypt(out, "x", 1, key);
      else
        r.e.AsyncDecrypt(out, "x", 1, key);
      ADD_FAILURE() << r.text;
    } catch (const std::exception& e) {
      EXPECT_STREQ(e.what(), r.text);
    }
    EXPECT_EQ(r.e.GetWorkerThread(), nullptr);
    EXPECT_EQ(r.e.GetAsyncResult(), 0);
  }
}

TEST(Encryptors, SymmetricKeyGeneratorsAndTheStampingSlot) {
  const struct {
    std::unique_ptr<TEncryptorBase> e;
    TEncAlgorithm algorithm;
    uint16_t bytes;
  } rows[] = {{std::make_unique<TBlockAESEncryptor>(), eaBlockAES, 32},
              {std::make_unique<TAESskEncryptor>(), eaAES, 32},
              {std::make_unique<TBlowfishEncryptor>(), eaBlowfish, 56}};
  for (const auto& r : rows) {
    TEncKeyOut pub, priv = std::make_unique<TEncKey>();
    ASSERT_TRUE(r.e->GetKeyPair(1, pub, priv));
    ASSERT_NE(pub, nullptr);
    EXPECT_EQ(priv, nullptr);
    EXPECT_EQ(pub->Algorithm, r.algorithm);
    EXPECT_EQ(pub->KeyType, ektPublic);
    EXPECT_EQ(pub->Data1Size(), r.bytes);
    EXPECT_EQ(pub->Size, r.bytes * 8);
    EXPECT_EQ(pub->Version, 1);
  }
  TRSAEncryptor rsa;
  TEncKeyOut pub, priv;
  ASSERT_TRUE(rsa.GetKeyPair(512, pub, priv, "Ann", "Smith", "Acme", "note"));
  ASSERT_TRUE(pub && priv);
  EXPECT_EQ(pub->GUID, priv->GUID);
  EXPECT_NE(pub->GetGUIDString(), std::string(32, '0'));
  for (const TEncKey* k : {pub.get(), priv.get()}) {
    EXPECT_EQ(k->Version, 2);
    EXPECT_EQ(k->FirstName, "Ann");
    EXPECT_EQ(k->LastName, "Smith");
    EXPECT_EQ(k->Company, "Acme");
    EXPECT_EQ(k->Annotation, "note");
  }
  TEncKeyOut pub2, priv2;
  ASSERT_TRUE(rsa.GetKeyPair(512, pub2, priv2, "", "", "", ""));
  EXPECT_NE(pub2->GUID, pub->GUID);  // one new GUID per call
  EXPECT_FALSE(rsa.GetKeyPair(100, pub2, priv2));
  EXPECT_EQ(pub2, nullptr);
  EXPECT_EQ(priv2, nullptr);
}

// ---- factories and string functions ----

TEST(Encryptors, FactoriesByValueAndByName) {
  EXPECT_NE(dynamic_cast<TBlowfishEncryptor*>(CreateEncryptor({}, eaBlowfish).get()), nullptr);
  EXPECT_NE(dynamic_cast<TAESskEncryptor*>(CreateEncryptor({}, eaAES).get()), nullptr);
  EXPECT_NE(dynamic_cast<TBlockAESEncryptor*>(CreateEncryptor({}, eaBlockAES).get()), nullptr);
  EXPECT_NE(dynamic_cast<TRSAEncryptor*>(CreateEncryptor({}, eaRSA).get()), nullptr);
  EXPECT_EQ(CreateEncryptor({}, static_cast<TEncAlgorithm>(5)), nullptr);
  EXPECT_EQ(CreateRsaEncryptor({}, eaAES), nullptr);

  TEncKey key = KeyOf(eaAES, Seeded(32, 1));
  std::string result = "untouched";
  EXPECT_FALSE(CryptString({}, static_cast<TEncAlgorithm>(5), key, "data", result, true));
  EXPECT_EQ(result, "untouched");
  EXPECT_FALSE(CryptString({}, eaBlockAES, key, "not 16", result, true));
  EXPECT_EQ(result, "");

  const struct {
    const char* name;
    const char* after;
    TEncAlgorithm algorithm;
  } names[] = {{"AES", "AES", eaAES},        {"aessk", "aessk", eaAES}, {"BlockAES", "BlockAES", eaBlockAES},
               {"twofish", "Blowfish", eaBlowfish}, {"", "Blowfish", eaBlowfish}};
  for (const auto& n : names) {
    std::string name = n.name;
    std::unique_ptr<TEncryptorBase> e;
    std::unique_ptr<TEncKey> k;
    CreateEncryptorByName(name, e, k, {});
    EXPECT_EQ(name, n.after);
    ASSERT_TRUE(e && k);
    EXPECT_EQ(k->Algorithm, n.algorithm) << n.name;
    EXPECT_EQ(k->KeyType, ektPublic);
    const bool rightClass = n.algorithm == eaAES          ? dynamic_cast<TAESskEncryptor*>(e.get()) != nullptr
                            : n.algorithm == eaBlockAES ? dynamic_cast<TBlockAESEncryptor*>(e.get()) != nullptr
                                                        : dynamic_cast<TBlowfishEncryptor*>(e.get()) != nullptr;
    EXPECT_TRUE(rightClass) << n.name;
  }
}

TEST(Encryptors, StringFunctionsMatchTheCiphersTheyName) {
  test::TLegacyProvider legacy;
  const std::string key32 = Seeded(32, 21);
  const std::string data32 = Seeded(32, 22);
  std::string out;
  ASSERT_TRUE(BlockAESDecryptString({}, key32, data32, out));
  EXPECT_EQ(out, test::EvpCipher("AES-256-ECB", key32, {}, data32, false));
  ASSERT_TRUE(AESskEncryptString({}, key32, "abc", out));
  EXPECT_EQ(out, test::EvpCipher("AES-256-CBC", key32, std::string(16, '\0'), "abc" + std::string(13, ' '), true));
  std::string back;
  ASSERT_TRUE(AESskDecryptString({}, key32, out, back));
  EXPECT_EQ(back, "abc" + std::string(13, ' '));

  // Five characters extend to eight (the five, then the first three again); four stay four;
  // one character is repeated (never a read past its end).
  const std::pair<std::string, std::string> extended[] = {
      {"abcde", "abcdeabc"}, {"abcd", "abcd"}, {"abcdefghi", "abcdefghiabc"},
      {"a", "aaaa"},         {"ab", "abab"},   {"abc", "abca"},
  };
  for (const auto& [passphrase, key] : extended) EXPECT_EQ(ExtendPassphrase(passphrase), key) << passphrase;
  const std::string text = "a resource text of some length";
  for (const char* pass : {"abcde", "PvTestPassphrase"}) {
    ASSERT_TRUE(CryptWithPassphrase(text, pass, true, out)) << pass;
    EXPECT_EQ(test::Hex(out), test::Hex(test::OpenSslBlowfishCbc(legacy, ExtendPassphrase(pass), text, true)));
    ASSERT_TRUE(DecryptWithPassphrase(out, pass, back));
    EXPECT_EQ(back, text);
  }
  EXPECT_THROW(CryptWithPassphrase(text, "", true, out), crypto::EDCP_cipher);  // no key byte

  std::string name = "BlockAES";
  std::string enc;
  EncryptStringByName(enc, data32, name, {}, key32);
  EXPECT_EQ(enc, test::EvpCipher("AES-256-ECB", key32, {}, data32, true));
  DecryptStringByName(back, enc, name, {}, key32);
  EXPECT_EQ(back, data32);
  EncryptStringByName(enc, "not a block", name, {}, key32);
  EXPECT_EQ(enc, "");
  TEncBlock block;
  name = "whatever";
  EXPECT_EQ(EncryptBufferByName(block, text.data(), uint32_t(text.size()), {}, Seeded(16, 5), name),
            int32_t(text.size()));
  EXPECT_EQ(name, "Blowfish");
  EXPECT_EQ(Str(block, int32_t(text.size())), test::OpenSslBlowfishCbc(legacy, Seeded(16, 5), text, true));
  TEncKey key = KeyOf(eaBlockAES, key32);
  ASSERT_TRUE(DecryptStringWithKey({}, key, enc.empty() ? data32 : data32, out));
  EXPECT_EQ(out, test::EvpCipher("AES-256-ECB", key32, {}, data32, false));
}

TEST(Encryptors, BackgroundSeedIsTheSha512OfThePool) {
  TLibraryRoot root;
  InstallLibraryRoot(&root);
  uint8_t seed[100];
  std::memset(seed, 0xEE, sizeof seed);
  EXPECT_EQ(GetBackgroundSeed(seed, 100), 64);
  const std::string pool(56, '\0');  // zero at load; nothing adds to it
  EXPECT_EQ(std::string(reinterpret_cast<char*>(seed), 64), test::OpenSslDigest("SHA512", pool.data(), pool.size()));
  EXPECT_EQ(seed[64], 0xEE);
  EXPECT_EQ(GetBackgroundSeed(seed, 10), 10);
  EXPECT_EQ(GetBackgroundSeed(seed, 0), 0);
  EXPECT_NE(dynamic_cast<TRsaOpenSslEncryptor*>(CreateRsaEncryptor({}, eaRsaOpenSsl).get()), nullptr);
  InstallLibraryRoot(nullptr);
}

// ---- RSA ----

// What a command writes to its standard error.
std::string CommandStderr(const std::string& command) {
  std::string out;
  if (FILE* pipe = popen((command + " 2>&1 >/dev/null </dev/null").c_str(), "r")) {
    char buffer[4096];
    for (size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
    pclose(pipe);
  }
  return out;
}

bool EndsWithText(const std::string& text, const std::string& end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

class RsaAgainstOpenSsl : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    ASSERT_TRUE(InitOpenSsl());
    keys_ = new test::TOpenSslKeyFiles(test::MakeOpenSslKeys(1024));
    other_ = new test::TOpenSslKeyFiles(test::MakeOpenSslKeys(1024));
  }
  static void TearDownTestSuite() {
    delete keys_;
    delete other_;
  }

  // `openssl pkeyutl` over a file of bytes.
  static std::string Pkeyutl(const std::string& args, const std::string& input) {
    const std::string in = keys_->folder + "/in.bin", out = keys_->folder + "/out.bin";
    test::WriteFileBytes(in, input);
    std::remove(out.c_str());
    EXPECT_TRUE(test::OpenSslCommand("pkeyutl " + args + " -in " + in + " -out " + out)) << args;
    return test::ReadFileBytes(out);
  }
  static std::string Private() { return " -inkey " + keys_->folder + "/priv.pem"; }
  static std::string Public() { return " -pubin -inkey " + keys_->folder + "/pub.pem -keyform PEM"; }

  static TEncKey OpenSslKey(const std::string& text, TEncKeyType type) {
    TEncKey key;
    EXPECT_TRUE(key.FromOpenSslString(text, type));
    return key;
  }

  static test::TOpenSslKeyFiles* keys_;
  static test::TOpenSslKeyFiles* other_;
};
test::TOpenSslKeyFiles* RsaAgainstOpenSsl::keys_ = nullptr;
test::TOpenSslKeyFiles* RsaAgainstOpenSsl::other_ = nullptr;

std::string BnParam(EVP_PKEY* pkey, const char* name) {
  BIGNUM* bn = nullptr;
  EVP_PKEY_get_bn_param(pkey, name, &bn);
  std::string out(size_t(BN_num_bytes(bn)), '\0');
  BN_bn2bin(bn, reinterpret_cast<unsigned char*>(out.data()));
  BN_free(bn);
  return out;
}

TEST_F(RsaAgainstOpenSsl, EngineEncryptorWithTheKeysPartsReversed) {
  BIO* bio = BIO_new_mem_buf(keys_->privatePem.data(), int(keys_->privatePem.size()));
  EVP_PKEY* pkey = PEM_read_bio_PrivateKey(bio, nullptr, nullptr, nullptr);
  BIO_free(bio);
  ASSERT_NE(pkey, nullptr);
  const std::string n = Reversed(BnParam(pkey, OSSL_PKEY_PARAM_RSA_N));
  const std::string e = Reversed(BnParam(pkey, OSSL_PKEY_PARAM_RSA_E));
  const std::string d = Reversed(BnParam(pkey, OSSL_PKEY_PARAM_RSA_D));
  EVP_PKEY_free(pkey);
  auto engineKey = [&](const std::string& exponent, TEncKeyType type) {
    TEncKey key = KeyOf(eaRSA, n, type);
    key.Size = 1024;
    key.SetData2(exponent.data(), uint16_t(exponent.size()));
    return key;
  };
  const TEncKey pub = engineKey(e, ektPublic), priv = engineKey(d, ektPrivate);
  TRSAEncryptor rsa;
  const std::string msg = "engine message";
  std::string enc, dec;
  ASSERT_EQ(Crypt(rsa, true, msg, pub, enc), 128);
  EXPECT_EQ(Pkeyutl("-decrypt" + Private(), Reversed(enc)), Reversed(msg));
  const std::string theirs = Pkeyutl("-encrypt" + Public(), Reversed(msg));
  ASSERT_EQ(Crypt(rsa, false, Reversed(theirs), priv, dec), int32_t(msg.size()));
  EXPECT_EQ(dec, msg);

  TEncKey odd = engineKey(e, ektPublic);
  odd.Size = 1000;
  EXPECT_EQ(Crypt(rsa, true, msg, odd, enc), 0);
}

TEST_F(RsaAgainstOpenSsl, OpenSslEncryptorBothWays) {
  TRsaOpenSslEncryptor rsa;
  const TEncKey pub = OpenSslKey(keys_->publicPem, ektPublic);
  const TEncKey pubDer = OpenSslKey(keys_->publicDer, ektPublic);
  const TEncKey priv = OpenSslKey(keys_->privatePem, ektPrivate);
  const std::string msg = Seeded(100, 31);
  std::string out;
  // Public encryption, read by openssl's private key (PEM and DER public keys).
  for (const TEncKey* key : {&pub, &pubDer}) {
    ASSERT_EQ(Crypt(rsa, true, msg, *key, out), 128);
    EXPECT_EQ(Pkeyutl("-decrypt" + Private(), out), msg);
  }
  // openssl's encryption, our private decryption.
  ASSERT_EQ(Crypt(rsa, false, Pkeyutl("-encrypt" + Public(), msg), priv, out), 100);
  EXPECT_EQ(out, msg);
  // Private encryption is a raw PKCS#1 v1.5 signature block: openssl recovers it.
  ASSERT_EQ(Crypt(rsa, true, msg, priv, out), 128);
  EXPECT_EQ(Pkeyutl("-verifyrecover" + Public(), out), msg);
  // openssl's raw signature (of at most a digest's length), recovered with our public key.
  const std::string digest = msg.substr(0, 32);
  ASSERT_EQ(Crypt(rsa, false, Pkeyutl("-sign" + Private(), digest), pub, out), 32);
  EXPECT_EQ(out, digest);
}

TEST_F(RsaAgainstOpenSsl, FailuresGiveMinusOneAndLogOpenSslsText) {
  test::TLogRecorder log;
  TRsaOpenSslEncryptor rsa;
  const TEncKey pub = OpenSslKey(keys_->publicPem, ektPublic);
  const TEncKey wrongPriv = OpenSslKey(other_->privatePem, ektPrivate);
  std::string out;
  // An EC key refused first leaves nothing behind for the next line.
  const std::string ecFile = keys_->folder + "/ec.pem";
  ASSERT_TRUE(test::OpenSslCommand("genpkey -algorithm EC -pkeyopt ec_paramgen_curve:P-256 -out " + ecFile));
  TEncKey ec;
  EXPECT_FALSE(ec.FromOpenSslString(test::ReadFileBytes(ecFile), ektPrivate));
  // Input over K - 11 bytes: the line names the reason the command gives for it.
  const std::string tooLong = Seeded(128 - 10, 1);
  test::WriteFileBytes(keys_->folder + "/long.bin", tooLong);
  const std::string said = CommandStderr("openssl pkeyutl -encrypt" + Public() + " -in " + keys_->folder +
                                         "/long.bin -out " + keys_->folder + "/long.out");
  // "<thread>:error:<code>:<library>:<function>:<reason>:<file>:<line>:"
  std::vector<std::string> fields;
  const size_t start = said.find(":error:");
  ASSERT_NE(start, std::string::npos) << said;
  std::stringstream parts(said.substr(start + 1));
  for (std::string field; std::getline(parts, field, ':');) fields.push_back(field);
  ASSERT_GE(fields.size(), 5u) << said;
  EXPECT_EQ(Crypt(rsa, true, tooLong, pub, out), -1);
  const std::string prefix = "TRsaOpenSslEncryptor.Encrypt: operation failed. OpenSSL error: error:" + fields[1] + ":";
  ASSERT_TRUE(log.HasLineStartingWith(prefix)) << said;
  for (const std::string& line : log.Lines()) {
    if (line.rfind(prefix, 0) == 0) {
      EXPECT_TRUE(EndsWithText(line, ":" + fields[4])) << line << " / " << said;
    }
  }
  // A cipher of another key: -1, never random bytes as a result.
  const std::string cipher = Pkeyutl("-encrypt" + Public(), "for the right key only");
  for (int i = 0; i < 3; ++i) EXPECT_EQ(Crypt(rsa, false, cipher, wrongPriv, out), -1);
  EXPECT_TRUE(log.HasLineStartingWith("TRsaOpenSslEncryptor.Decrypt: operation failed. OpenSSL error: error:"));

  // Unreadable keys and other algorithms give 0 and no output.
  TEncKey garbage = KeyOf(eaRsaOpenSsl, "no key", ektPrivate);
  TEncKey aes = KeyOf(eaAES, Seeded(32, 1));
  TEncBlock block;
  EXPECT_EQ(rsa.Encrypt(block, "x", 1, garbage), 0);
  EXPECT_EQ(block, nullptr);
  EXPECT_EQ(rsa.Decrypt(block, "x", 1, aes), 0);
  EXPECT_TRUE(log.HasLineStartingWith(" OpenSSL error: "));
}

TEST_F(RsaAgainstOpenSsl, OpenSslKeyPairsWorkWithTheCommand) {
  TRsaOpenSslEncryptor rsa;
  TEncKeyOut pub, priv;
  ASSERT_TRUE(rsa.GetKeyPair(1024, pub, priv));
  EXPECT_EQ(pub->Algorithm, eaRsaOpenSsl);
  EXPECT_EQ(priv->KeyType, ektPrivate);
  EXPECT_EQ(pub->Size, 1024);
  const std::string pubText = pub->GetBinaryData1String();
  EXPECT_EQ(pubText.rfind("-----BEGIN RSA PUBLIC KEY-----", 0), 0u);
  EXPECT_EQ(priv->GetBinaryData1String().rfind("-----BEGIN RSA PRIVATE KEY-----", 0), 0u);
  test::WriteFileBytes(keys_->folder + "/gen.pem", priv->GetBinaryData1String());
  std::string enc;
  ASSERT_EQ(Crypt(rsa, true, "generated", *pub, enc), 128);
  EXPECT_EQ(Pkeyutl("-decrypt -inkey " + keys_->folder + "/gen.pem", enc), "generated");
}

}  // namespace
}  // namespace pvpad
