/*
 * Carries out AES itself: GF(2^8) tables computed at compile time, key expansion, conversion of an
 * encryption schedule into one for the equivalent inverse cipher, and ECB and CBC over whole
 * 16-byte blocks. Each public function takes an hw flag. On x86 builds it hands the work to an
 * AES-NI routine when the flag is set; otherwise, and on other targets, it uses 32-bit table code.
 * Both paths read and write round keys as the same 16-byte rows in byte order, so a schedule made
 * by one serves the other. The 192-bit case depends on this, because it always expands in
 * software. Callers pass the round count matching the key length and buffers of blocks*16 bytes.
 */
#include "security/crypto/AesCore.h"

#include <array>
#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
// Marks builds where the intrinsics header and the AES-NI routines are compiled. Elsewhere only
// the table code exists and hw is ignored.
#define PVPAD_X86 1
#endif

namespace pvpad::crypto::detail {
namespace {

// ---- tables, derived from GF(2^8) with the polynomial 0x11B ----

constexpr uint8_t XTime(uint8_t x) { return static_cast<uint8_t>((x << 1) ^ ((x & 0x80) ? 0x1B : 0)); }
// Shift-and-add multiplication: each set bit of b adds the current a, and XTime doubles a for each
// bit. For example, GMul(0x57, 0x13) gives 0xFE.
constexpr uint8_t GMul(uint8_t a, uint8_t b) {
  uint8_t r = 0;
  while (b) {
    if (b & 1) r ^= a;
    a = XTime(a);
    b >>= 1;
  }
  return r;
}

// sbox and inv are inverse permutations. te and td hold a whole round column per input byte, in
// four rotations.
struct Tables {
  uint8_t sbox[256];
  uint8_t inv[256];
  uint32_t te[4][256];
  uint32_t td[4][256];
};

// The n == 0 guard matters because shifting a 32-bit value by 32 is undefined.
constexpr uint32_t Ror(uint32_t x, int n) { return n == 0 ? x : (x >> n) | (x << (32 - n)); }

constexpr Tables MakeTables() {
  Tables t{};
  // Inverses through logarithms to the generator 3.
  uint8_t exp[256] = {}, log[256] = {};
  // The powers of 3 run through all 255 nonzero elements, so exp and log are filled for every
  // nonzero value. log[0] is never read.
  uint8_t v = 1;
  for (int i = 0; i < 255; ++i) {
    exp[i] = v;
    log[v] = static_cast<uint8_t>(i);
    v = static_cast<uint8_t>(v ^ XTime(v));  // v * 3
  }
  for (int x = 0; x < 256; ++x) {
    // The inverse is 3^(255 - log x): x = 1 gives exp[0] = 1, and 0 maps to 0.
    uint8_t invx = x == 0 ? 0 : exp[(255 - log[x]) % 255];
    uint8_t s = invx;
    // The affine step XORs the inverse with its left rotations by 1 to 4 bits, then with 0x63. For
    // example, x = 0 gives 0x63.
    for (int k = 1; k <= 4; ++k) s ^= static_cast<uint8_t>((invx << k) | (invx >> (8 - k)));
    s ^= 0x63;
    t.sbox[x] = s;
    // Because the S-box is a permutation, each inv entry is set exactly once as the sbox entries
    // are made.
    t.inv[s] = static_cast<uint8_t>(x);
  }
  for (int x = 0; x < 256; ++x) {
    uint8_t s = t.sbox[x];
    // Reading from the high byte down, (2s, s, s, 3s) is SubBytes followed by MixColumns for a
    // byte in row 0.
    uint32_t w = (uint32_t{GMul(s, 2)} << 24) | (uint32_t{s} << 16) | (uint32_t{s} << 8) | GMul(s, 3);
    uint8_t i = t.inv[x];
    // Built from inv, so each entry is InvSubBytes followed by the InvMixColumns coefficients 14,
    // 9, 13 and 11.
    uint32_t d = (uint32_t{GMul(i, 14)} << 24) | (uint32_t{GMul(i, 9)} << 16) | (uint32_t{GMul(i, 13)} << 8) |
                 GMul(i, 11);
    for (int k = 0; k < 4; ++k) {
      // te[k] is te[0] rotated right by 8k bits, so te[1][x] reads (3s, 2s, s, s) and serves row
      // 1.
      t.te[k][x] = Ror(w, 8 * k);
      t.td[k][x] = Ror(d, 8 * k);
    }
  }
  return t;
}

constexpr Tables kT = MakeTables();
// Three S-box entries are checked at compile time, so a wrong table build fails to compile instead
// of producing wrong ciphertext.
static_assert(kT.sbox[0] == 0x63 && kT.sbox[0x53] == 0xED && kT.inv[0x63] == 0, "AES S-box");

// Big-endian, so byte 0 of a block becomes the top byte, matching row 0 of the tables and the byte
// layout of the round keys.
inline uint32_t Load(const uint8_t* p) {
  return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
}
inline void Store(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v >> 24);
  p[1] = static_cast<uint8_t>(v >> 16);
  p[2] = static_cast<uint8_t>(v >> 8);
  p[3] = static_cast<uint8_t>(v);
}
inline uint32_t SubWord(uint32_t w) {
  return (uint32_t{kT.sbox[w >> 24]} << 24) | (uint32_t{kT.sbox[(w >> 16) & 0xFF]} << 16) |
         (uint32_t{kT.sbox[(w >> 8) & 0xFF]} << 8) | kT.sbox[w & 0xFF];
}

// Round keys as words, loaded once per call.
struct Words {
  // 60 words is 4*15, enough for AES-256; AES-128 fills only 44.
  uint32_t w[60];
  Words(const uint8_t* rk, int rounds) {
    for (int i = 0; i < 4 * (rounds + 1); ++i) w[i] = Load(rk + 4 * i);
  }
};

void EncryptBlock(const uint32_t* rk, int rounds, const uint8_t* in, uint8_t* out) {
  // Initial AddRoundKey before the full rounds.
  uint32_t s0 = Load(in) ^ rk[0], s1 = Load(in + 4) ^ rk[1], s2 = Load(in + 8) ^ rk[2], s3 = Load(in + 12) ^ rk[3];
  const auto& te = kT.te;
  for (int r = 1; r < rounds; ++r) {
    const uint32_t* k = rk + 4 * r;
    // Each output word takes row 0 from its own column, row 1 from the next, row 2 from two on and
    // row 3 from three on. This is ShiftRows folded into the lookups.
    uint32_t t0 = te[0][s0 >> 24] ^ te[1][(s1 >> 16) & 0xFF] ^ te[2][(s2 >> 8) & 0xFF] ^ te[3][s3 & 0xFF] ^ k[0];
    uint32_t t1 = te[0][s1 >> 24] ^ te[1][(s2 >> 16) & 0xFF] ^ te[2][(s3 >> 8) & 0xFF] ^ te[3][s0 & 0xFF] ^ k[1];
    uint32_t t2 = te[0][s2 >> 24] ^ te[1][(s3 >> 16) & 0xFF] ^ te[2][(s0 >> 8) & 0xFF] ^ te[3][s1 & 0xFF] ^ k[2];
    uint32_t t3 = te[0][s3 >> 24] ^ te[1][(s0 >> 16) & 0xFF] ^ te[2][(s1 >> 8) & 0xFF] ^ te[3][s2 & 0xFF] ^ k[3];
    s0 = t0;
    s1 = t1;
    s2 = t2;
    s3 = t3;
  }
  // The last round has no MixColumns, so it uses plain S-box bytes in the same shifted pattern.
  const uint32_t* k = rk + 4 * rounds;
  const uint8_t* S = kT.sbox;
  auto last = [&](uint32_t a, uint32_t b, uint32_t c, uint32_t d, uint32_t key) {
    return ((uint32_t{S[a >> 24]} << 24) | (uint32_t{S[(b >> 16) & 0xFF]} << 16) |
            (uint32_t{S[(c >> 8) & 0xFF]} << 8) | S[d & 0xFF]) ^ key;
  };
  Store(out, last(s0, s1, s2, s3, k[0]));
  Store(out + 4, last(s1, s2, s3, s0, k[1]));
  Store(out + 8, last(s2, s3, s0, s1, k[2]));
  Store(out + 12, last(s3, s0, s1, s2, k[3]));
}

// dk must come from AesMakeDecKey, with its round keys reversed and InvMixColumns applied to the
// middle ones. That lets the inverse rounds keep the shape of the encryption rounds.
void DecryptBlock(const uint32_t* dk, int rounds, const uint8_t* in, uint8_t* out) {
  uint32_t s0 = Load(in) ^ dk[0], s1 = Load(in + 4) ^ dk[1], s2 = Load(in + 8) ^ dk[2], s3 = Load(in + 12) ^ dk[3];
  const auto& td = kT.td;
  for (int r = 1; r < rounds; ++r) {
    const uint32_t* k = dk + 4 * r;
    // InvShiftRows takes rows from the preceding columns instead (row 1 of word 0 comes from s3),
    // mirroring encryption.
    uint32_t t0 = td[0][s0 >> 24] ^ td[1][(s3 >> 16) & 0xFF] ^ td[2][(s2 >> 8) & 0xFF] ^ td[3][s1 & 0xFF] ^ k[0];
    uint32_t t1 = td[0][s1 >> 24] ^ td[1][(s0 >> 16) & 0xFF] ^ td[2][(s3 >> 8) & 0xFF] ^ td[3][s2 & 0xFF] ^ k[1];
    uint32_t t2 = td[0][s2 >> 24] ^ td[1][(s1 >> 16) & 0xFF] ^ td[2][(s0 >> 8) & 0xFF] ^ td[3][s3 & 0xFF] ^ k[2];
    uint32_t t3 = td[0][s3 >> 24] ^ td[1][(s2 >> 16) & 0xFF] ^ td[2][(s1 >> 8) & 0xFF] ^ td[3][s0 & 0xFF] ^ k[3];
    s0 = t0;
    s1 = t1;
    s2 = t2;
    s3 = t3;
  }
  const uint32_t* k = dk + 4 * rounds;
  const uint8_t* Si = kT.inv;
  auto last = [&](uint32_t a, uint32_t b, uint32_t c, uint32_t d, uint32_t key) {
    return ((uint32_t{Si[a >> 24]} << 24) | (uint32_t{Si[(b >> 16) & 0xFF]} << 16) |
            (uint32_t{Si[(c >> 8) & 0xFF]} << 8) | Si[d & 0xFF]) ^ key;
  };
  // The final inverse round uses the inverse S-box with the same backward row pattern.
  Store(out, last(s0, s3, s2, s1, k[0]));
  Store(out + 4, last(s1, s0, s3, s2, k[1]));
  Store(out + 8, last(s2, s1, s0, s3, k[2]));
  Store(out + 12, last(s3, s2, s1, s0, k[3]));
}

// out may equal a or b, since each byte is read before it is written.
inline void Xor16(uint8_t* out, const uint8_t* a, const uint8_t* b) {
  for (int i = 0; i < 16; ++i) out[i] = a[i] ^ b[i];
}

#ifdef PVPAD_X86
using V = __m128i;
inline V LoadV(const uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const V*>(p)); }
inline void StoreV(uint8_t* p, V v) { _mm_storeu_si128(reinterpret_cast<V*>(p), v); }

