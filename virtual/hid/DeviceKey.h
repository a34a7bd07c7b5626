#pragma once
// The private key an encrypted virtual pad signs document hashes with, so a
// test can check the signature under a certificate of its own.
#include <cstdint>
#include <memory>
#include <vector>

typedef struct evp_pkey_st EVP_PKEY;

namespace padcom {

class TDeviceKey {
 public:
  // A PEM RSA private key; empty clears the key. False (key unchanged) for
  // anything else.
  bool Set(const std::vector<uint8_t>& pem);
  bool Present() const { return m_key != nullptr; }
  // RSASSA-PKCS1-v1_5 over a SHA-256 digest (32 bytes).
  bool Sign(const std::vector<uint8_t>& digest, std::vector<uint8_t>& signature) const;

 private:
  struct TFree {
    void operator()(EVP_PKEY* key) const;
  };
  std::unique_ptr<EVP_PKEY, TFree> m_key;
};

}  // namespace padcom
