// SHA-256: a portable compression function and one on the SHA instructions,
// chosen per call by the processor-feature query.
#include <cstring>

#include "platform/CpuFeatures.h"
#include "security/crypto/Hash.h"
#include "security/crypto/HashTables.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define PVPAD_X86 1
#endif

namespace pvpad::crypto {
namespace {

// Only for shift counts 1 to 31: a count of 0 would shift by 32, which C++ leaves undefined. Every
// call here passes a constant in that range.
inline uint32_t Rotr32(uint32_t x, int n) { return (x >> n) | (x << (32 - n)); }
// Builds the word with the first byte most significant, whatever the host byte order.
inline uint32_t LoadBe32(const uint8_t* p) {
  return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
}

}  // namespace

namespace detail {

// Each 64-byte block is expanded into a 64-word schedule, run through 64 rounds on working copies
// of the eight chaining words, and added back into state. Blocks are taken back to back, so blocks
// must hold count * 64 bytes.
void Sha256CompressPortable(uint32_t state[8], const uint8_t* blocks, size_t count) {
  for (; count > 0; --count, blocks += 64) {
    uint32_t w[64];
    for (int i = 0; i < 16; ++i) w[i] = LoadBe32(blocks + 4 * i);
    // Words 16 to 63 each mix four earlier words. For i = 16 they are w[0], w[1] (through s0),
    // w[9] and w[14] (through s1).
    for (int i = 16; i < 64; ++i) {
      uint32_t s0 = Rotr32(w[i - 15], 7) ^ Rotr32(w[i - 15], 18) ^ (w[i - 15] >> 3);
      uint32_t s1 = Rotr32(w[i - 2], 17) ^ Rotr32(w[i - 2], 19) ^ (w[i - 2] >> 10);
      w[i] = w[i - 16] + s0 + w[i - 7] + s1;
    }
    uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
    uint32_t e = state[4], f = state[5], g = state[6], h = state[7];
    for (int i = 0; i < 64; ++i) {
      uint32_t t1 = h + (Rotr32(e, 6) ^ Rotr32(e, 11) ^ Rotr32(e, 25)) + ((e & f) ^ (~e & g)) + kSha256K[i] + w[i];
      uint32_t t2 = (Rotr32(a, 2) ^ Rotr32(a, 13) ^ Rotr32(a, 22)) + ((a & b) ^ (a & c) ^ (b & c));
      h = g;
      g = f;
      f = e;
      e = d + t1;
      d = c;
      c = b;
      b = a;
      a = t1 + t2;
    }
    // Adding in the block's input state makes the step one-way; all sums wrap modulo 2^32.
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

#ifdef PVPAD_X86
namespace {

// The eight words are kept in two registers in the ABEF and CDGH order the SHA instructions take,
// converted on entry and back on exit. State therefore keeps the portable layout, and both paths
// can alternate on one hash.
__attribute__((target("sha,sse4.1"))) void CompressShaNi(uint32_t state[8], const uint8_t* data, size_t count) {
  const __m128i kMask = _mm_set_epi64x(0x0c0d0e0f08090a0bULL, 0x0405060700010203ULL);
  __m128i tmp = _mm_loadu_si128(reinterpret_cast<const __m128i*>(&state[0]));
  __m128i state1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(&state[4]));
  tmp = _mm_shuffle_epi32(tmp, 0xB1);                 // CDAB
  state1 = _mm_shuffle_epi32(state1, 0x1B);           // EFGH
  __m128i state0 = _mm_alignr_epi8(tmp, state1, 8);   // ABEF
  state1 = _mm_blend_epi16(state1, tmp, 0xF0);        // CDGH

  for (; count > 0; --count, data += 64) {
    const __m128i abefSave = state0, cdghSave = state1;
    __m128i m[4];
    for (int i = 0; i < 4; ++i)
      m[i] = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(data + 16 * i)), kMask);
#pragma GCC unroll 16
    // Each g covers four rounds. msg holds schedule words 4g to 4g+3 plus their constants. The
    // first rnds2 does two rounds with the low pair; after the 0x0E shuffle moves the high pair
    // down, the second does the other two.
    for (int g = 0; g < 16; ++g) {
      __m128i msg = _mm_add_epi32(m[g & 3], _mm_loadu_si128(reinterpret_cast<const __m128i*>(&kSha256K[4 * g])));
      state1 = _mm_sha256rnds2_epu32(state1, state0, msg);
      // m is a four-register ring of schedule words. msg1 at g (1 to 12) starts words that msg2
      // finishes at g + 2 (3 to 14). So groups 4 to 15 are ready one group before use, and no word
      // past 63 is made.
      if (g >= 3 && g <= 14) {
        __m128i t = _mm_alignr_epi8(m[g & 3], m[(g - 1) & 3], 4);
        m[(g + 1) & 3] = _mm_sha256msg2_epu32(_mm_add_epi32(m[(g + 1) & 3], t), m[g & 3]);
      }
      msg = _mm_shuffle_epi32(msg, 0x0E);
      state0 = _mm_sha256rnds2_epu32(state0, state1, msg);
      if (g >= 1 && g <= 12) m[(g - 1) & 3] = _mm_sha256msg1_epu32(m[(g - 1) & 3], m[g & 3]);
    }
    // Same feed-forward as the portable rounds, added lane by lane.
    state0 = _mm_add_epi32(state0, abefSave);
    state1 = _mm_add_epi32(state1, cdghSave);
  }

  tmp = _mm_shuffle_epi32(state0, 0x1B);        // FEBA
  state1 = _mm_shuffle_epi32(state1, 0xB1);     // DCHG
  state0 = _mm_blend_epi16(tmp, state1, 0xF0);  // DCBA
  state1 = _mm_alignr_epi8(state1, tmp, 8);     // HGFE
  _mm_storeu_si128(reinterpret_cast<__m128i*>(&state[0]), state0);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(&state[4]), state1);
}

}  // namespace
#endif

