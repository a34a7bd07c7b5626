#pragma once
// Run-time binding to OpenSSL's libcrypto.so.3: the library is sought in a
// fixed list of folders and loaded through the platform loader, so a host
// without OpenSSL still loads the driver. Every entry point is typed from
// OpenSSL's own headers; nothing here links libcrypto.
//
// The one place that includes OpenSSL's headers: the RSA functions the key
// formats need are deprecated in OpenSSL 3, and stay in use on purpose.
#ifndef OPENSSL_SUPPRESS_DEPRECATED
#define OPENSSL_SUPPRESS_DEPRECATED
#endif
#include <openssl/asn1.h>
#include <openssl/bio.h>
#include <openssl/bn.h>
#include <openssl/buffer.h>
#include <openssl/crypto.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/objects.h>
#include <openssl/pem.h>
#include <openssl/pkcs12.h>
#include <openssl/pkcs7.h>
#include <openssl/provider.h>
#include <openssl/rand.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>
#include <openssl/x509v3.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "platform/DynamicLibrary.h"

namespace pvpad {

class TFileFinder;

// Without any of these the library is refused ("wrong library version.").
// OpenSSL 3 names: CRYPTO_memdup for BUF_memdup, OPENSSL_init_crypto for the
// two initialisation macros; RAND_screen and RAND_event are gone.
#define PVPAD_OPENSSL_REQUIRED(X)                                                                            \
  X(RAND_seed) X(BN_new) X(BN_free) X(BN_set_word) X(RSA_new) X(RSA_free) X(RSA_size) X(RSA_generate_key_ex) \
  X(RSA_public_encrypt) X(RSA_private_encrypt) X(RSA_public_decrypt) X(RSA_private_decrypt) X(BIO_new)         \
  X(BIO_new_mem_buf) X(BIO_free) X(BIO_s_mem) X(BIO_ctrl) X(PEM_write_bio_RSAPublicKey)                        \
  X(PEM_write_bio_RSAPrivateKey) X(PEM_read_bio_RSAPublicKey) X(PEM_read_bio_RSAPrivateKey) X(BUF_MEM_new)     \
  X(BUF_MEM_free) X(CRYPTO_memdup) X(ERR_get_error) X(ERR_error_string_n) X(OPENSSL_init_crypto)               \
  X(OpenSSL_version_num)

// Resolved when present, null otherwise; a caller tests before it calls.
#define PVPAD_OPENSSL_OPTIONAL(X)                                                                              \
  X(RSA_generate_key) X(RSA_set_method) X(RSA_get_method) X(BIO_write) X(ERR_peek_error)                       \
  X(ERR_reason_error_string) X(ERR_clear_error) X(X509_new) X(X509_free) X(X509_set_version)                   \
  X(X509_get_serialNumber) X(X509_gmtime_adj) X(X509_set_issuer_name) X(X509_set_subject_name)                 \
  X(X509_set_pubkey) X(X509_get_pubkey) X(X509_sign) X(X509_print) X(X509_print_fp) X(X509_get_issuer_name)    \
  X(X509_get_subject_name) X(X509_cmp_current_time) X(X509_verify_cert) X(X509_STORE_new) X(X509_STORE_free)   \
  X(X509_STORE_add_cert) X(X509_STORE_CTX_new) X(X509_STORE_CTX_free) X(X509_STORE_CTX_init)                   \
  X(X509_STORE_CTX_get_error) X(X509_NAME_add_entry_by_txt) X(X509_NAME_get_entry) X(X509_NAME_get_text_by_NID) \
  X(d2i_X509_bio) X(i2d_X509_bio) X(PEM_read_bio_X509) X(PEM_write_bio_X509) X(X509V3_set_ctx)                 \
  X(X509V3_EXT_conf_nid) X(X509_add_ext) X(X509_EXTENSION_free) X(X509_REQ_new) X(X509_REQ_free)               \
  X(X509_REQ_set_pubkey) X(X509_to_X509_REQ) X(ASN1_INTEGER_set) X(ASN1_STRING_set) X(ASN1_STRING_new)         \
  X(ASN1_STRING_free) X(ASN1_UTCTIME_new) X(ASN1_UTCTIME_free) X(ASN1_UTCTIME_set_string) X(d2i_PKCS12_bio)    \
  X(PKCS12_parse) X(PKCS12_free) X(PKCS7_new) X(PKCS7_free) X(PEM_write_bio_PKCS7) X(d2i_PKCS7_bio)            \
  X(i2d_PKCS7_bio) X(PKCS7_sign) X(PKCS7_add_signer) X(PKCS7_get_signer_info) X(PKCS7_SIGNER_INFO_set)         \
  X(d2i_PublicKey) X(d2i_RSAPublicKey) X(d2i_RSAPrivateKey) X(EVP_PKEY_new) X(EVP_PKEY_free) X(EVP_PKEY_assign) \
  X(EVP_PKEY_get1_RSA) X(EVP_PKEY_set1_RSA) X(EVP_PKEY_CTX_new) X(EVP_PKEY_CTX_free) X(EVP_PKEY_decrypt_init)  \
  X(EVP_PKEY_decrypt) X(EVP_PKEY_CTX_set_rsa_padding) X(EVP_PKEY_CTX_ctrl_str) X(EVP_md5) X(EVP_sha1)          \
  X(EVP_sha256) X(EVP_sha512) X(EVP_add_digest) X(OBJ_nid2obj)                                      \
  X(ERR_peek_last_error)

// Optional too: what the device certificates need (root keys, key generator).
#define PVPAD_OPENSSL_CERTIFICATES(X)                                                                    \
  X(X509_getm_notBefore) X(X509_getm_notAfter) X(ASN1_TIME_set_string_X509) X(ASN1_INTEGER_set_int64)  \
  X(RAND_bytes) X(OSSL_PROVIDER_load) X(X509_check_private_key)

// Typed from the declarations even where a file included OpenSSL's headers
// before this one (and so without the suppression above).
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
struct TOpenSslApi {
#define PVPAD_OPENSSL_ENTRY(name) decltype(&::name) name = nullptr;
  PVPAD_OPENSSL_REQUIRED(PVPAD_OPENSSL_ENTRY)
  PVPAD_OPENSSL_OPTIONAL(PVPAD_OPENSSL_ENTRY)
  PVPAD_OPENSSL_CERTIFICATES(PVPAD_OPENSSL_ENTRY)
#undef PVPAD_OPENSSL_ENTRY
};
#pragma GCC diagnostic pop

constexpr char kOpenSslFileName[] = "libcrypto.so.3";
// OpenSSL 3.2 answers a failed PKCS#1 v1.5 decryption with random bytes
// unless implicit rejection is switched off.
constexpr unsigned long kOpenSslImplicitRejectionVersion = 0x30200000UL;

class TOpenSslBinding {
 public:
  using TLoader = std::function<std::unique_ptr<platform::DynamicLibrary>(const std::string& path)>;
  using TFolders = std::function<std::vector<std::string>()>;

