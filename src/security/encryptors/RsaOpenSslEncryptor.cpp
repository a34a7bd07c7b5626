/*
 * Runs RSA with PKCS#1 v1.5 padding through the loaded OpenSSL API. Each call reads the key's text
 * into an RSA handle, sizes the output block to the key's modulus, and picks public or private
 * encryption or decryption by the key type. Encrypt and Decrypt share one helper that resets the
 * output, checks the input, and logs and then clears OpenSSL's error queue. AsyncDecrypt does the
 * same preparation, then hands the handle and a copy of the source to a worker thread that writes
 * into the block made beforehand. Key generation makes a pair with exponent RSA_F4 and exports
 * both halves as PEM text into key containers.
 */
#include "security/encryptors/RsaOpenSslEncryptor.h"

#include <climits>
#include <vector>

#include "security/encryptors/OpenSsl.h"

namespace pvpad {
namespace {

// Logged when an operation returns a negative count; the worker thread only ever logs the decrypt
// text.
constexpr char kEncryptFailed[] = "TRsaOpenSslEncryptor.Encrypt: operation failed.";
constexpr char kDecryptFailed[] = "TRsaOpenSslEncryptor.Decrypt: operation failed.";

// Deleters for unique_ptr, so every early return in PrivateDecrypt and GetKeyPair frees the
// OpenSSL object; the BIGNUM deleter also checks that the library is still loaded before calling
// into it.
struct TPkeyFree {
  void operator()(EVP_PKEY* p) const { OpenSsl().EVP_PKEY_free(p); }
};
struct TPkeyCtxFree {
  void operator()(EVP_PKEY_CTX* p) const { OpenSsl().EVP_PKEY_CTX_free(p); }
};
struct TBnFree {
  void operator()(BIGNUM* p) const {
    if (IsOpenSslLoaded()) OpenSsl().BN_free(p);
  }
};

// True only when every EVP entry point PrivateDecrypt uses was resolved from the loaded library; a
// single missing pointer sends decryption down the RSA_private_decrypt path.
bool EvpDecryptAvailable(const TOpenSslApi& ssl) {
  return ssl.EVP_PKEY_new && ssl.EVP_PKEY_free && ssl.EVP_PKEY_set1_RSA && ssl.EVP_PKEY_CTX_new &&
         ssl.EVP_PKEY_CTX_free && ssl.EVP_PKEY_decrypt_init && ssl.EVP_PKEY_decrypt &&
         ssl.EVP_PKEY_CTX_set_rsa_padding && ssl.EVP_PKEY_CTX_ctrl_str;
}

// PKCS#1 v1.5 decryption that fails on a wrong key: from OpenSSL 3.2 on the
// implicit rejection (random bytes as the result) is switched off.
int PrivateDecrypt(const uint8_t* in, int inLen, uint8_t* out, RSA* rsa) {
  const TOpenSslApi& ssl = OpenSsl();
  // Used on both paths: when the EVP calls are missing and the library is new enough to reject
  // implicitly, the legacy call is not made at all and the result is -1, so a wrong key cannot
  // yield random plaintext.
  const bool implicitRejection = ssl.OpenSSL_version_num() >= kOpenSslImplicitRejectionVersion;
  if (!EvpDecryptAvailable(ssl)) {
    if (implicitRejection) return -1;
    return ssl.RSA_private_decrypt(inLen, in, out, rsa, RSA_PKCS1_PADDING);
  }
  // EVP_PKEY_set1_RSA takes its own reference, so freeing pkey here leaves the caller's RSA handle
  // alive.
  std::unique_ptr<EVP_PKEY, TPkeyFree> pkey(ssl.EVP_PKEY_new());
  if (!pkey || ssl.EVP_PKEY_set1_RSA(pkey.get(), rsa) <= 0) return -1;
  std::unique_ptr<EVP_PKEY_CTX, TPkeyCtxFree> ctx(ssl.EVP_PKEY_CTX_new(pkey.get(), nullptr));
  if (!ctx || ssl.EVP_PKEY_decrypt_init(ctx.get()) <= 0 ||
      ssl.EVP_PKEY_CTX_set_rsa_padding(ctx.get(), RSA_PKCS1_PADDING) <= 0)
    return -1;
  // If the library refuses this control string, decryption fails instead of running with implicit
  // rejection still on.
  if (implicitRejection && ssl.EVP_PKEY_CTX_ctrl_str(ctx.get(), "rsa_pkcs1_implicit_rejection", "0") <= 0)
    return -1;
  // outLen goes in as the capacity of out, which the caller allocated at RSA_size bytes, and comes
  // back as the plaintext length; for a 2048-bit key, 256 in and perhaps 32 out.
  size_t outLen = static_cast<size_t>(ssl.RSA_size(rsa));
  if (ssl.EVP_PKEY_decrypt(ctx.get(), out, &outLen, in, static_cast<size_t>(inLen)) <= 0) return -1;
  return static_cast<int>(outLen);
}

// Chooses one of four primitives: private-key encrypt gives a raw signature block, public-key
// encrypt is ordinary encryption, private-key decrypt goes through PrivateDecrypt, and public-key
// decrypt recovers a signed block. The result is the byte count, or -1 on failure.
int RunRsa(TOperationKind kind, TEncKeyType type, const uint8_t* in, int inLen, uint8_t* out, RSA* rsa) {
  const TOpenSslApi& ssl = OpenSsl();
  if (kind == okEncrypt)
    return type == ektPrivate ? ssl.RSA_private_encrypt(inLen, in, out, rsa, RSA_PKCS1_PADDING)
                              : ssl.RSA_public_encrypt(inLen, in, out, rsa, RSA_PKCS1_PADDING);
  return type == ektPrivate ? PrivateDecrypt(in, inLen, out, rsa)
                            : ssl.RSA_public_decrypt(inLen, in, out, rsa, RSA_PKCS1_PADDING);
}

// The key's RSA handle; null (logged) when it cannot be read. PEM or DER, as
// the key container accepts both: a key that loads can be used.
TRsaPtr ReadKey(const TEncKey& Key) {
  // A key of any other algorithm gives null without calling OpenSSL. Data1 holds the key text, and
  // the key type decides whether it is read as a private key.
  if (!IsOpenSslLoaded() || Key.Algorithm != eaRsaOpenSsl) return nullptr;
  TRsaPtr rsa = ReadRsaKey(Key.Data1(), Key.Data1Size(), Key.KeyType == ektPrivate, true);
  if (!rsa) LogLastOpenSslError();
  return rsa;
}

int32_t Operation(TOperationKind kind, TEncBlock& DestData, const void* SourceData, uint32_t Size,
                  const TEncKey& Key) {
  // Reset first, so every early return below leaves DestData empty with result 0.
  DestData.reset();
  // A null source is accepted only with Size 0, and then the operation runs on empty input.
  if (SourceData == nullptr && Size > 0) return 0;
  // OpenSSL takes the length as an int, so larger sizes are refused before the cast below.
  if (Size > INT_MAX) return 0;
  TRsaPtr rsa = ReadKey(Key);
  if (!rsa) return 0;
  // RSA_size is the modulus in bytes, the most any of the four operations writes: a 2048-bit key
  // gives 256 bytes.
  DestData.reset(new uint8_t[OpenSsl().RSA_size(rsa.get())]);
  const int result =
      RunRsa(kind, Key.KeyType, static_cast<const uint8_t*>(SourceData), static_cast<int>(Size), DestData.get(),
             rsa.get());
  if (result < 0) LogOpenSslError(kind == okEncrypt ? kEncryptFailed : kDecryptFailed);
  // Cleared on success too, so an entry left by this call is not reported by a later call on the
  // same thread.
  ClearOpenSslErrors();
  return result;
}

}  // namespace

// Owns its RSA handle and a copy of the source; writes only into the block
// made before it started.
class TRsaOpenSslThread final : public TEncryptorThreadBase {
 public:
  // The source is copied into the vector, so the caller's buffer may go away once AsyncDecrypt
  // returns. dest is not owned; it points into the caller's DestData block.
  TRsaOpenSslThread(const TEncryptorParent& parent, TRsaPtr key, TEncKeyType type, const void* source,
                    uint32_t size, uint8_t* dest)
      : TEncryptorThreadBase(okDecrypt, parent),
        rsa(std::move(key)),
        KeyType(type),
        SourceData(static_cast<const uint8_t*>(source), static_cast<const uint8_t*>(source) + size),
        DestData(dest) {}
  // Joins the worker before the members are destroyed, so Execute never touches a freed handle or
  // source copy.
  ~TRsaOpenSslThread() override { WaitFor(); }