// Eight independent blocks go through each round together, then the leftover blocks go singly. For
// example, 19 blocks become two batches of 8 and 3 single blocks.
__attribute__((target("aes,sse4.1"))) void EcbEncNi(const uint8_t* rk, int rounds, const uint8_t* in, uint8_t* out,
                                                    size_t blocks) {
  V k[15];
  // Loads rounds + 1 key rows; k has room for the 15 rows of AES-256.
  for (int i = 0; i <= rounds; ++i) k[i] = LoadV(rk + 16 * i);
  size_t b = 0;
  for (; b + 8 <= blocks; b += 8) {
    V x[8];
    for (int j = 0; j < 8; ++j) x[j] = _mm_xor_si128(LoadV(in + 16 * (b + j)), k[0]);
    for (int r = 1; r < rounds; ++r)
      for (int j = 0; j < 8; ++j) x[j] = _mm_aesenc_si128(x[j], k[r]);
    for (int j = 0; j < 8; ++j) StoreV(out + 16 * (b + j), _mm_aesenclast_si128(x[j], k[rounds]));
  }
  for (; b < blocks; ++b) {
    V x = _mm_xor_si128(LoadV(in + 16 * b), k[0]);
    for (int r = 1; r < rounds; ++r) x = _mm_aesenc_si128(x, k[r]);
    StoreV(out + 16 * b, _mm_aesenclast_si128(x, k[rounds]));
  }
}

