// RIPEMD-128 and RIPEMD-160 as their designers published them: two parallel
// lines of rounds over the same message word order and shift tables.
#include <cstring>

#include "security/crypto/Hash.h"

namespace pvpad::crypto {
namespace {

// n comes from kS or kSS or is 10, all between 5 and 15, so neither shift reaches 32.
inline uint32_t Rotl(uint32_t x, int n) { return (x << n) | (x >> (32 - n)); }
// Builds each word byte by byte, least significant first, so the result does not depend on the
// host's byte order.
inline uint32_t LoadLe32(const uint8_t* p) {
  return uint32_t{p[0]} | (uint32_t{p[1]} << 8) | (uint32_t{p[2]} << 16) | (uint32_t{p[3]} << 24);
}

// The left line's message word for each step, sixteen per round; RIPEMD-128 reads only the first
// 64 entries of this table and of kRR, kS and kSS.
constexpr int kR[80] = {0,  1,  2,  3,  4,  5,  6,  7,  8, 9, 10, 11, 12, 13, 14, 15, 7,  4,  13, 1,
                        10, 6,  15, 3,  12, 0,  9,  5,  2, 14, 11, 8, 3,  10, 14, 4,  9,  15, 8,  1,
                        2,  7,  0,  6,  13, 11, 5,  12, 1, 9,  11, 10, 0, 8,  12, 4,  13, 3,  7,  15,
                        14, 5,  6,  2,  4,  0,  5,  9,  7, 12, 2,  10, 14, 1,  3,  8,  11, 6,  15, 13};
constexpr int kRR[80] = {5,  14, 7,  0,  9, 2,  11, 4,  13, 6,  15, 8,  1,  10, 3,  12, 6,  11, 3,  7,
                         0,  13, 5,  10, 14, 15, 8,  12, 4,  9,  1,  2,  15, 5,  1,  3,  7,  14, 6,  9,
                         11, 8,  12, 2,  10, 0,  4,  13, 8,  6,  4,  1,  3,  11, 15, 0,  5,  12, 2,  13,
                         9,  7,  10, 14, 12, 15, 10, 4,  1, 5,  8,  7,  6,  2,  13, 14, 0,  3,  9,  11};
// kS holds the left line's rotation for each step, paired index for index with kR; kSS does the
// same for kRR.
constexpr int kS[80] = {11, 14, 15, 12, 5,  8,  7,  9,  11, 13, 14, 15, 6,  7,  9,  8,  7,  6,  8,  13,
                        11, 9,  7,  15, 7,  12, 15, 9,  11, 7,  13, 12, 11, 13, 6,  7,  14, 9,  13, 15,
                        14, 8,  13, 6,  5,  12, 7,  5,  11, 12, 14, 15, 14, 15, 9,  8,  9,  14, 5,  6,
                        8,  6,  5,  12, 9,  15, 5,  11, 6,  8,  13, 12, 5,  12, 13, 14, 11, 8,  5,  6};
constexpr int kSS[80] = {8,  9,  9,  11, 13, 15, 15, 5,  7,  7,  8,  11, 14, 14, 12, 6,  9,  13, 15, 7,
                         12, 8,  9,  11, 7,  7,  12, 7,  6,  15, 13, 11, 9,  7,  15, 11, 8,  6,  6,  14,
                         12, 13, 5,  14, 13, 13, 7,  5,  15, 5,  8,  11, 14, 14, 6,  14, 6,  9,  12, 9,
                         12, 5,  15, 8,  8,  5,  12, 9,  12, 5,  14, 6,  8,  13, 6,  5,  15, 13, 11, 11};

// j picks one of five functions; the left line takes them in round order r, the right line in
// reverse (4 - r for RIPEMD-160, 3 - r for RIPEMD-128). In RIPEMD-160 step 20 the left line uses
// case 1 and the right case 3; RIPEMD-128 never reaches the default case.
inline uint32_t F(int j, uint32_t x, uint32_t y, uint32_t z) {
  switch (j) {
    case 0: return x ^ y ^ z;
    case 1: return (x & y) | (~x & z);
    case 2: return (x | ~y) ^ z;
    case 3: return (x & z) | (y & ~z);
    default: return x ^ (y | ~z);
  }
}

// Indexed by round r; RIPEMD-128 takes its left line's constants from the first four entries of
// kK160 and its right line's from kKK128.
constexpr uint32_t kK160[5] = {0x00000000u, 0x5A827999u, 0x6ED9EBA1u, 0x8F1BBCDCu, 0xA953FD4Eu};
constexpr uint32_t kKK160[5] = {0x50A28BE6u, 0x5C4DD124u, 0x6D703EF3u, 0x7A6D76E9u, 0x00000000u};
constexpr uint32_t kKK128[4] = {0x50A28BE6u, 0x5C4DD124u, 0x6D703EF3u, 0x00000000u};

// Each word is written low byte first: 5 words give the 20-byte RIPEMD-160 digest, 4 the 16-byte
// RIPEMD-128 one.
void WriteLe(const uint32_t* h, int words, uint8_t* out) {
  for (int i = 0; i < words; ++i)
    for (int k = 0; k < 4; ++k) out[4 * i + k] = static_cast<uint8_t>(h[i] >> (8 * k));
}

}  // namespace

void TDCP_ripemd160::LoadInitialValue() {
  const uint32_t init[5] = {0x67452301u, 0xEFCDAB89u, 0x98BADCFEu, 0x10325476u, 0xC3D2E1F0u};
  std::memcpy(CurrentHash, init, sizeof CurrentHash);
}

void TDCP_ripemd160::Compress(const uint8_t* blocks, size_t count) {
  uint32_t* h = CurrentHash;
  for (; count > 0; --count, blocks += 64) {
    uint32_t x[16];
    for (int i = 0; i < 16; ++i) x[i] = LoadLe32(blocks + 4 * i);
    // Both lines start each block from the same chaining value and stay apart until the
    // combination below.
    uint32_t al = h[0], bl = h[1], cl = h[2], dl = h[3], el = h[4];
    uint32_t ar = al, br = bl, cr = cl, dr = dl, er = el;
#pragma GCC unroll 80
    for (int j = 0; j < 80; ++j) {
      int r = j / 16;
      // Besides the new b, each step adds e into the sum and rotates the old c by 10 on its way
      // into d.
      uint32_t t = Rotl(al + F(r, bl, cl, dl) + x[kR[j]] + kK160[r], kS[j]) + el;
      al = el;
      el = dl;
      dl = Rotl(cl, 10);
      cl = bl;
      bl = t;
      t = Rotl(ar + F(4 - r, br, cr, dr) + x[kRR[j]] + kKK160[r], kSS[j]) + er;
      ar = er;
      er = dr;
      dr = Rotl(cr, 10);
      cr = br;
      br = t;
    }
    // Each new word is the next old word plus one register from each line. t holds the new h[0]
    // because h[1] is read before it is overwritten, and h[4] must read the old h[0] before the
    // last line replaces it, so this order must stay.
    uint32_t t = h[1] + cl + dr;
    h[1] = h[2] + dl + er;
    h[2] = h[3] + el + ar;
    h[3] = h[4] + al + br;
    h[4] = h[0] + bl + cr;
    h[0] = t;
  }
}

void TDCP_ripemd160::WriteDigest(uint8_t* out) const { WriteLe(CurrentHash, 5, out); }
void TDCP_ripemd160::ClearChainingValue() { std::memset(CurrentHash, 0, sizeof CurrentHash); }

// A fresh local hasher is used, so this object's chaining value is untouched; two messages and
// their expected digests go to detail::SelfTestPair.
bool TDCP_ripemd160::SelfTest() const {
  TDCP_ripemd160 h;
  return detail::SelfTestPair(h, "a", "0BDC9D2D256B3EE9DAAE347BE6F4DC835A467FFE", "abcdefghijklmnopqrstuvwxyz",
                              "F71C27109C692C1B56BBDCEB5B9D2865B3708DBC");
}

void TDCP_ripemd128::LoadInitialValue() {
  const uint32_t init[4] = {0x67452301u, 0xEFCDAB89u, 0x98BADCFEu, 0x10325476u};
  std::memcpy(CurrentHash, init, sizeof CurrentHash);
}

// The four-register form: no e term and no rotation by 10, with 64 steps over the same word and
// shift tables.
void TDCP_ripemd128::Compress(const uint8_t* blocks, size_t count) {
  uint32_t* h = CurrentHash;
  for (; count > 0; --count, blocks += 64) {
    uint32_t x[16];
    for (int i = 0; i < 16; ++i) x[i] = LoadLe32(blocks + 4 * i);
    uint32_t al = h[0], bl = h[1], cl = h[2], dl = h[3];
    uint32_t ar = al, br = bl, cr = cl, dr = dl;
#pragma GCC unroll 64
    for (int j = 0; j < 64; ++j) {
      int r = j / 16;
      uint32_t t = Rotl(al + F(r, bl, cl, dl) + x[kR[j]] + kK160[r], kS[j]);
      al = dl;
      dl = cl;
      cl = bl;
      bl = t;
      t = Rotl(ar + F(3 - r, br, cr, dr) + x[kRR[j]] + kKK128[r], kSS[j]);
      ar = dr;
      dr = cr;
      cr = br;
      br = t;
    }
    // The same combination over four words; again t keeps the new h[0] until h[3] has read the old
    // one.
    uint32_t t = h[1] + cl + dr;
    h[1] = h[2] + dl + ar;
    h[2] = h[3] + al + br;
    h[3] = h[0] + bl + cr;
    h[0] = t;
  }
}

void TDCP_ripemd128::WriteDigest(uint8_t* out) const { WriteLe(CurrentHash, 4, out); }
void TDCP_ripemd128::ClearChainingValue() { std::memset(CurrentHash, 0, sizeof CurrentHash); }

bool TDCP_ripemd128::SelfTest() const {
  TDCP_ripemd128 h;
  return detail::SelfTestPair(h, "a", "86BE7AFA339D0FC7CFC785E72F578D33", "abcdefghijklmnopqrstuvwxyz",
                              "FD2AA607F71DC8F510714922B371834E");
}

}  // namespace pvpad::crypto