 protected:
  int32_t Execute() override {
    ClearOpenSslErrors();  // this thread's own queue
    const int result =
        RunRsa(okDecrypt, KeyType, SourceData.data(), static_cast<int>(SourceData.size()), DestData, rsa.get());
    if (result < 0) LogOpenSslError(kDecryptFailed);
    // The handle is freed on the worker as soon as the work is done, not when the thread object is
    // destroyed.
    rsa.reset();
    return result;
  }

 private:
  TRsaPtr rsa;
  TEncKeyType KeyType;
  std::vector<uint8_t> SourceData;
  uint8_t* DestData;
};

TRsaOpenSslEncryptor::TRsaOpenSslEncryptor(const TEncryptorParent& AParent, const void* SeedPtr, int32_t SeedLen)
    : TEncryptorBase(AParent) {
  if (SeedLen > 0 && SeedPtr != nullptr && IsOpenSslLoaded()) OpenSsl().RAND_seed(SeedPtr, SeedLen);
}

// Releases any worker that is still held before the encryptor goes away.
TRsaOpenSslEncryptor::~TRsaOpenSslEncryptor() { ReleaseWorker(Thread); }

TEncryptorThreadBase* TRsaOpenSslEncryptor::GetWorkerThread() { return Thread.get(); }

// Iterations is ignored. Both outputs are reset first, so when the result is false neither one
// holds a key.
bool TRsaOpenSslEncryptor::GetKeyPair(int32_t Length, TEncKeyOut& PublicKey, TEncKeyOut& PrivateKey, int32_t) {
  PublicKey.reset();
  PrivateKey.reset();
  // Length is the modulus in bits and must fit the key's 16-bit Size field.
  if (!IsOpenSslLoaded() || Length <= 0 || Length > 0xFFFF) return false;
  const TOpenSslApi& ssl = OpenSsl();
  TRsaPtr rsa(ssl.RSA_new());
  // The public exponent is RSA_F4, which is 65537.
  std::unique_ptr<BIGNUM, TBnFree> e(ssl.BN_new());
  if (!rsa || !e || ssl.BN_set_word(e.get(), RSA_F4) != 1 ||
      ssl.RSA_generate_key_ex(rsa.get(), Length, e.get(), nullptr) != 1)
    return false;
  // Exports one half as PEM into a memory BIO and copies it into a new key; the public half uses
  // the PKCS#1 RSAPublicKey form. A text longer than 0xFFFF bytes cannot fit Data1's 16-bit count
  // and gives null.
  auto exportKey = [&](TEncKeyType type) -> TEncKeyOut {
    TBioPtr bio(ssl.BIO_new(ssl.BIO_s_mem()));
    if (!bio) return nullptr;
    const int written = type == ektPublic
                            ? ssl.PEM_write_bio_RSAPublicKey(bio.get(), rsa.get())
                            : ssl.PEM_write_bio_RSAPrivateKey(bio.get(), rsa.get(), nullptr, nullptr, 0, nullptr,
                                                              nullptr);
    char* text = nullptr;
    const long length = written == 1 ? GetBioMemData(bio.get(), &text) : 0;
    if (length <= 0 || length > 0xFFFF || text == nullptr) return nullptr;
    auto key = std::make_unique<TEncKey>();
    key->KeyType = type;
    key->Algorithm = eaRsaOpenSsl;
    key->Size = static_cast<uint16_t>(Length);
    key->SetData1(text, static_cast<uint16_t>(length));
    // The PEM text is overwritten once it has been copied into the key.
    WipeBytes(text, static_cast<size_t>(length));
    return key;
  };
  TEncKeyOut pub = exportKey(ektPublic);
  TEncKeyOut priv = exportKey(ektPrivate);
  // The outputs are assigned only when both halves exported, so a caller never receives half a
  // pair.
  if (!pub || !priv) return false;
  PublicKey = std::move(pub);
  PrivateKey = std::move(priv);
  return true;
}

int32_t TRsaOpenSslEncryptor::Encrypt(TEncBlock& DestData, const void* SourceData, uint32_t Size,
                                      const TEncKey& Key) {
  return Operation(okEncrypt, DestData, SourceData, Size, Key);
}

int32_t TRsaOpenSslEncryptor::Decrypt(TEncBlock& DestData, const void* SourceData, uint32_t Size,
                                      const TEncKey& Key) {
  return Operation(okDecrypt, DestData, SourceData, Size, Key);
}

void TRsaOpenSslEncryptor::AsyncEncrypt(TEncBlock&, const void*, uint32_t, const TEncKey&) {}

void TRsaOpenSslEncryptor::AsyncDecrypt(TEncBlock& DestData, const void* SourceData, uint32_t Size,
                                        const TEncKey& Key) {
  // The previous worker is released before DestData is reset, because that worker writes into the
  // block DestData owns.
  ReleaseWorker(Thread);
  DestData.reset();
  if ((SourceData == nullptr && Size > 0) || Size > INT_MAX) return;
  TRsaPtr rsa = ReadKey(Key);
  if (!rsa) return;
  DestData.reset(new uint8_t[OpenSsl().RSA_size(rsa.get())]);
  // The worker gets the raw pointer to the new block, so the caller must keep DestData alive and
  // unchanged until the worker finishes.
  Thread = std::make_unique<TRsaOpenSslThread>(FParent, std::move(rsa), Key.KeyType, SourceData, Size,
                                               DestData.get());
  Thread->Start();
}

}  // namespace pvpad
