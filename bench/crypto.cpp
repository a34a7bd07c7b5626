// Our primitives against OpenSSL's on the same machine, in one run. Each pair
// prints a "bench:" line: throughput as our speed over OpenSSL's, the RSA private
// operation as our time over OpenSSL's.
#include <benchmark/benchmark.h>
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/param_build.h>
#include <openssl/provider.h>
#include <openssl/rsa.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "MedianReporter.h"
#include "platform/CpuFeatures.h"
#include "security/crypto/Aes.h"
#include "security/crypto/BlockCipher.h"
#include "security/crypto/Hash.h"
#include "security/crypto/HexFields.h"
#include "security/crypto/Rsa.h"

namespace {

using namespace pvpad::crypto;

// Both sides of every throughput pair process this many bytes (16 KiB) per iteration, so bytes
// processed per second compare directly.
constexpr size_t kBuf = 16384;

// Deterministic for a given seed. Both sides of a pair use the same seed, for example 1 for the
// hashed data and 3 for the AES key, so they work on identical bytes.
std::vector<uint8_t> Random(size_t n, uint32_t seed) {
  std::mt19937 g(seed);
  std::vector<uint8_t> v(n);
  for (auto& b : v) b = static_cast<uint8_t>(g());
  return v;
}

// ---- hashes ----

template <typename H>
void OurHash(benchmark::State& state) {
  // One complete digest (Init, Update, Final) per iteration over the whole buffer. The 64-byte
  // output holds the largest digest here, SHA-512's.
  auto data = Random(kBuf, 1);
  H h;
  uint8_t out[64];
  for (auto _ : state) {
    h.Init();
    h.Update(data.data(), kBuf);
    h.Final(out);
    benchmark::DoNotOptimize(out);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kBuf));
}

void OsslHash(benchmark::State& state, const char* name) {
  auto data = Random(kBuf, 1);
  // The digest is looked up by name once. The context is reused across iterations and
  // re-initialised at the start of each one.
  const EVP_MD* md = EVP_get_digestbyname(name);
  EVP_MD_CTX* ctx = EVP_MD_CTX_new();
  unsigned char out[64];
  unsigned int len = 0;
  for (auto _ : state) {
    EVP_DigestInit_ex(ctx, md, nullptr);
    EVP_DigestUpdate(ctx, data.data(), kBuf);
    EVP_DigestFinal_ex(ctx, out, &len);
    benchmark::DoNotOptimize(out);
  }
  EVP_MD_CTX_free(ctx);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kBuf));
}

// ---- AES, block layer ----

void OurAes(benchmark::State& state, int bits, int mode, bool encrypt) {
  auto data = Random(kBuf, 2);
  // Takes only the first bits / 8 of the 32 random bytes: for 128 bits that is 16 bytes, or 32 hex
  // characters. OsslAes passes the full 32 bytes, of which OpenSSL's 128-bit cipher uses the same
  // first 16.
  std::string keyHex = BytesToHex(Random(32, 3).data(), bits / 8);
  TAesKeyInstance key;
  AesMakeKey(&key, encrypt ? AES_DIR_ENCRYPT : AES_DIR_DECRYPT, bits, keyHex.c_str());
  TAesCipherInstance c;
  c.Mode = static_cast<uint8_t>(mode);
  for (auto _ : state) {
    // Works in place with the length given in bits (16384 * 8 = 131072), so each iteration
    // transforms the previous iteration's output. ClobberMemory keeps those writes from being
    // dropped.
    if (encrypt)
      AesBlockEncrypt(&c, &key, data.data(), kBuf * 8, data.data());
    else
      AesBlockDecrypt(&c, &key, data.data(), kBuf * 8, data.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kBuf));
}

// Only ECB is recognised explicitly; any other mode value selects CBC.
const EVP_CIPHER* AesCipher(int bits, int mode) {
  if (mode == AES_MODE_ECB) return bits == 128 ? EVP_aes_128_ecb() : EVP_aes_256_ecb();
  return bits == 128 ? EVP_aes_128_cbc() : EVP_aes_256_cbc();
}

