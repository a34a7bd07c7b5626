// A device key pair with its certificate: TAdobeKeyGen.GenerateDeviceKeyPair
// (RSA-2048 generation, the certificate under the built-in root, the SHA-256
// signature, DER and PEM out) against the same steps on libcrypto linked
// directly, the root read from its PEM text on every pair as ours does. Key
// generation time varies from key to key, so both sides make the same number
// of pairs a repetition; the figure is the median of the repetitions.
#include <benchmark/benchmark.h>
#define OPENSSL_SUPPRESS_DEPRECATED
#include <openssl/bio.h>
#include <openssl/bn.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "MedianReporter.h"
#include "base/ResourceOverrides.h"
#include "security/encryptors/AdobeKeyGen.h"
#include "security/encryptors/ResourceDecipher.h"

namespace {

// Pairs made per timed iteration by each side. With Iterations(1) in main, one repetition is
// exactly this many pairs, which evens out the spread of RSA generation time from one key to the
// next.
constexpr int kPairsPerIteration = 20;

// Reads the whole file as bytes. A path that cannot be opened leaves the string empty, the PEM
// parse in LibcryptoPair then fails, and that benchmark is skipped with an error.
std::string ReadText(const char* path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Read once, on the first call, and kept for the rest of the process. Only the file read is
// shared; LibcryptoPair still parses this text afresh on every pair.
const std::string& RootCertPem() {
  static const std::string text = ReadText(PVPAD_BENCH_ROOT_CERT);
  return text;
}
const std::string& RootKeyPem() {
  static const std::string text = ReadText(PVPAD_BENCH_ROOT_KEY);
  return text;
}

// Our side: a fresh TAdobeKeyGen for every pair, all with the same parameters, identifier and
// timestamp. The first failed pair marks the benchmark skipped and returns at once, so no time is
// reported for an incomplete run.
void Ours(benchmark::State& state) {
  pvpad::TParamStrParser psp;
  psp.Params.UniqueID = "BENCH-0001";
  const pvpad::platform::LocalTime stamp{2025, 7, 15, 12, 0, 0, 0, 2};
  for (auto _ : state) {
    for (int i = 0; i < kPairsPerIteration; ++i) {
      pvpad::TAdobeKeyGen gen;
      if (!gen.GenerateDeviceKeyPair(psp, "Pad", 0x12345678u, "bench", stamp, "")) {
        state.SkipWithError("GenerateDeviceKeyPair failed");
        return;
      }
      // Keeps the generated public key observable so the generation cannot be optimised away.
      benchmark::DoNotOptimize(gen.PublicKey().data());
    }
  }
}

// Appends one UTF-8 subject field. Length -1 takes the length from the terminating zero, and
// location -1 with set 0 adds it as a new entry at the end.
bool AddEntry(X509_NAME* name, const char* field, const char* text) {
  return X509_NAME_add_entry_by_txt(name, field, MBSTRING_UTF8, reinterpret_cast<const unsigned char*>(text), -1,
                                    -1, 0) == 1;
}

// Builds the extension from its text form, using ctx for issuer and subject, and appends it to
// cert. ext is freed here whichever way it went; a null ext from a failed parse just yields false.
bool AddExt(X509* cert, X509V3_CTX& ctx, int nid, const char* value) {
  X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
  const bool ok = ext && X509_add_ext(cert, ext, -1) == 1;
  X509_EXTENSION_free(ext);
  return ok;
}

// One pair on libcrypto: generate the key, parse the root, fill and sign the certificate, then
// write DER and PEM. Every step is chained on ok, so a failure skips the rest while every object
// is still freed at the end. der and pem are assigned only when all steps succeeded.
bool LibcryptoPair(std::string& der, std::string& pem) {
  RSA* rsa = RSA_new();
  BIGNUM* e = BN_new();
  BN_set_word(e, 65537);
  // 2048-bit modulus with public exponent 65537.
  bool ok = RSA_generate_key_ex(rsa, 2048, e, nullptr) == 1;
  BN_free(e);
  BIO* certBio = BIO_new_mem_buf(RootCertPem().data(), int(RootCertPem().size()));
  BIO* keyBio = BIO_new_mem_buf(RootKeyPem().data(), int(RootKeyPem().size()));
  X509* root = PEM_read_bio_X509(certBio, nullptr, nullptr, nullptr);
  RSA* rootRsa = PEM_read_bio_RSAPrivateKey(keyBio, nullptr, nullptr, nullptr);
  EVP_PKEY* devicePkey = EVP_PKEY_new();
  EVP_PKEY* rootPkey = EVP_PKEY_new();
  X509* cert = X509_new();
  // The set1 calls take a reference of their own, which is why rsa and rootRsa are still freed
  // separately below.
  ok = ok && root && rootRsa && EVP_PKEY_set1_RSA(devicePkey, rsa) == 1 && EVP_PKEY_set1_RSA(rootPkey, rootRsa) == 1;
  unsigned char serial[8];
  ok = ok && RAND_bytes(serial, sizeof serial) == 1;
  int64_t s = 0;
  // Eight random bytes folded into s, high byte first. The mask below clears the top bit so the
  // serial is never negative: bytes 80 00 00 00 00 00 00 01 give 0x8000000000000001, which masks
  // to 1.
  for (unsigned char b : serial) s = (s << 8) | b;
  X509_NAME* subject = X509_get_subject_name(cert);
  // Version value 2 denotes an X.509 v3 certificate. The issuer is the root's subject; the
  // validity and the subject fields are fixed text, identical for every pair.
  ok = ok && X509_set_version(cert, 2) == 1 &&
       ASN1_INTEGER_set_int64(X509_get_serialNumber(cert), s & 0x7FFFFFFFFFFFFFFFLL) == 1 &&
       ASN1_TIME_set_string_X509(X509_getm_notBefore(cert), "20250715120000Z") == 1 &&
       ASN1_TIME_set_string_X509(X509_getm_notAfter(cert), "20600523120000Z") == 1 &&
       X509_set_issuer_name(cert, X509_get_subject_name(root)) == 1 && AddEntry(subject, "C", "DE") &&
       AddEntry(subject, "ST", "Berlin") && AddEntry(subject, "L", "Berlin") &&
       AddEntry(subject, "O", "Pennavox GmbH") && AddEntry(subject, "CN", "Pad S/N BENCH-0001 PC-ID 305419896 of bench") &&
       AddEntry(subject, "emailAddress", "devices@pennavox.example") && X509_set_pubkey(cert, devicePkey) == 1;
  if (ok) {
    // ctx names root as issuer and cert as subject. The subject key identifier is then a hash of
    // the device key, and the authority key identifier comes from the root.
    X509V3_CTX ctx{};
    X509V3_set_ctx(&ctx, root, cert, nullptr, nullptr, 0);
    ok = AddExt(cert, ctx, NID_subject_key_identifier, "hash") &&
         AddExt(cert, ctx, NID_authority_key_identifier, "keyid:always,issuer:always") &&
         AddExt(cert, ctx, NID_basic_constraints, "CA:FALSE") &&
         AddExt(cert, ctx, NID_netscape_ca_revocation_url, "http://crl.pennavox.example/devices.crl");
  }
  // Signed with the root key over SHA-256. X509_sign returns the signature length, hence the test
  // for > 0.
  ok = ok && X509_sign(cert, rootPkey, EVP_sha256()) > 0;
  BIO* derBio = BIO_new(BIO_s_mem());
  BIO* pemBio = BIO_new(BIO_s_mem());
  // The certificate as DER and the device private key as unencrypted PEM, each into its own memory
  // BIO.
  ok = ok && i2d_X509_bio(derBio, cert) == 1 &&
       PEM_write_bio_RSAPrivateKey(pemBio, rsa, nullptr, nullptr, 0, nullptr, nullptr) == 1;
  if (ok) {
    char* data = nullptr;
    // BIO_get_mem_data points into the BIO's own buffer, so the bytes are copied into the strings
    // before the BIOs are freed below.
    long n = BIO_get_mem_data(derBio, &data);
    der.assign(data, size_t(n));
    n = BIO_get_mem_data(pemBio, &data);
    pem.assign(data, size_t(n));
  }
  BIO_free(derBio);
  BIO_free(pemBio);
  X509_free(cert);
  X509_free(root);
  EVP_PKEY_free(devicePkey);
  EVP_PKEY_free(rootPkey);
  RSA_free(rootRsa);
  RSA_free(rsa);
  BIO_free(certBio);
  BIO_free(keyBio);
  return ok;
}

// Same shape as Ours: kPairsPerIteration pairs an iteration, stopped with an error at the first
// failure.
void Libcrypto(benchmark::State& state) {
  for (auto _ : state) {
    for (int i = 0; i < kPairsPerIteration; ++i) {
      std::string der, pem;
      if (!LibcryptoPair(der, pem)) {
        state.SkipWithError("libcrypto pair failed");
        return;
      }
      benchmark::DoNotOptimize(der.data());
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  // Both sides need OpenSSL loaded; without it the program returns before any benchmark is
  // registered.
  if (!pvpad::InitOpenSsl()) {
    std::printf("bench: keygen: OpenSSL not available\n");
    return 1;
  }
  // Installs DecipherResource as the resource decipher for the run; it is removed again just
  // before returning.
  pvpad::SetResourceDecipher(&pvpad::DecipherResource);
  // Iterations(1) appends /iterations:1 to the registered names, which is why CpuRatio below looks
  // the runs up by those names.
  benchmark::RegisterBenchmark("keygen/ours", Ours)->Iterations(1)->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("keygen/libcrypto", Libcrypto)->Iterations(1)->Unit(benchmark::kMillisecond);
  pvpad::bench::TMedianReporter reporter;
  pvpad::bench::RunBenchmarks(argc, argv, reporter);
  // Our CPU time over libcrypto's, taken from the reporter's medians and printed against a target
  // of at most 1.2x.
  pvpad::bench::PrintFigure("device key pair + certificate vs libcrypto", "%.2fx",
                            reporter.CpuRatio("keygen/ours/iterations:1", "keygen/libcrypto/iterations:1"), "<= 1.2x");
  pvpad::SetResourceDecipher(nullptr);
  return 0;
}
