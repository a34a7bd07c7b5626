// SHA-384 and SHA-512 share the 128-byte block compression.
#include <cstring>
#include <type_traits>

#include "security/crypto/Hash.h"
#include "security/crypto/HashTables.h"

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace pvpad::crypto {
namespace {

// Only for shift counts 1 to 63; each call passes a constant in range.
inline uint64_t Rotr64(uint64_t x, int n) { return (x >> n) | (x << (64 - n)); }
inline uint64_t LoadBe64(const uint8_t* p) {
  uint64_t v = 0;
  for (int i = 0; i < 8; ++i) v = (v << 8) | p[i];
  return v;
}

// The portable rounds, with a 16-word ring for the message schedule.
__attribute__((always_inline)) inline void CompressBody(uint64_t* state, const uint8_t* blocks, size_t count) {
  const uint64_t* K = detail::kSha512K;
  // 80 rounds per block. The schedule lives in a 16-word ring: slot i & 15 still holds word i - 16
  // when word i is made, so the new word overwrites it in place.
  for (; count > 0; --count, blocks += 128) {
    uint64_t w[16];
    for (int i = 0; i < 16; ++i) w[i] = LoadBe64(blocks + 8 * i);
    uint64_t a = state[0], b = state[1], c = state[2], d = state[3];
    uint64_t e = state[4], f = state[5], g = state[6], h = state[7];
// Adds to w[i & 15] (word i - 16) the sigma terms of words i - 2 and i - 15 and word i - 7. For i
// = 16 those are slots 14, 1 and 9, and word 16 lands in slot 0.
#define PVPAD_S512_W(i) \
  (w[(i) & 15] += (Rotr64(w[((i) - 2) & 15], 19) ^ Rotr64(w[((i) - 2) & 15], 61) ^ (w[((i) - 2) & 15] >> 6)) + \
                  w[((i) - 7) & 15] + (Rotr64(w[((i) - 15) & 15], 1) ^ Rotr64(w[((i) - 15) & 15], 8) ^ (w[((i) - 15) & 15] >> 7)))
// One round without shifting the eight variables: only d (the next e) and h (the next a) change,
// and the caller renames the arguments one place per round. Ch and Maj are written in shorter
// forms with the same truth tables.
#define PVPAD_S512_R(a, b, c, d, e, f, g, h, i, wi)                                                   \
  {                                                                                                 \
    uint64_t t1 = h + (Rotr64(e, 14) ^ Rotr64(e, 18) ^ Rotr64(e, 41)) + (g ^ (e & (f ^ g))) + K[i] + (wi); \
    uint64_t t2 = (Rotr64(a, 28) ^ Rotr64(a, 34) ^ Rotr64(a, 39)) + ((a & b) | (c & (a | b)));            \
    d += t1;                                                                                        \
    h = t1 + t2;                                                                                    \
  }
// The names rotate once per round, so after eight rounds each variable is back under its own name.
#define PVPAD_S512_8(i, W)                  \
  PVPAD_S512_R(a, b, c, d, e, f, g, h, i, W(i)) \
  PVPAD_S512_R(h, a, b, c, d, e, f, g, i + 1, W(i + 1)) \
  PVPAD_S512_R(g, h, a, b, c, d, e, f, i + 2, W(i + 2)) \
  PVPAD_S512_R(f, g, h, a, b, c, d, e, i + 3, W(i + 3)) \
  PVPAD_S512_R(e, f, g, h, a, b, c, d, i + 4, W(i + 4)) \
  PVPAD_S512_R(d, e, f, g, h, a, b, c, i + 5, W(i + 5)) \
  PVPAD_S512_R(c, d, e, f, g, h, a, b, i + 6, W(i + 6)) \
  PVPAD_S512_R(b, c, d, e, f, g, h, a, i + 7, W(i + 7))
#define PVPAD_S512_LOADED(i) w[(i) & 15]
    // Rounds 0 to 15 use the loaded words. The loop, for i = 16, 32, 48 and 64, makes words 16 to
    // 79 in the ring, reaching round 79.
    PVPAD_S512_8(0, PVPAD_S512_LOADED)
    PVPAD_S512_8(8, PVPAD_S512_LOADED)
    for (int i = 16; i < 80; i += 16) {
      PVPAD_S512_8(i, PVPAD_S512_W)
      PVPAD_S512_8(i + 8, PVPAD_S512_W)
    }
#undef PVPAD_S512_LOADED
#undef PVPAD_S512_8
#undef PVPAD_S512_R
#undef PVPAD_S512_W
    // Feed-forward; sums wrap modulo 2^64.
    state[0] += a;
    state[1] += b;
    state[2] += c;
    state[3] += d;
    state[4] += e;
    state[5] += f;
    state[6] += g;
    state[7] += h;
  }
}

// A plain function around the always-inline body, so the portable rounds exist as one callable
// copy.
void CompressBaseline(uint64_t* state, const uint8_t* blocks, size_t count) { CompressBody(state, blocks, count); }

#if defined(__x86_64__)
// The message schedule two words at a time in vector registers, interleaved
// with the scalar rounds (BMI2 rotates), as W + K in a 16-word ring.
__attribute__((target("bmi2,avx2"))) void CompressVector(uint64_t* state, const uint8_t* blocks, size_t count) {
// The included body is compiled twice with different rotate macros. Here a 64-bit rotate in each
// lane is two shifts and an OR.
#define PVPAD_ROR(x, n) _mm_or_si128(_mm_srli_epi64(x, n), _mm_slli_epi64(x, 64 - (n)))
#include "security/crypto/Sha512Vector.inc"
#undef PVPAD_ROR
}

// AVX-512VL rotates a vector in one instruction.
__attribute__((target("bmi2,avx2,avx512f,avx512vl"))) void CompressVector512(uint64_t* state, const uint8_t* blocks,
                                                                             size_t count) {
// The same body again, with the single-instruction rotate.
#define PVPAD_ROR(x, n) _mm_ror_epi64(x, n)
#include "security/crypto/Sha512Vector.inc"
#undef PVPAD_ROR
}

// Checked on the first call only. The static is initialised once even with concurrent callers, and
// later calls read the cached answer.
bool HasAvx512Vl() {
  static const bool has = __builtin_cpu_supports("avx512vl") && __builtin_cpu_supports("bmi2");
  return has;
}

// Both features the AVX2 body's target needs, cached the same way.
bool HasBmi2() {
  static const bool has = __builtin_cpu_supports("bmi2") && __builtin_cpu_supports("avx2");
  return has;
}
#endif

}  // namespace

namespace detail {
void Sha512CompressPortable(uint64_t state[8], const uint8_t* blocks, size_t count) {
  CompressBaseline(state, blocks, count);
}
// Variant 2 asks for the AVX-512VL body and 1 for the AVX2 body. Any other value, a missing
// feature or a non-x86-64 build returns false and leaves state untouched.
bool Sha512CompressVariant(int variant, uint64_t state[8], const uint8_t* blocks, size_t count) {
#if defined(__x86_64__)
  if (variant == 2 && HasAvx512Vl()) {
    CompressVector512(state, blocks, count);
    return true;
  }
  if (variant == 1 && HasBmi2()) {
    CompressVector(state, blocks, count);
    return true;
  }
#endif
  (void)variant;
  (void)state;
  (void)blocks;
  (void)count;
  return false;
}

bool Sha512CompressVector(uint64_t state[8], const uint8_t* blocks, size_t count) {
  // AVX-512VL first, then AVX2; false only when neither can run.
  return Sha512CompressVariant(2, state, blocks, count) || Sha512CompressVariant(1, state, blocks, count);
}
}  // namespace detail

void TDCP_sha512base::Compress(const uint8_t* blocks, size_t count) {
  // Falls back to the portable rounds when no vector body ran.
  if (!detail::Sha512CompressVector(CurrentHash, blocks, count)) detail::Sha512CompressPortable(CurrentHash, blocks, count);
}

void TDCP_sha512base::WriteDigest(uint8_t* out) const {
  // With a hash size of 384 this writes 6 words (48 bytes) and leaves out the last two chaining
  // words. 512 gives all 8 words, 64 bytes, each big-endian.
  int words = GetHashSize() / 64;
  for (int i = 0; i < words; ++i)
    for (int k = 0; k < 8; ++k) out[8 * i + k] = static_cast<uint8_t>(CurrentHash[i] >> (56 - 8 * k));
}

void TDCP_sha512base::ClearChainingValue() { std::memset(CurrentHash, 0, sizeof CurrentHash); }

void TDCP_sha384::LoadInitialValue() { std::memcpy(CurrentHash, detail::kSha384Init, sizeof CurrentHash); }
void TDCP_sha512::LoadInitialValue() { std::memcpy(CurrentHash, detail::kSha512Init, sizeof CurrentHash); }

namespace {
// One 112-character message for both self tests. With padding it needs two 128-byte blocks, so the
// carry between blocks is checked too.
constexpr char kLong[] =
    "abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmnoijklmnopjklmnopqklmnopqrlmnopqrsmnopqrstnopqrstu";
}  // namespace

// Known-answer check on a fresh object, leaving this one's state alone.
bool TDCP_sha384::SelfTest() const {
  TDCP_sha384 h;
  return detail::SelfTestPair(
      h, "abc", "CB00753F45A35E8BB5A03D699AC65007272C32AB0EDED1631A8B605A43FF5BED8086072BA1E7CC2358BAECA134C825A7",
      kLong, "09330C33F71147E83D192FC782CD1B4753111B173B3B05D22FA08086E3B0F712FCC7C71A557E2DB966C3E9FA91746039");
}

bool TDCP_sha512::SelfTest() const {
  TDCP_sha512 h;
  return detail::SelfTestPair(h, "abc",
                              "DDAF35A193617ABACC417349AE20413112E6FA4E89A97EA20A9EEEE64B55D39A"
                              "2192992A274FC1A836BA3C23A3FEEBBD454D4423643CE80E2A9AC94FA54CA49F",
                              kLong,
                              "8E959B75DAE313DA8CF4F72814FC143F8F7779C6EB9F7FA17299AEADB6889018"
                              "501D289E4900F7E4331B99DEC4B5433AC7D329EEB6DD26545E96E55B874BE909");
}

}  // namespace pvpad::crypto