// aesdec performs a round of the equivalent inverse cipher, so dk must be the converted schedule.
__attribute__((target("aes,sse4.1"))) void EcbDecNi(const uint8_t* dk, int rounds, const uint8_t* in, uint8_t* out,
                                                    size_t blocks) {
  V k[15];
  for (int i = 0; i <= rounds; ++i) k[i] = LoadV(dk + 16 * i);
  size_t b = 0;
  for (; b + 8 <= blocks; b += 8) {
    V x[8];
    for (int j = 0; j < 8; ++j) x[j] = _mm_xor_si128(LoadV(in + 16 * (b + j)), k[0]);
    for (int r = 1; r < rounds; ++r)
      for (int j = 0; j < 8; ++j) x[j] = _mm_aesdec_si128(x[j], k[r]);
    for (int j = 0; j < 8; ++j) StoreV(out + 16 * (b + j), _mm_aesdeclast_si128(x[j], k[rounds]));
  }
  for (; b < blocks; ++b) {
    V x = _mm_xor_si128(LoadV(in + 16 * b), k[0]);
    for (int r = 1; r < rounds; ++r) x = _mm_aesdec_si128(x, k[r]);
    StoreV(out + 16 * b, _mm_aesdeclast_si128(x, k[rounds]));
  }
}

