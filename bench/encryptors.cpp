// The encryptors against libcrypto linked directly, doing the same work in the
// same run: the OpenSSL RSA encryptor reads its PEM key from the key's text on
// every call, as the baseline does; the block-AES encryptor sets its key per
// call, as the baseline's EVP context does. Each figure is the median of
// repeated runs; one "bench:" line per pair.
#include <benchmark/benchmark.h>
#define OPENSSL_SUPPRESS_DEPRECATED
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "MedianReporter.h"
#include "security/encryptors/AesEncryptors.h"
#include "security/encryptors/OpenSsl.h"
#include "security/encryptors/RsaOpenSslEncryptor.h"

namespace {

using namespace pvpad;

// Built once through Fixture: a 2048-bit RSA pair, the 32-byte message's ciphertext for the
// decrypt benchmarks, and a 32-byte AES key; ok stays false if any step fails, and main exits
// before any benchmark runs.
struct TFixture {
  TEncKeyOut pub, priv;
  std::string message = std::string(32, 'm');
  std::string cipher;
  TEncKey aesKey;
  std::string block = std::string(16, 'b');
  bool ok = false;

  TFixture() {
    // OpenSSL is set up before the encryptor makes its key pair; if it fails, ok stays false.
    if (!InitOpenSsl()) return;
    TRsaOpenSslEncryptor rsa;
    if (!rsa.GetKeyPair(2048, pub, priv)) return;
    TEncBlock out;
    const int32_t n = rsa.Encrypt(out, message.data(), uint32_t(message.size()), *pub);
    // A 2048-bit key gives a 256-byte RSA block, and both decrypt benchmarks pass exactly 256
    // cipher bytes, so any other length leaves the fixture unusable.
    if (n != 256) return;
    cipher.assign(reinterpret_cast<char*>(out.get()), 256);
    const std::string key(32, 'k');
    aesKey.Algorithm = eaBlockAES;
    // 32 key bytes make this AES-256, the same width as the EVP_aes_256_ecb baseline.
    aesKey.SetData1(key.data(), 32);
    ok = true;
  }
};

// The function-local static is built on the first call, which main makes before registering, so
// key generation is never timed.
TFixture& Fixture() {
  static TFixture f;
  return f;
}

void OursRsaDecrypt(benchmark::State& state) {
  TFixture& f = Fixture();
  // The encryptor is built once outside the loop; only Decrypt and its fresh output block are
  // timed.
  TRsaOpenSslEncryptor rsa;
  for (auto _ : state) {
    TEncBlock out;
    // DoNotOptimize keeps the result alive, so the compiler cannot drop the call.
    benchmark::DoNotOptimize(rsa.Decrypt(out, f.cipher.data(), 256, *f.priv));
  }
}

void OpenSslRsaDecrypt(benchmark::State& state) {
  TFixture& f = Fixture();
  // Only the PEM text is taken outside the loop; parsing it into an RSA structure is timed
  // together with each decrypt.
  const std::string pem = f.priv->GetBinaryData1String();
  for (auto _ : state) {
    BIO* bio = BIO_new_mem_buf(pem.data(), int(pem.size()));
    RSA* rsa = PEM_read_bio_RSAPrivateKey(bio, nullptr, nullptr, nullptr);
    // RSA_size is 256 for the 2048-bit key, the most RSA_private_decrypt can write.
    std::vector<unsigned char> out(size_t(RSA_size(rsa)));
    benchmark::DoNotOptimize(RSA_private_decrypt(256, reinterpret_cast<const unsigned char*>(f.cipher.data()),
                                                 out.data(), rsa, RSA_PKCS1_PADDING));
    // Releasing the key and BIO inside the loop charges their allocation and release to every
    // iteration.
    RSA_free(rsa);
    BIO_free(bio);
  }
}

void OursRsaEncrypt(benchmark::State& state) {
  TFixture& f = Fixture();
  TRsaOpenSslEncryptor rsa;
  for (auto _ : state) {
    TEncBlock out;
    benchmark::DoNotOptimize(rsa.Encrypt(out, f.message.data(), uint32_t(f.message.size()), *f.pub));
  }
}

void OpenSslRsaEncrypt(benchmark::State& state) {
  TFixture& f = Fixture();
  const std::string pem = f.pub->GetBinaryData1String();
  for (auto _ : state) {
    BIO* bio = BIO_new_mem_buf(pem.data(), int(pem.size()));
    RSA* rsa = PEM_read_bio_RSAPublicKey(bio, nullptr, nullptr, nullptr);
    std::vector<unsigned char> out(size_t(RSA_size(rsa)));
    // A 32-byte message is within the 245-byte limit of PKCS#1 v1.5 padding for a 256-byte
    // modulus.
    benchmark::DoNotOptimize(RSA_public_encrypt(int(f.message.size()),
                                                reinterpret_cast<const unsigned char*>(f.message.data()), out.data(),
                                                rsa, RSA_PKCS1_PADDING));
    RSA_free(rsa);
    BIO_free(bio);
  }
}

void OursAesBlock(benchmark::State& state) {
  TFixture& f = Fixture();
  TBlockAESEncryptor aes;
  for (auto _ : state) {
    TEncBlock out;
    // The 16 'b' bytes are not real ciphertext, but AES decrypts any full block, so the work per
    // call is the same.
    benchmark::DoNotOptimize(aes.Decrypt(out, f.block.data(), 16, f.aesKey));
  }
}

void OpenSslAesBlock(benchmark::State& state) {
  TFixture& f = Fixture();
  // Both sides use the fixture's AES key, so the two figures differ only in the code path.
  const unsigned char* key = f.aesKey.Data1();
  for (auto _ : state) {
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    // 32 bytes leave room for the up to one extra block that EVP_DecryptUpdate may write beyond
    // the input length.
    unsigned char out[32];
    int n = 0, tail = 0;
    EVP_DecryptInit_ex(ctx, EVP_aes_256_ecb(), nullptr, key, nullptr);
    // With padding off, one full block yields 16 bytes from Update and none from Final, and no
    // padding check runs on the arbitrary plaintext.
    EVP_CIPHER_CTX_set_padding(ctx, 0);
    EVP_DecryptUpdate(ctx, out, &n, reinterpret_cast<const unsigned char*>(f.block.data()), 16);
    EVP_DecryptFinal_ex(ctx, out + n, &tail);
    benchmark::DoNotOptimize(out);
    EVP_CIPHER_CTX_free(ctx);
  }
}

struct TPair {
  const char* name;
  double target;  // our time over theirs, at most
};
// Each name must equal a name registered in main without its "/ours" or "/openssl" suffix;
// otherwise that pair is skipped without a message.
const TPair kPairs[] = {{"TRsaOpenSslEncryptor.Decrypt rsa2048 pem", 1.2},
                        {"TRsaOpenSslEncryptor.Encrypt rsa2048 pem", 1.2},
                        {"TBlockAESEncryptor.Decrypt one block", 1.2}};

// Keeps the median processor time of every repeated benchmark.
class TMedianCollector : public benchmark::ConsoleReporter {
 public:
  // ReportAggregatesOnly makes each benchmark report aggregates such as mean and median; only the
  // median's CPU time is kept, keyed by the registered name, before the console prints the runs as
  // usual.
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& r : runs)
      if (r.run_type == Run::RT_Aggregate && r.aggregate_name == "median") medians[r.run_name.function_name] = r.GetAdjustedCPUTime();
    ConsoleReporter::ReportRuns(runs);
  }
  std::map<std::string, double> medians;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (!Fixture().ok) {
    std::printf("bench: encryptors: OpenSSL not available\n");
    return 1;
  }
  const std::pair<const char*, void (*)(benchmark::State&)> runs[] = {
      {"TRsaOpenSslEncryptor.Decrypt rsa2048 pem/ours", OursRsaDecrypt},
      {"TRsaOpenSslEncryptor.Decrypt rsa2048 pem/openssl", OpenSslRsaDecrypt},
      {"TRsaOpenSslEncryptor.Encrypt rsa2048 pem/ours", OursRsaEncrypt},
      {"TRsaOpenSslEncryptor.Encrypt rsa2048 pem/openssl", OpenSslRsaEncrypt},
      {"TBlockAESEncryptor.Decrypt one block/ours", OursAesBlock},
      {"TBlockAESEncryptor.Decrypt one block/openssl", OpenSslAesBlock},
  };
  for (const auto& [name, fn] : runs)
    benchmark::RegisterBenchmark(name, fn)->Repetitions(5)->ReportAggregatesOnly(true);
  TMedianCollector collector;
  benchmark::RunSpecifiedBenchmarks(&collector);
  std::printf("\n");
  for (const TPair& p : kPairs) {
    auto ours = collector.medians.find(std::string(p.name) + "/ours");
    auto theirs = collector.medians.find(std::string(p.name) + "/openssl");
    // A pair is skipped when either side did not run, for example when --benchmark_filter excluded
    // it.
    if (ours == collector.medians.end() || theirs == collector.medians.end()) continue;
    char target[32];
    std::snprintf(target, sizeof target, "<= %.1fx", p.target);
    // The figure is ours over theirs: 1.3 ms against 1.0 ms prints 1.30x beside the "<= 1.2x"
    // target.
    pvpad::bench::PrintFigure(std::string(p.name) + " vs libcrypto", "%.2fx", ours->second / theirs->second, target);
  }
  benchmark::Shutdown();
  return 0;
}