void OsslCipher(benchmark::State& state, const EVP_CIPHER* cipher, const uint8_t* key, bool encrypt) {
  auto data = Random(kBuf, 2);
  std::vector<uint8_t> out(kBuf + 32);
  uint8_t iv[16] = {};
  EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
  // Initialised once with a zero IV, so in CBC each Update continues the chain from the previous
  // iteration, as the in-place loop of our side does. With padding off, each Update emits whole
  // blocks only.
  EVP_CipherInit_ex(ctx, cipher, nullptr, key, iv, encrypt ? 1 : 0);
  EVP_CIPHER_CTX_set_padding(ctx, 0);
  int n = 0;
  for (auto _ : state) {
    EVP_CipherUpdate(ctx, out.data(), &n, data.data(), static_cast<int>(kBuf));
    benchmark::DoNotOptimize(out.data());
  }
  EVP_CIPHER_CTX_free(ctx);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kBuf));
}

void OsslAes(benchmark::State& state, int bits, int mode, bool encrypt) {
  auto key = Random(32, 3);
  OsslCipher(state, AesCipher(bits, mode), key.data(), encrypt);
}

// One 16-byte block with its key set up each time, as real-time decryption runs it.
void OurAesBlockWithKey(benchmark::State& state) {
  std::string keyHex = BytesToHex(Random(32, 4).data(), 32);
  auto block = Random(16, 5);
  std::string data(block.begin(), block.end());
  // Key setup runs inside the timed call on every iteration, since AesDecryptString receives the
  // key as hex each time.
  for (auto _ : state) benchmark::DoNotOptimize(AesDecryptString(data, keyHex));
}

void OsslAesBlockWithKey(benchmark::State& state) {
  auto key = Random(32, 4);
  auto block = Random(16, 5);
  uint8_t iv[16] = {}, out[32];
  int n = 0;
  EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
  for (auto _ : state) {
    // Re-initialised every iteration so OpenSSL's key schedule is timed as well, matching the
    // per-call key setup on our side.
    EVP_DecryptInit_ex(ctx, EVP_aes_256_cbc(), nullptr, key.data(), iv);
    EVP_CIPHER_CTX_set_padding(ctx, 0);
    EVP_DecryptUpdate(ctx, out, &n, block.data(), 16);
    benchmark::DoNotOptimize(out);
  }
  EVP_CIPHER_CTX_free(ctx);
}

// ---- Blowfish CBC ----

void OurBlowfish(benchmark::State& state) {
  auto data = Random(kBuf, 6);
  auto key = Random(16, 7);
  TDCP_blowfish bf;
  bf.Init(key.data(), 128, nullptr);
  for (auto _ : state) {
    bf.Encrypt(data.data(), data.data(), kBuf);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kBuf));
}

void OsslBlowfish(benchmark::State& state) {
  // Loaded once per process. Explicitly loading a provider stops OpenSSL from loading the default
  // one implicitly, so the default provider is loaded here too.
  static OSSL_PROVIDER* legacy = OSSL_PROVIDER_load(nullptr, "legacy");
  static OSSL_PROVIDER* deflt = OSSL_PROVIDER_load(nullptr, "default");
  (void)legacy;
  (void)deflt;
  EVP_CIPHER* bf = EVP_CIPHER_fetch(nullptr, "BF-CBC", nullptr);
  if (bf == nullptr) {
    state.SkipWithError("OpenSSL's legacy provider has no BF-CBC");
    return;
  }
  auto key = Random(16, 7);
  EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
  auto data = Random(kBuf, 6);
  std::vector<uint8_t> out(kBuf + 16);
  uint8_t iv[8] = {};
  // The key length has to be set after the cipher is chosen and before the key is given, so
  // initialisation is split into two calls around set_key_length.
  EVP_EncryptInit_ex(ctx, bf, nullptr, nullptr, nullptr);
  EVP_CIPHER_CTX_set_key_length(ctx, 16);
  EVP_EncryptInit_ex(ctx, nullptr, nullptr, key.data(), iv);
  EVP_CIPHER_CTX_set_padding(ctx, 0);
  int n = 0;
  for (auto _ : state) {
    EVP_EncryptUpdate(ctx, out.data(), &n, data.data(), static_cast<int>(kBuf));
    benchmark::DoNotOptimize(out.data());
  }
  EVP_CIPHER_CTX_free(ctx);
  EVP_CIPHER_free(bf);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kBuf));
}