__attribute__((target("aes,sse4.1"))) void CbcEncNi(const uint8_t* rk, int rounds, const uint8_t* iv,
                                                    const uint8_t* in, uint8_t* out, size_t blocks) {
  V k[15];
  for (int i = 0; i <= rounds; ++i) k[i] = LoadV(rk + 16 * i);
  V c = LoadV(iv);
  // Each block needs the previous ciphertext, so CBC encryption cannot batch. c carries the chain
  // from the IV onward.
  for (size_t b = 0; b < blocks; ++b) {
    // Plaintext, chain and round key 0 are combined in one expression.
    c = _mm_xor_si128(_mm_xor_si128(LoadV(in + 16 * b), c), k[0]);
    for (int r = 1; r < rounds; ++r) c = _mm_aesenc_si128(c, k[r]);
    c = _mm_aesenclast_si128(c, k[rounds]);
    StoreV(out + 16 * b, c);
  }
}

__attribute__((target("aes,sse4.1"))) void CbcDecNi(const uint8_t* dk, int rounds, const uint8_t* iv,
                                                    const uint8_t* in, uint8_t* out, size_t blocks) {
  V k[15];
  for (int i = 0; i <= rounds; ++i) k[i] = LoadV(dk + 16 * i);
  V prev = LoadV(iv);
  size_t b = 0;
  // Every ciphertext block is loaded before its plaintext is stored, so the
  // buffers may be one.
  for (; b + 8 <= blocks; b += 8) {
    V c[8], x[8];
    for (int j = 0; j < 8; ++j) {
      c[j] = LoadV(in + 16 * (b + j));
      x[j] = _mm_xor_si128(c[j], k[0]);
    }
    for (int r = 1; r < rounds; ++r)
      for (int j = 0; j < 8; ++j) x[j] = _mm_aesdec_si128(x[j], k[r]);
    for (int j = 0; j < 8; ++j) {
      // Each plaintext is XORed with the ciphertext block before it: prev for the first block of a
      // batch, c[j-1] for the others.
      V p = _mm_xor_si128(_mm_aesdeclast_si128(x[j], k[rounds]), j == 0 ? prev : c[j - 1]);
      StoreV(out + 16 * (b + j), p);
    }
    // The batch's last ciphertext becomes the chain for the next batch or for the tail loop.
    prev = c[7];
  }
  for (; b < blocks; ++b) {
    V c = LoadV(in + 16 * b);
    V x = _mm_xor_si128(c, k[0]);
    for (int r = 1; r < rounds; ++r) x = _mm_aesdec_si128(x, k[r]);
    StoreV(out + 16 * b, _mm_xor_si128(_mm_aesdeclast_si128(x, k[rounds]), prev));
    prev = c;
  }
}

// The three shift-and-XOR steps make lane j the XOR of lanes 0 to j of the previous key. Adding
// the broadcast assist then gives each lane w[i-nk] ^ w[i-1], as in the software expansion.
inline V ExpandStep(V key, V assist) {
  key = _mm_xor_si128(key, _mm_slli_si128(key, 4));
  key = _mm_xor_si128(key, _mm_slli_si128(key, 4));
  key = _mm_xor_si128(key, _mm_slli_si128(key, 4));
  return _mm_xor_si128(key, assist);
}

