#pragma once
// Small helpers shared by the crypto tests: random bytes with a fixed seed and
// OpenSSL digests as the independent oracle.
#include <openssl/evp.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace pvpad::test {

inline std::vector<uint8_t> SeededBytes(size_t n, uint32_t seed) {
  std::mt19937 gen(seed);
  std::vector<uint8_t> v(n);
  for (auto& b : v) b = static_cast<uint8_t>(gen());
  return v;
}

inline std::string OpenSslDigest(const char* name, const void* data, size_t size) {
  unsigned char out[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  EVP_Digest(data, size, out, &len, EVP_get_digestbyname(name), nullptr);
  return std::string(reinterpret_cast<char*>(out), len);
}

inline std::string Hex(const std::string& bytes) {
  static const char* d = "0123456789ABCDEF";
  std::string r;
  for (unsigned char c : bytes) {
    r += d[c >> 4];
    r += d[c & 15];
  }
  return r;
}

}  // namespace pvpad::test