// ---- RSA private operation, key given as n, e, d only ----

struct RsaKey {
  std::vector<uint8_t> n, e, d;  // big-endian
  EVP_PKEY* pkey = nullptr;
  std::vector<uint8_t> cipher;   // one block, big-endian
};

// Returns the parameter big-endian in its minimal length (BN_num_bytes), so leading zero bytes are
// dropped.
std::vector<uint8_t> Param(EVP_PKEY* key, const char* name) {
  BIGNUM* bn = nullptr;
  EVP_PKEY_get_bn_param(key, name, &bn);
  std::vector<uint8_t> be(static_cast<size_t>(BN_num_bytes(bn)));
  BN_bn2bin(bn, be.data());
  BN_free(bn);
  return be;
}

// Keys are cached per size in a function-local map, and references into a std::map stay valid when
// later sizes are inserted. Both RSA benchmarks call this before their timed loop, so generation
// is never timed.
RsaKey& Key(int bits) {
  static std::map<int, RsaKey> keys;
  auto it = keys.find(bits);
  if (it != keys.end()) return it->second;
  RsaKey& k = keys[bits];
  EVP_PKEY* gen = EVP_RSA_gen(static_cast<unsigned>(bits));
  k.n = Param(gen, "n");
  k.e = Param(gen, "e");
  k.d = Param(gen, "d");
  EVP_PKEY_free(gen);
  // Rebuilds OpenSSL's key from n, e and d alone, so OpenSSL, like our side, has no prime factors
  // or CRT values to use.
  OSSL_PARAM_BLD* bld = OSSL_PARAM_BLD_new();
  BIGNUM* n = BN_bin2bn(k.n.data(), static_cast<int>(k.n.size()), nullptr);
  BIGNUM* e = BN_bin2bn(k.e.data(), static_cast<int>(k.e.size()), nullptr);
  BIGNUM* d = BN_bin2bn(k.d.data(), static_cast<int>(k.d.size()), nullptr);
  OSSL_PARAM_BLD_push_BN(bld, OSSL_PKEY_PARAM_RSA_N, n);
  OSSL_PARAM_BLD_push_BN(bld, OSSL_PKEY_PARAM_RSA_E, e);
  OSSL_PARAM_BLD_push_BN(bld, OSSL_PKEY_PARAM_RSA_D, d);
  OSSL_PARAM* params = OSSL_PARAM_BLD_to_param(bld);
  EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new_from_name(nullptr, "RSA", nullptr);
  EVP_PKEY_fromdata_init(ctx);
  EVP_PKEY_fromdata(ctx, &k.pkey, EVP_PKEY_KEYPAIR, params);
  EVP_PKEY_CTX_free(ctx);
  OSSL_PARAM_free(params);
  OSSL_PARAM_BLD_free(bld);
  BN_free(n);
  BN_free(e);
  BN_free(d);
  // One ciphertext block of 32 message bytes.
  EVP_PKEY_CTX* ec = EVP_PKEY_CTX_new(k.pkey, nullptr);
  EVP_PKEY_encrypt_init(ec);
  EVP_PKEY_CTX_set_rsa_padding(ec, RSA_PKCS1_PADDING);
  auto msg = Random(32, 8);
  size_t len = 0;
  // The first call, with a null output, only reports the ciphertext length; the second call writes
  // the ciphertext.
  EVP_PKEY_encrypt(ec, nullptr, &len, msg.data(), msg.size());
  k.cipher.resize(len);
  EVP_PKEY_encrypt(ec, k.cipher.data(), &len, msg.data(), msg.size());
  EVP_PKEY_CTX_free(ec);
  return k;
}