#define PVPAD_AES128_STEP(i, rcon) \
  k[i] = ExpandStep(k[i - 1], _mm_shuffle_epi32(_mm_aeskeygenassist_si128(k[i - 1], rcon), 0xFF))

__attribute__((target("aes,sse4.1"))) void Expand128Ni(const uint8_t* key, uint8_t* rk) {
  V k[11];
  k[0] = LoadV(key);
  // The round constants double in GF(2^8): after 0x80 comes 0x1B, then 0x36, the same values XTime
  // gives in the software loop.
  PVPAD_AES128_STEP(1, 0x01);
  PVPAD_AES128_STEP(2, 0x02);
  PVPAD_AES128_STEP(3, 0x04);
  PVPAD_AES128_STEP(4, 0x08);
  PVPAD_AES128_STEP(5, 0x10);
  PVPAD_AES128_STEP(6, 0x20);
  PVPAD_AES128_STEP(7, 0x40);
  PVPAD_AES128_STEP(8, 0x80);
  PVPAD_AES128_STEP(9, 0x1B);
  PVPAD_AES128_STEP(10, 0x36);
  for (int i = 0; i < 11; ++i) StoreV(rk + 16 * i, k[i]);
}
#undef PVPAD_AES128_STEP

// Even round keys take RotWord+SubWord with the round constant, odd ones SubWord only.
#define PVPAD_AES256_STEP(i, rcon)                                                                   \
  k[i] = ExpandStep(k[i - 2], _mm_shuffle_epi32(_mm_aeskeygenassist_si128(k[i - 1], rcon), 0xFF)); \
  k[i + 1] = ExpandStep(k[i - 1], _mm_shuffle_epi32(_mm_aeskeygenassist_si128(k[i], 0), 0xAA))

// Round keys come in pairs. Shuffle 0xAA takes lane 2, which holds SubWord of word 3 without
// rotation or constant.
__attribute__((target("aes,sse4.1"))) void Expand256Ni(const uint8_t* key, uint8_t* rk) {
  V k[16];
  k[0] = LoadV(key);
  k[1] = LoadV(key + 16);
  PVPAD_AES256_STEP(2, 0x01);
  PVPAD_AES256_STEP(4, 0x02);
  PVPAD_AES256_STEP(6, 0x04);
  PVPAD_AES256_STEP(8, 0x08);
  PVPAD_AES256_STEP(10, 0x10);
  PVPAD_AES256_STEP(12, 0x20);
  // AES-256 has 15 round keys, so the last step has only the even half.
  k[14] = ExpandStep(k[12], _mm_shuffle_epi32(_mm_aeskeygenassist_si128(k[13], 0x40), 0xFF));
  for (int i = 0; i < 15; ++i) StoreV(rk + 16 * i, k[i]);
}
#undef PVPAD_AES256_STEP

// Reverses the order, copies the first and last keys unchanged, and passes the middle ones through
// aesimc (InvMixColumns).
__attribute__((target("aes,sse4.1"))) void DecKeyNi(const uint8_t* enc, int rounds, uint8_t* dec) {
  StoreV(dec, LoadV(enc + 16 * rounds));
  for (int r = 1; r < rounds; ++r) StoreV(dec + 16 * r, _mm_aesimc_si128(LoadV(enc + 16 * (rounds - r))));
  StoreV(dec + 16 * rounds, LoadV(enc));
}
#endif

}  // namespace

void AesExpandEncKey(const uint8_t* key, int keyBits, uint8_t* rk, bool hw) {
#ifdef PVPAD_X86
  // Only 128 and 256 bits have AES-NI expansion, so 192 bits falls through to the loop below even
  // when hw is set.
  if (hw && keyBits == 128) return Expand128Ni(key, rk);
  if (hw && keyBits == 256) return Expand256Ni(key, rk);
#endif
  (void)hw;
  const int nk = keyBits / 32;
  const int rounds = nk + 6;
  // Gives 44, 52 or 60 words for 128, 192 or 256 bits.
  const int total = 4 * (rounds + 1);
  uint32_t w[60];
  for (int i = 0; i < nk; ++i) w[i] = Load(key + 4 * i);
  uint8_t rcon = 1;
  for (int i = nk; i < total; ++i) {
    uint32_t t = w[i - 1];
    // Every nk-th word gets RotWord, SubWord and the round constant, and rcon is doubled after
    // each use.
    if (i % nk == 0) {
      t = SubWord((t << 8) | (t >> 24)) ^ (uint32_t{rcon} << 24);
      rcon = XTime(rcon);
    } else if (nk > 6 && i % nk == 4) {
      t = SubWord(t);
    }
    w[i] = w[i - nk] ^ t;
  }
  for (int i = 0; i < total; ++i) Store(rk + 4 * i, w[i]);
  // The local words are wiped; only rk keeps the schedule.
  explicit_bzero(w, sizeof w);
}