  // `folders` are looked in first, in order, then `extraFolders()`; then the
  // loader's own search by file name.
  TOpenSslBinding(std::vector<std::string> folders, TFolders extraFolders, TLoader loader);
  ~TOpenSslBinding();
  TOpenSslBinding(const TOpenSslBinding&) = delete;
  TOpenSslBinding& operator=(const TOpenSslBinding&) = delete;

  bool InitOpenSsl();
  bool IsOpenSslLoaded() const { return FLoaded.load(std::memory_order_acquire); }
  // The library stays mapped: libcrypto pins itself and has exit handlers.
  void UnloadOpenSsl();
  // Valid while loaded.
  const TOpenSslApi& Api() const { return FApi; }
  TFileFinder& Finder();
  // text + " OpenSSL error: " + the newest queued error's text (the failure
  // just seen), to the file log; the calling thread's queue is emptied.
  void LogOpenSslError(std::string_view text);
  // Empties the calling thread's error queue: done before each operation, so
  // the error logged for a failure is that failure's.
  void ClearOpenSslErrors();

 private:
  void Release(bool keepMapped);

  std::mutex FLock;
  std::vector<std::string> FFolders;
  TFolders FExtraFolders;
  TLoader FLoader;
  std::unique_ptr<TFileFinder> FFinder;
  std::unique_ptr<platform::DynamicLibrary> FLibrary;
  TOpenSslApi FApi;
  std::atomic<bool> FLoaded{false};
  std::atomic<bool> FErrorStringsLoaded{false};
};

// The process's binding, made on first use, released when the library unloads.
TOpenSslBinding& OpenSslBinding();

TFileFinder& GetOpenSslFinder();
bool InitOpenSsl();
bool IsOpenSslLoaded();
void UnloadOpenSsl();
// The process binding's entry points; call only while IsOpenSslLoaded().
const TOpenSslApi& OpenSsl();
// Data pointer and length of a memory BIO.
long GetBioMemData(BIO* bio, char** data);
void LogOpenSslError(std::string_view text);
void LogLastOpenSslError();
void ClearOpenSslErrors();

// A PEM password callback that refuses at once, so an encrypted key never
// prompts on the host's terminal.
int RefusePemPassword(char* buf, int size, int rwflag, void* userdata);

// Owning handles for the few OpenSSL objects the encryptors hold.
struct TBioFree {
  void operator()(BIO* bio) const;
};
struct TRsaFree {
  void operator()(RSA* rsa) const;
};
using TBioPtr = std::unique_ptr<BIO, TBioFree>;
using TRsaPtr = std::unique_ptr<RSA, TRsaFree>;

// An RSA key of the kind from PEM text, else (with `derToo`) from DER; null
// when none can be read. A failed attempt leaves nothing in the error queue
// when a later one succeeds.
TRsaPtr ReadRsaKey(const void* data, size_t size, bool privateKey, bool derToo);

// ---- certificates: owning handles and the PKCS#12 fallback ----
struct TX509Free {
  void operator()(X509* x) const;
};
struct TEvpPkeyFree {
  void operator()(EVP_PKEY* key) const;
};
struct TPkcs12Free {
  void operator()(PKCS12* p12) const;
};
using TX509Ptr = std::unique_ptr<X509, TX509Free>;
using TEvpPkeyPtr = std::unique_ptr<EVP_PKEY, TEvpPkeyFree>;
using TPkcs12Ptr = std::unique_ptr<PKCS12, TPkcs12Free>;
// The bytes a memory BIO holds.
std::string BioMemString(BIO* bio);
// OpenSSL 3 reads legacy PKCS#12 ciphers (RC2-40) only with the "legacy"
// provider. Loads it and "default" into the default context, once a process
// (an explicit load ends the default's automatic one, so both are loaded);
// true only for the call that loaded "legacy", so its caller retries once.
bool LoadLegacyOpenSslProviders();

}  // namespace pvpad