// Returns false, leaving state untouched, when the build is not for x86 or the processor lacks the
// SHA extensions. The feature query runs on every call.
bool Sha256CompressHardware(uint32_t state[8], const uint8_t* blocks, size_t count) {
#ifdef PVPAD_X86
  if (platform::CpuHasShaExtensions()) {
    CompressShaNi(state, blocks, count);
    return true;
  }
#endif
  (void)state;
  (void)blocks;
  (void)count;
  return false;
}

}  // namespace detail

void TDCP_sha256::LoadInitialValue() { std::memcpy(CurrentHash, detail::kSha256Init, sizeof CurrentHash); }

void TDCP_sha256::Compress(const uint8_t* blocks, size_t count) {
  // Both paths update CurrentHash in the same layout, so the choice may differ between calls on
  // one hash.
  if (!detail::Sha256CompressHardware(CurrentHash, blocks, count))
    detail::Sha256CompressPortable(CurrentHash, blocks, count);
}

// Eight words big-endian, 32 bytes in all.
void TDCP_sha256::WriteDigest(uint8_t* out) const {
  for (int i = 0; i < 8; ++i)
    for (int k = 0; k < 4; ++k) out[4 * i + k] = static_cast<uint8_t>(CurrentHash[i] >> (24 - 8 * k));
}

void TDCP_sha256::ClearChainingValue() { std::memset(CurrentHash, 0, sizeof CurrentHash); }

// Two known-answer pairs are run on a fresh object, so the calling object's state is left alone.
bool TDCP_sha256::SelfTest() const {
  TDCP_sha256 h;
  return detail::SelfTestPair(h, "abc", "BA7816BF8F01CFEA414140DE5DAE2223B00361A396177A9CB410FF61F20015AD",
                              "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
                              "248D6A61D20638B8E5C026930C3E6039A33CE45964FF2167F6ECEDD419DB06C1");
}

}  // namespace pvpad::crypto
