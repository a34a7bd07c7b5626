/*
 * Holds an optional RSA private key read from PEM text and signs 32-byte digests with it, using
 * PKCS#1 v1.5 padding over SHA-256. Set loads or clears the key, and Sign fails while no key is
 * present.
 */
#include "DeviceKey.h"

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>

namespace padcom {

void TDeviceKey::TFree::operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }

// An empty input clears the key. Input over 64 KiB, unreadable PEM or a non-RSA key returns false
// and keeps the previous key.
bool TDeviceKey::Set(const std::vector<uint8_t>& pem) {
  if (pem.empty()) {
    m_key.reset();
    return true;
  }
  if (pem.size() > 64 * 1024) return false;
  const std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new_mem_buf(pem.data(), int(pem.size())), &BIO_free);
  if (!bio) return false;
  std::unique_ptr<EVP_PKEY, TFree> key(PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, nullptr));
  if (!key || EVP_PKEY_get_base_id(key.get()) != EVP_PKEY_RSA) return false;
  m_key = std::move(key);
  return true;
}

bool TDeviceKey::Sign(const std::vector<uint8_t>& digest, std::vector<uint8_t>& signature) const {
  if (!m_key || digest.size() != 32) return false;
  const std::unique_ptr<EVP_PKEY_CTX, decltype(&EVP_PKEY_CTX_free)> ctx(EVP_PKEY_CTX_new(m_key.get(), nullptr),
                                                                        &EVP_PKEY_CTX_free);
  std::size_t size = 0;
  // The first EVP_PKEY_sign with a null buffer only reports the largest signature size.
  if (!ctx || EVP_PKEY_sign_init(ctx.get()) != 1 || EVP_PKEY_CTX_set_rsa_padding(ctx.get(), RSA_PKCS1_PADDING) != 1 ||
      EVP_PKEY_CTX_set_signature_md(ctx.get(), EVP_sha256()) != 1 ||
      EVP_PKEY_sign(ctx.get(), nullptr, &size, digest.data(), digest.size()) != 1)
    return false;
  signature.resize(size);
  if (EVP_PKEY_sign(ctx.get(), signature.data(), &size, digest.data(), digest.size()) != 1) return false;
  // Shrinks the signature to the length the second call actually wrote.
  signature.resize(size);
  return true;
}

}  // namespace padcom
