/*
 * Wraps OpenSSL for the pad. AES-ECB encryption picks AES-128, -192 or -256 by key size. RSA
 * routines check public keys and encrypt with PKCS#1 v1.5 padding from PEM text. Each routine
 * reports failure by returning false, and unique_ptr deleters free the decoded keys and contexts.
 */
#include "PadCrypto.h"

#include <openssl/decoder.h>
#include <openssl/evp.h>
#include <openssl/rsa.h>

#include <memory>
#include <string>

namespace padcom {

namespace {

const EVP_CIPHER* PadEcbCipher(std::size_t keySize) {
  switch (keySize) {
    case 16: return EVP_aes_128_ecb();
    case 24: return EVP_aes_192_ecb();
    case 32: return EVP_aes_256_ecb();
    default: return nullptr;
  }
}

using TPadPkey = std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)>;

// Either PEM form of an RSA public key; null when the text is neither.
TPadPkey PadPublicKey(const std::vector<uint8_t>& pem) {
  TPadPkey none(nullptr, &EVP_PKEY_free);
  if (pem.empty()) return none;
  // Tries SubjectPublicKeyInfo PEM first, then the RSA-specific form; the first that decodes is
  // returned.
  for (const char* structure : {"SubjectPublicKeyInfo", "type-specific"}) {
    EVP_PKEY* pkey = nullptr;
    OSSL_DECODER_CTX* ctx = OSSL_DECODER_CTX_new_for_pkey(&pkey, "PEM", structure, "RSA", EVP_PKEY_PUBLIC_KEY,
                                                          nullptr, nullptr);
    if (ctx == nullptr) continue;
    const unsigned char* data = pem.data();
    std::size_t length = pem.size();
    const bool decoded = OSSL_DECODER_from_data(ctx, &data, &length) == 1;
    OSSL_DECODER_CTX_free(ctx);
    if (decoded && pkey != nullptr) return TPadPkey(pkey, &EVP_PKEY_free);
    // A failed attempt frees any partial key before the next try; EVP_PKEY_free accepts null.
    EVP_PKEY_free(pkey);
  }
  return none;
}

}  // namespace

bool PadAesEcbEncrypt(const std::vector<uint8_t>& key, const uint8_t* data, std::size_t size, uint8_t* out) {
  const EVP_CIPHER* cipher = PadEcbCipher(key.size());
  // Only whole 16-byte blocks are taken, and padding is off, so the output size equals the input
  // size. The cap keeps the size within int for EVP_EncryptUpdate.
  if (cipher == nullptr || size == 0 || size % 16 != 0 || size > 0x7FFFFFF0) return false;
  const std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> ctx(EVP_CIPHER_CTX_new(),
                                                                           &EVP_CIPHER_CTX_free);
  int n = 0;
  // Success also requires n to equal size, so every block must have been written.
  return ctx && EVP_EncryptInit_ex(ctx.get(), cipher, nullptr, key.data(), nullptr) == 1 &&
         EVP_CIPHER_CTX_set_padding(ctx.get(), 0) == 1 &&
         EVP_EncryptUpdate(ctx.get(), out, &n, data, static_cast<int>(size)) == 1 && std::size_t(n) == size;
}

bool PadRsaPublicKeyValid(const std::vector<uint8_t>& pem) { return PadPublicKey(pem) != nullptr; }

bool PadRsaEncrypt(const std::vector<uint8_t>& pem, const std::vector<uint8_t>& data, std::vector<uint8_t>& out) {
  out.clear();
  const TPadPkey pkey = PadPublicKey(pem);
  if (!pkey) return false;
  const std::unique_ptr<EVP_PKEY_CTX, decltype(&EVP_PKEY_CTX_free)> ctx(EVP_PKEY_CTX_new(pkey.get(), nullptr),
                                                                       &EVP_PKEY_CTX_free);
  std::size_t length = 0;
  // The first call, with null output, asks only for the ciphertext length.
  if (!ctx || EVP_PKEY_encrypt_init(ctx.get()) != 1 ||
      EVP_PKEY_CTX_set_rsa_padding(ctx.get(), RSA_PKCS1_PADDING) != 1 ||
      EVP_PKEY_encrypt(ctx.get(), nullptr, &length, data.data(), data.size()) != 1)
    return false;
  out.resize(length);
  if (EVP_PKEY_encrypt(ctx.get(), out.data(), &length, data.data(), data.size()) != 1) {
    out.clear();
    return false;
  }
  // The second call may report fewer bytes, so the output is trimmed to match.
  out.resize(length);
  return true;
}

}  // namespace padcom
