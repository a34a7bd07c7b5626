// SHA-384 and SHA-512 share the 128-byte block compression.
#include <cstring>

#include "security/crypto/Hash.h"
#include "security/crypto/HashTables.h"

namespace pvpad::crypto {
namespace {

inline uint64_t Rotr(uint64_t x, int n) { return (x >> n) | (x << (64 - n)); }
inline uint64_t LoadBe64(const uint8_t* p) {
  uint64_t v = 0;
  for (int i = 0; i < 8; ++i) v = (v << 8) | p[i];
  return v;
}

}  // namespace

void TDCP_sha512base::Compress(const uint8_t* blocks, size_t count) {
  uint64_t* state = CurrentHash;
  for (; count > 0; --count, blocks += 128) {
    uint64_t w[80];
    for (int i = 0; i < 16; ++i) w[i] = LoadBe64(blocks + 8 * i);
    for (int i = 16; i < 80; ++i) {
      uint64_t s0 = Rotr(w[i - 15], 1) ^ Rotr(w[i - 15], 8) ^ (w[i - 15] >> 7);
      uint64_t s1 = Rotr(w[i - 2], 19) ^ Rotr(w[i - 2], 61) ^ (w[i - 2] >> 6);
      w[i] = w[i - 16] + s0 + w[i - 7] + s1;
    }
    uint64_t a = state[0], b = state[1], c = state[2], d = state[3];
    uint64_t e = state[4], f = state[5], g = state[6], h = state[7];
    // Eight rounds per pass with the registers renamed rather than moved.
    auto round = [&](uint64_t a_, uint64_t b_, uint64_t c_, uint64_t& d_, uint64_t e_, uint64_t f_, uint64_t g_,
                     uint64_t& h_, int i) {
      uint64_t t1 = h_ + (Rotr(e_, 14) ^ Rotr(e_, 18) ^ Rotr(e_, 41)) + ((e_ & f_) ^ (~e_ & g_)) + detail::kSha512K[i] + w[i];
      uint64_t t2 = (Rotr(a_, 28) ^ Rotr(a_, 34) ^ Rotr(a_, 39)) + ((a_ & b_) ^ (a_ & c_) ^ (b_ & c_));
      d_ += t1;
      h_ = t1 + t2;
    };
    for (int i = 0; i < 80; i += 8) {
      round(a, b, c, d, e, f, g, h, i);
      round(h, a, b, c, d, e, f, g, i + 1);
      round(g, h, a, b, c, d, e, f, i + 2);
      round(f, g, h, a, b, c, d, e, i + 3);
      round(e, f, g, h, a, b, c, d, i + 4);
      round(d, e, f, g, h, a, b, c, i + 5);
      round(c, d, e, f, g, h, a, b, i + 6);
      round(b, c, d, e, f, g, h, a, i + 7);
    }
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

void TDCP_sha512base::WriteDigest(uint8_t* out) const {
  int words = GetHashSize() / 64;
  for (int i = 0; i < words; ++i)
    for (int k = 0; k < 8; ++k) out[8 * i + k] = static_cast<uint8_t>(CurrentHash[i] >> (56 - 8 * k));
}

void TDCP_sha512base::ClearChainingValue() { std::memset(CurrentHash, 0, sizeof CurrentHash); }

void TDCP_sha384::LoadInitialValue() { std::memcpy(CurrentHash, detail::kSha384Init, sizeof CurrentHash); }
void TDCP_sha512::LoadInitialValue() { std::memcpy(CurrentHash, detail::kSha512Init, sizeof CurrentHash); }

namespace {
constexpr char kLong[] =
    "abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmnoijklmnopjklmnopqklmnopqrlmnopqrsmnopqrstnopqrstu";
}  // namespace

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