void AesMakeDecKey(const uint8_t* enc, int rounds, uint8_t* dec, bool hw) {
#ifdef PVPAD_X86
  if (hw) return DecKeyNi(enc, rounds, dec);
#endif
  (void)hw;
  // The first and last keys are swapped without being transformed.
  std::memcpy(dec, enc + 16 * rounds, 16);
  std::memcpy(dec + 16 * rounds, enc, 16);
  for (int r = 1; r < rounds; ++r) {
    const uint8_t* src = enc + 16 * (rounds - r);
    uint8_t* dst = dec + 16 * r;
    for (int c = 0; c < 4; ++c) {
      uint32_t x = Load(src + 4 * c);
      // td was built from inv[x], and inv[sbox[b]] is b, so this lookup yields InvMixColumns of
      // the raw key byte. For example, a column holding only top byte b becomes (14b, 9b, 13b,
      // 11b).
      uint32_t y = kT.td[0][kT.sbox[x >> 24]] ^ kT.td[1][kT.sbox[(x >> 16) & 0xFF]] ^
                   kT.td[2][kT.sbox[(x >> 8) & 0xFF]] ^ kT.td[3][kT.sbox[x & 0xFF]];
      Store(dst + 4 * c, y);
    }
  }
}

void AesEcbEncrypt(const uint8_t* rk, int rounds, const uint8_t* in, uint8_t* out, size_t blocks, bool hw) {
#ifdef PVPAD_X86
  if (hw) return EcbEncNi(rk, rounds, in, out, blocks);
#endif
  (void)hw;
  // The round keys are converted to words once per call, not once per block.
  Words k(rk, rounds);
  for (size_t b = 0; b < blocks; ++b) EncryptBlock(k.w, rounds, in + 16 * b, out + 16 * b);
}

void AesEcbDecrypt(const uint8_t* dk, int rounds, const uint8_t* in, uint8_t* out, size_t blocks, bool hw) {
#ifdef PVPAD_X86
  if (hw) return EcbDecNi(dk, rounds, in, out, blocks);
#endif
  (void)hw;
  Words k(dk, rounds);
  for (size_t b = 0; b < blocks; ++b) DecryptBlock(k.w, rounds, in + 16 * b, out + 16 * b);
}

void AesCbcEncrypt(const uint8_t* rk, int rounds, const uint8_t* iv, const uint8_t* in, uint8_t* out, size_t blocks,
                   bool hw) {
#ifdef PVPAD_X86
  if (hw) return CbcEncNi(rk, rounds, iv, in, out, blocks);
#endif
  (void)hw;
  Words k(rk, rounds);
  uint8_t chain[16];
  std::memcpy(chain, iv, 16);
  for (size_t b = 0; b < blocks; ++b) {
    uint8_t x[16];
    // chain holds the IV and then each ciphertext. The block is encrypted into chain and then
    // copied out, so in and out may be the same buffer.
    Xor16(x, in + 16 * b, chain);
    EncryptBlock(k.w, rounds, x, chain);
    std::memcpy(out + 16 * b, chain, 16);
  }
}

void AesCbcDecrypt(const uint8_t* dk, int rounds, const uint8_t* iv, const uint8_t* in, uint8_t* out, size_t blocks,
                   bool hw) {
#ifdef PVPAD_X86
  if (hw) return CbcDecNi(dk, rounds, iv, in, out, blocks);
#endif
  (void)hw;
  Words k(dk, rounds);
  uint8_t prev[16];
  std::memcpy(prev, iv, 16);
  for (size_t b = 0; b < blocks; ++b) {
    uint8_t c[16], p[16];
    // The ciphertext block is copied before out is written, which keeps decryption in place
    // working and keeps prev correct.
    std::memcpy(c, in + 16 * b, 16);
    DecryptBlock(k.w, rounds, c, p);
    Xor16(out + 16 * b, p, prev);
    std::memcpy(prev, c, 16);
  }
}

}  // namespace pvpad::crypto::detail