// Blinded: with e the pair comes from the public key; from n and d alone it
// costs one exponentiation more per 32 blocks.
void OurRsaPrivate(benchmark::State& state, int bits, bool withE) {
  RsaKey& k = Key(bits);
  TLbAsymKeySize size;
  KeySizeFromBits(bits, size);
  TLbRSA rsa;
  rsa.SetKeySize(size);
  // The cached values are big-endian; reversing each one gives the opposite byte order, which
  // CopyBuffer receives.
  std::vector<uint8_t> n(k.n.rbegin(), k.n.rend()), e(k.e.rbegin(), k.e.rend()), d(k.d.rbegin(), k.d.rend()),
      c(k.cipher.rbegin(), k.cipher.rend());
  rsa.FPrivateKey.FModulus.CopyBuffer(n.data(), static_cast<uint32_t>(n.size()));
  rsa.FPrivateKey.FExponent.CopyBuffer(d.data(), static_cast<uint32_t>(d.size()));
  // Only with withE does the public half get n and e. Without them the blinding pair must come
  // from n and d, per the comment above.
  if (withE) {
    rsa.FPublicKey.FModulus.CopyBuffer(n.data(), static_cast<uint32_t>(n.size()));
    rsa.FPublicKey.FExponent.CopyBuffer(e.data(), static_cast<uint32_t>(e.size()));
  }
  std::vector<uint8_t> out(c.size());
  for (auto _ : state)
    benchmark::DoNotOptimize(rsa.DecryptBuffer(c.data(), static_cast<uint32_t>(c.size()), out.data(),
                                               static_cast<uint32_t>(out.size())));
}

// A fresh context per iteration, so context setup is timed along with the decryption. len is reset
// each time because EVP_PKEY_decrypt overwrites it with the plaintext length.
void OsslRsaPrivate(benchmark::State& state, int bits) {
  RsaKey& k = Key(bits);
  std::vector<uint8_t> out(k.cipher.size());
  for (auto _ : state) {
    EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new(k.pkey, nullptr);
    EVP_PKEY_decrypt_init(ctx);
    EVP_PKEY_CTX_set_rsa_padding(ctx, RSA_PKCS1_PADDING);
    size_t len = out.size();
    EVP_PKEY_decrypt(ctx, out.data(), &len, k.cipher.data(), k.cipher.size());
    EVP_PKEY_CTX_free(ctx);
    benchmark::DoNotOptimize(len);
  }
}

// ---- the table ----

struct Pair {
  std::string name;
  bool time;  // compare times (RSA) rather than throughput
  double target;  // 0: the RSA target of this processor (RsaTarget)
};

// Each name must match a registered prefix exactly: main looks up name + "/ours" and name +
// "/openssl".
const std::vector<Pair> kPairs = {
    {"sha256", false, 0.8},         {"sha512", false, 0.8},        {"md5", false, 0.8},
    {"ripemd160", false, 0.8},      {"aes128-ecb", false, 0.8},    {"aes128-cbc-encrypt", false, 0.8},
    {"aes128-cbc-decrypt", false, 0.8}, {"aes256-ecb", false, 0.8}, {"aes256-cbc-encrypt", false, 0.8},
    {"aes256-cbc-decrypt", false, 0.8}, {"blowfish-cbc", false, 0.8},
    {"aes256 block with key setup", false, 0.8}, {"rsa1024 private", true, 0}, {"rsa2048 private", true, 0},
    {"rsa1024 private from n and d", true, 0}, {"rsa2048 private from n and d", true, 0},
};

// OpenSSL multiplies with mulx, adcx and adox where the processor has them; so do we then.
double RsaTarget() { return pvpad::platform::CpuHasMulxAdx() ? 2.0 : 3.0; }

