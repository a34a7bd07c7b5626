#pragma once
// Small helpers shared by the crypto tests: random bytes with a fixed seed and
// OpenSSL digests as the independent oracle.
#include <openssl/evp.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "platform/CpuFeatures.h"

namespace pvpad::test {

// Runs a test body on the big integers' portable rows and, where the processor
// has mulx and adx, on the rows with the two carry chains.
class MultiplyPaths : public testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    platform::ForcePortable(!GetParam());
    if (GetParam() && !platform::CpuHasMulxAdx()) GTEST_SKIP() << "no mulx and adx on this processor";
  }
  void TearDown() override { platform::ForcePortable(false); }
};

inline std::string MultiplyPathName(const testing::TestParamInfo<bool>& i) { return i.param ? "MulxAdx" : "Portable"; }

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
