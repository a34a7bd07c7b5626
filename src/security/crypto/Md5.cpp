// MD5 as RFC 1321 defines it.
#include <cstring>

#include "security/crypto/Hash.h"
#include "security/crypto/HashTables.h"

// Md5LoadLe32 copies four bytes straight into a word, so the first byte becomes the least
// significant only on a little-endian host; the build stops anywhere else.
static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "MD5 reads its words in host order");

namespace pvpad::crypto {
namespace {

// n is always a kShift entry, 4 to 23, so neither shift reaches 32.
inline uint32_t Md5Rotl(uint32_t x, int n) { return (x << n) | (x >> (32 - n)); }
inline uint32_t Md5LoadLe32(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;  // the supported hosts are little-endian
}

// Row r serves steps 16r to 16r + 15 and column i & 3 picks within it: step 21 uses kShift[1][1] =
// 9.
constexpr int kShift[4][4] = {{7, 12, 17, 22}, {5, 9, 14, 20}, {4, 11, 16, 23}, {6, 10, 15, 21}};

}  // namespace

void TDCP_md5::LoadInitialValue() {
  CurrentHash[0] = 0x67452301u;
  CurrentHash[1] = 0xEFCDAB89u;
  CurrentHash[2] = 0x98BADCFEu;
  CurrentHash[3] = 0x10325476u;
}

void TDCP_md5::Compress(const uint8_t* blocks, size_t count) {
  uint32_t* s = CurrentHash;
  for (; count > 0; --count, blocks += 64) {
    uint32_t x[16];
    for (int i = 0; i < 16; ++i) x[i] = Md5LoadLe32(blocks + 4 * i);
    uint32_t a = s[0], b = s[1], c = s[2], d = s[3];
#pragma GCC unroll 64
    for (int i = 0; i < 64; ++i) {
      uint32_t f;
      int g;
      int r = i / 16;
      if (r == 0) {
        f = d ^ (b & (c ^ d));
        g = i;
      } else if (r == 1) {
        f = c ^ (d & (b ^ c));
        // In later rounds the word index steps by 5, 3 and 7: step 17 reads x[86 & 15] = x[6],
        // step 33 reads x[104 & 15] = x[8], step 50 reads x[350 & 15] = x[14].
        g = (5 * i + 1) & 15;
      } else if (r == 2) {
        f = b ^ c ^ d;
        g = (3 * i + 5) & 15;
      } else {
        f = c ^ (b | ~d);
        g = (7 * i) & 15;
      }
      // The registers turn one place each step: old d becomes a, and only b takes the new value.
      uint32_t t = d;
      d = c;
      c = b;
      b = b + Md5Rotl(a + f + detail::kMd5T[i] + x[g], kShift[r][i & 3]);
      a = t;
    }
    s[0] += a;
    s[1] += b;
    s[2] += c;
    s[3] += d;
  }
}

void TDCP_md5::WriteDigest(uint8_t* out) const {
  for (int i = 0; i < 4; ++i)
    for (int k = 0; k < 4; ++k) out[4 * i + k] = static_cast<uint8_t>(CurrentHash[i] >> (8 * k));
}

void TDCP_md5::ClearChainingValue() { std::memset(CurrentHash, 0, sizeof CurrentHash); }

bool TDCP_md5::SelfTest() const {
  TDCP_md5 h;
  return detail::SelfTestPair(h, "abc", "900150983CD24FB0D6963F7D28E17F72", "abcdefghijklmnopqrstuvwxyz",
                              "C3FCD3D76192E4007DFB496CCA67E13B");
}

}  // namespace pvpad::crypto