void RegisterAll() {
  auto reg = [](const std::string& name, auto fn) { benchmark::RegisterBenchmark(name.c_str(), fn); };
  reg("sha256/ours", OurHash<TDCP_sha256>);
  reg("sha256/openssl", [](benchmark::State& s) { OsslHash(s, "SHA256"); });
  reg("sha512/ours", OurHash<TDCP_sha512>);
  reg("sha512/openssl", [](benchmark::State& s) { OsslHash(s, "SHA512"); });
  reg("md5/ours", OurHash<TDCP_md5>);
  reg("md5/openssl", [](benchmark::State& s) { OsslHash(s, "MD5"); });
  reg("ripemd160/ours", OurHash<TDCP_ripemd160>);
  reg("ripemd160/openssl", [](benchmark::State& s) { OsslHash(s, "RIPEMD160"); });
  for (int bits : {128, 256}) {
    std::string p = "aes" + std::to_string(bits);
    // ECB is registered for encryption only. CBC gets both directions.
    benchmark::RegisterBenchmark((p + "-ecb/ours").c_str(), OurAes, bits, AES_MODE_ECB, true);
    benchmark::RegisterBenchmark((p + "-ecb/openssl").c_str(), OsslAes, bits, AES_MODE_ECB, true);
    benchmark::RegisterBenchmark((p + "-cbc-encrypt/ours").c_str(), OurAes, bits, AES_MODE_CBC, true);
    benchmark::RegisterBenchmark((p + "-cbc-encrypt/openssl").c_str(), OsslAes, bits, AES_MODE_CBC, true);
    benchmark::RegisterBenchmark((p + "-cbc-decrypt/ours").c_str(), OurAes, bits, AES_MODE_CBC, false);
    benchmark::RegisterBenchmark((p + "-cbc-decrypt/openssl").c_str(), OsslAes, bits, AES_MODE_CBC, false);
  }
  reg("blowfish-cbc/ours", OurBlowfish);
  reg("blowfish-cbc/openssl", OsslBlowfish);
  reg("aes256 block with key setup/ours", OurAesBlockWithKey);
  reg("aes256 block with key setup/openssl", OsslAesBlockWithKey);
  for (int bits : {1024, 2048}) {
    std::string p = "rsa" + std::to_string(bits) + " private";
    benchmark::RegisterBenchmark((p + "/ours").c_str(), OurRsaPrivate, bits, true)->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark((p + "/openssl").c_str(), OsslRsaPrivate, bits)->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark((p + " from n and d/ours").c_str(), OurRsaPrivate, bits, false)
        ->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark((p + " from n and d/openssl").c_str(), OsslRsaPrivate, bits)
        ->Unit(benchmark::kMicrosecond);
  }
}

}  // namespace

int main(int argc, char** argv) {
  RegisterAll();
  // Processor time: steadier than wall time on a shared machine.
  pvpad::bench::TMedianReporter reporter;
  pvpad::bench::RunBenchmarks(argc, argv, reporter);
  std::printf("\n");
  for (const Pair& p : kPairs) {
    // Same work per iteration on both sides: speed ratio = their time / our time.
    const std::string ours = p.name + "/ours", theirs = p.name + "/openssl";
    // For RSA the ratio is our time over OpenSSL's, lower being better. For throughput it is
    // OpenSSL's time over ours, which equals our speed over theirs. For example, ours at 10 µs
    // against theirs at 5 µs prints 2.00x against "<= 2.0x" or "<= 3.0x".
    const double ratio = p.time ? reporter.CpuRatio(ours, theirs) : reporter.CpuRatio(theirs, ours);
    char target[32];
    // Builds, for example, ">= 0.8x" for a throughput pair, or "<= 2.0x" when the pair's target is
    // 0 and RsaTarget applies.
    std::snprintf(target, sizeof target, "%s %.1fx", p.time ? "<=" : ">=", p.target > 0 ? p.target : RsaTarget());
    pvpad::bench::PrintFigure(p.name + " vs openssl", "%.2fx", ratio, target);
  }
  return 0;
}
