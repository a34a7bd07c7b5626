// Tiger (1995, three passes, 192-bit digest). Its four S-boxes are not typed in:
// the designers defined them by a generation procedure that runs Tiger's own
// compression over a fixed text, and that procedure is run here once.
#include <cstring>

#include "security/crypto/Hash.h"

namespace pvpad::crypto {
namespace {

// Four 256-entry boxes stored back to back; box k starts at entry 256k.
struct TigerBoxes {
  uint64_t t[4 * 256];
};

// Byte i counted from the least significant end.
inline uint8_t Byte(uint64_t v, int i) { return static_cast<uint8_t>(v >> (8 * i)); }

// c takes the message word. Its even bytes index boxes 1 to 4 for a value subtracted from a, and
// its odd bytes index them in reverse for a value added to b. b is then multiplied by the pass
// multiplier, all modulo 2^64.
void Round(const uint64_t* t, uint64_t& a, uint64_t& b, uint64_t& c, uint64_t x, uint64_t mul) {
  const uint64_t* t1 = t;
  const uint64_t* t2 = t + 256;
  const uint64_t* t3 = t + 512;
  const uint64_t* t4 = t + 768;
  c ^= x;
  a -= t1[Byte(c, 0)] ^ t2[Byte(c, 2)] ^ t3[Byte(c, 4)] ^ t4[Byte(c, 6)];
  b += t4[Byte(c, 1)] ^ t3[Byte(c, 3)] ^ t2[Byte(c, 5)] ^ t1[Byte(c, 7)];
  b *= mul;
}

// One round per message word, with the three registers changing roles each round.
void Pass(const uint64_t* t, uint64_t& a, uint64_t& b, uint64_t& c, const uint64_t* x, uint64_t mul) {
  Round(t, a, b, c, x[0], mul);
  Round(t, b, c, a, x[1], mul);
  Round(t, c, a, b, x[2], mul);
  Round(t, a, b, c, x[3], mul);
  Round(t, b, c, a, x[4], mul);
  Round(t, c, a, b, x[5], mul);
  Round(t, a, b, c, x[6], mul);
  Round(t, b, c, a, x[7], mul);
}

// Mixes the eight message words between passes, so each pass sees different words. Each step feeds
// the next word, and the second half wraps back from x[7] to x[0].
void KeySchedule(uint64_t* x) {
  x[0] -= x[7] ^ 0xA5A5A5A5A5A5A5A5ull;
  x[1] ^= x[0];
  x[2] += x[1];
  x[3] -= x[2] ^ ((~x[1]) << 19);
  x[4] ^= x[3];
  x[5] += x[4];
  x[6] -= x[5] ^ ((~x[4]) >> 23);
  x[7] ^= x[6];
  x[0] += x[7];
  x[1] -= x[0] ^ ((~x[7]) << 19);
  x[2] ^= x[1];
  x[3] += x[2];
  x[4] -= x[3] ^ ((~x[2]) >> 23);
  x[5] ^= x[4];
  x[6] += x[5];
  x[7] -= x[6] ^ 0x0123456789ABCDEFull;
}

// The block is read as eight little-endian words and run through three passes with multipliers 5,
// 7 and 9, the registers rotated between passes. The input state is then folded back in by XOR,
// subtraction and addition.
void CompressBlock(const uint64_t* t, uint64_t state[3], const uint8_t* block) {
  uint64_t x[8];
  for (int i = 0; i < 8; ++i) {
    uint64_t v = 0;
    for (int k = 7; k >= 0; --k) v = (v << 8) | block[8 * i + k];
    x[i] = v;
  }
  uint64_t a = state[0], b = state[1], c = state[2];
  Pass(t, a, b, c, x, 5);
  KeySchedule(x);
  Pass(t, c, a, b, x, 7);
  KeySchedule(x);
  Pass(t, b, c, a, x, 9);
  state[0] = a ^ state[0];
  state[1] = b - state[1];
  state[2] = c + state[2];
}

constexpr uint64_t kInit[3] = {0x0123456789ABCDEFull, 0xFEDCBA9876543210ull, 0xF096A5B4C3B2E187ull};

// Entry i of the 1024 starts with byte i & 255 in all eight columns. Then, for 5 passes, each
// column byte of entry sb + i is swapped with the same column of the entry in the same box chosen
// by a byte of one state word.
TigerBoxes Generate() {
  static constexpr char kText[] = "Tiger - A Fast New Hash Function, by Ross Anderson and Eli Biham";
  static_assert(sizeof kText == 65, "the generation text is one 64-byte block");
  TigerBoxes boxes{};
  auto byteAt = [&](int entry, int col) -> uint8_t& {
    return reinterpret_cast<uint8_t*>(&boxes.t[entry])[col];
  };
  static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "the boxes are built byte-wise in host order");
  for (int i = 0; i < 1024; ++i)
    for (int col = 0; col < 8; ++col) byteAt(i, col) = static_cast<uint8_t>(i & 255);
  uint64_t state[3] = {kInit[0], kInit[1], kInit[2]};
  // abc starts at 2, so the first step compresses before any state word is read. After that, one
  // compression serves three steps, which use words 0, 1 and 2 in turn, each giving 8 column
  // indices.
  int abc = 2;
  for (int pass = 0; pass < 5; ++pass)
    for (int i = 0; i < 256; ++i)
      for (int sb = 0; sb < 1024; sb += 256) {
        if (++abc == 3) {
          abc = 0;
          // The compression reads the boxes while they are still being built, so the order of
          // swaps and compressions fixes the result.
          CompressBlock(boxes.t, state, reinterpret_cast<const uint8_t*>(kText));
        }
        for (int col = 0; col < 8; ++col) {
          int other = sb + Byte(state[abc], col);
          std::swap(byteAt(sb + i, col), byteAt(other, col));
        }
      }
  return boxes;
}

// Built on first use and kept. The static initialisation runs once even with concurrent callers.
const uint64_t* Boxes() {
  static const TigerBoxes boxes = Generate();
  return boxes.t;
}

}  // namespace

void TDCP_tiger::LoadInitialValue() { std::memcpy(CurrentHash, kInit, sizeof CurrentHash); }

void TDCP_tiger::Compress(const uint8_t* blocks, size_t count) {
  const uint64_t* t = Boxes();
  // Takes only whole 64-byte blocks; the boxes are fetched once per call.
  for (; count > 0; --count, blocks += 64) CompressBlock(t, CurrentHash, blocks);
}

// 24 bytes, each word least significant byte first.
void TDCP_tiger::WriteDigest(uint8_t* out) const {
  for (int i = 0; i < 3; ++i)
    for (int k = 0; k < 8; ++k) out[8 * i + k] = Byte(CurrentHash[i], k);
}

void TDCP_tiger::ClearChainingValue() { std::memset(CurrentHash, 0, sizeof CurrentHash); }

// Known-answer check with a 64-character message and with the empty one, on a fresh object.
bool TDCP_tiger::SelfTest() const {
  TDCP_tiger h;
  return detail::SelfTestPair(h, "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+-",
                              "F71C8583902AFB879EDFE610F82C0D4786A3A534504486B5", "",
                              "3293AC630C13F0245F92BBB1766E16167A4E58492DDE73F3");
}

}  // namespace pvpad::crypto
