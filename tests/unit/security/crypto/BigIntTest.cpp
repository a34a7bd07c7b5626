/*
 * Checks two big-integer layers: the mpn limb routines against OpenSSL's BIGNUM for division,
 * modular power and inverse, and the TLbBigInt class against small results computed in int64_t and
 * against BN_check_prime. ToBn and FromBn convert between the little-endian byte vectors that
 * mpn::FromBytes and ToBytes use and OpenSSL's big-endian form. The MpnPaths tests are
 * instantiated once for each multiplication path chosen through the shared test support. Where no
 * reference is called, the division checks rely on q·b + r = a with r < b.
 */
#include <openssl/bn.h>
#include <openssl/err.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "OracleSupport.h"
#include "security/crypto/BigInt.h"
#include "security/crypto/Mpn.h"

namespace pvpad::crypto {
namespace {

using BnPtr = std::unique_ptr<BIGNUM, decltype(&BN_free)>;
// BN_bin2bn reads big-endian bytes, so the little-endian input is reversed first. BnPtr frees the
// result.
BnPtr ToBn(const std::vector<uint8_t>& le) {
  std::vector<uint8_t> be(le.rbegin(), le.rend());
  return BnPtr(BN_bin2bn(be.data(), static_cast<int>(be.size()), nullptr), &BN_free);
}
// BN_num_bytes gives the minimal length, so zero becomes an empty vector and there are no high
// zero bytes. The comparisons need mpn::ToBytes to trim the same way.
std::vector<uint8_t> FromBn(const BIGNUM* b) {
  std::vector<uint8_t> be(static_cast<size_t>(BN_num_bytes(b)));
  BN_bn2bin(b, be.data());
  return std::vector<uint8_t>(be.rbegin(), be.rend());
}
std::vector<uint8_t> Bytes(const mpn::Limbs& l) { return mpn::ToBytes(l); }

// Division, modular power and inverse against OpenSSL's BIGNUM on random numbers
// of many sizes, odd and even moduli, divisors of one limb and of many.
using MpnPaths = pvpad::test::MultiplyPaths;
TEST_P(MpnPaths, MatchesOpenSslBignum) {
  BN_CTX* ctx = BN_CTX_new();
  for (uint32_t seed = 1; seed <= 60; ++seed) {
    // Lengths cycle with the seed: a takes 1 to 130 bytes and b 1 to 70. For example, seed 10
    // gives la = 71 and lb = 61. Sometimes a is shorter than b, and the quotient is then zero.
    size_t la = 1 + seed * 7 % 130, lb = 1 + seed * 13 % 70;
    auto a = pvpad::test::SeededBytes(la, seed), b = pvpad::test::SeededBytes(lb, seed + 1000);
    b.back() |= 1;  // keep the length
    if (seed % 3 == 0) b[0] &= 0xFE;  // even moduli as well
    else b[0] |= 1;
    auto A = ToBn(a), B = ToBn(b);
    BnPtr q(BN_new(), &BN_free), r(BN_new(), &BN_free), p(BN_new(), &BN_free);
    BN_div(q.get(), r.get(), A.get(), B.get(), ctx);
    mpn::Limbs mq, mr;
    mpn::DivMod(mpn::FromBytes(a.data(), a.size()), mpn::FromBytes(b.data(), b.size()), &mq, &mr);
    EXPECT_EQ(Bytes(mq), FromBn(q.get())) << seed;
    EXPECT_EQ(Bytes(mr), FromBn(r.get())) << seed;

    // Exponents of 1 to 40 bytes. Because of the line above, both odd and even moduli reach
    // PowMod.
    auto e = pvpad::test::SeededBytes(1 + seed % 40, seed + 77);
    auto E = ToBn(e);
    BN_mod_exp(p.get(), A.get(), E.get(), B.get(), ctx);
    EXPECT_EQ(Bytes(mpn::PowMod(mpn::FromBytes(a.data(), a.size()), mpn::FromBytes(e.data(), e.size()),
                                mpn::FromBytes(b.data(), b.size()))),
              FromBn(p.get()))
        << seed;

    mpn::Limbs inv;
    // BN_mod_inverse returns null when a and b share a factor, for example an even a with an even
    // modulus. ModInverse must then return false, and the values are compared only when both
    // succeed.
    BIGNUM* ref = BN_mod_inverse(nullptr, A.get(), B.get(), ctx);
    bool ours = mpn::ModInverse(mpn::FromBytes(a.data(), a.size()), mpn::FromBytes(b.data(), b.size()), inv);
    EXPECT_EQ(ours, ref != nullptr) << seed;
    if (ref != nullptr && ours) {
      EXPECT_EQ(Bytes(inv), FromBn(ref)) << seed;
    }
    BN_free(ref);
    // A failed inverse leaves an error on OpenSSL's queue. Clearing it on every round keeps later
    // failures separate.
    ERR_clear_error();
  }
  BN_CTX_free(ctx);
}

// Montgomery powers whose every row carries as far as it can: all-ones
// limbs in base and modulus, at lengths that end the rows' groups of four
// at each remainder, with odd moduli of one set bit and of one cleared bit.
TEST_P(MpnPaths, PowersWithTheLongestCarriesMatchOpenSsl) {
  struct Case {
    const char* shape;
    size_t limbs;
  };
  const Case cases[] = {{"ones", 1},  {"ones", 2},  {"ones", 3},  {"ones", 4},        {"ones", 5},
                        {"ones", 7},  {"ones", 16}, {"ones", 17}, {"ones", 32},       {"ones", 33},
                        {"top", 4},   {"top", 16},  {"top", 32},  {"one cleared", 6}, {"one cleared", 32}};
  BN_CTX* ctx = BN_CTX_new();
  for (const Case& c : cases) {
    const std::string shape = c.shape;
    // Bytes of 0xFF make every limb all ones, which gives the largest carries in each product row.
    std::vector<uint8_t> m(8 * c.limbs, 0xFF), base(8 * c.limbs, 0xFF);
    if (shape == "top") {  // 2^k + 1: one set bit above the lowest
      std::fill(m.begin(), m.end(), 0);
      m.front() = 1;
      m.back() = 0x80;
    }
    if (shape == "one cleared") m[m.size() / 2] = 0xFE;
    base.back() = 0x7F;  // below the modulus's top, so no reduction hides a carry
    // The exponent is as long as the modulus and is seeded by the limb count, so each case uses
    // different bits.
    const auto exp = pvpad::test::SeededBytes(8 * c.limbs, static_cast<uint32_t>(c.limbs));
    auto M = ToBn(m), B = ToBn(base), E = ToBn(exp);
    BnPtr p(BN_new(), &BN_free);
    // BN_mod_exp returns 1 on success, so a failed reference stops the case before the comparison.
    ASSERT_EQ(BN_mod_exp(p.get(), B.get(), E.get(), M.get(), ctx), 1);
    EXPECT_EQ(Bytes(mpn::PowMod(mpn::FromBytes(base.data(), base.size()), mpn::FromBytes(exp.data(), exp.size()),
                                mpn::FromBytes(m.data(), m.size()))),
              FromBn(p.get()))
        << shape << " " << c.limbs;
    // The square of the modulus minus one (all-ones products) and the base itself.
    auto one = ToBn({1});
    BnPtr mm1(BN_new(), &BN_free), two(BN_new(), &BN_free);
    // For any M > 1, (M − 1)² = M² − 2M + 1, which is 1 mod M. The expected value is therefore 1,
    // while the squaring multiplies two near-all-ones numbers.
    BN_sub(mm1.get(), M.get(), one.get());
    BN_set_word(two.get(), 2);
    ASSERT_EQ(BN_mod_exp(p.get(), mm1.get(), two.get(), M.get(), ctx), 1);
    const auto mm1Bytes = FromBn(mm1.get());
    EXPECT_EQ(Bytes(mpn::PowMod(mpn::FromBytes(mm1Bytes.data(), mm1Bytes.size()), mpn::Limbs{2},
                                mpn::FromBytes(m.data(), m.size()))),
              FromBn(p.get()))
        << shape << " " << c.limbs << " squared";
  }
  BN_CTX_free(ctx);
}

// true and false select the two multiplication paths, and MultiplyPathName supplies their test
// names.
INSTANTIATE_TEST_SUITE_P(Path, MpnPaths, testing::Values(true, false), pvpad::test::MultiplyPathName);

// Quotient digits that need the add-back step: divisors with a top limb of all ones.
TEST(Mpn, DivisionEdgeCases) {
  // Limbs are listed low first: b is (2^64 − 1)·2^64 and a is (2^64 − 2)·2^128.
  mpn::Limbs b{0, 0xFFFFFFFFFFFFFFFFull};
  mpn::Limbs a{0, 0, 0xFFFFFFFFFFFFFFFEull};
  mpn::Limbs q, r;
  mpn::DivMod(a, b, &q, &r);
  // No reference is called here, so the division identity and r < b stand in for one.
  EXPECT_EQ(mpn::Add(mpn::Mul(q, b), r), a);
  EXPECT_LT(mpn::Compare(r, b), 0);
  for (uint32_t seed = 0; seed < 200; ++seed) {
    auto x = pvpad::test::SeededBytes(40, seed), y = pvpad::test::SeededBytes(17, seed + 9);
    // y is 17 bytes, that is three limbs. Bytes 8 to 16 set to 0xFF make the middle limb all ones
    // and the top limb 0xFF above a random low limb.
    std::fill(y.begin() + 8, y.end(), 0xFF);
    mpn::Limbs X = mpn::FromBytes(x.data(), x.size()), Y = mpn::FromBytes(y.data(), y.size());
    mpn::DivMod(X, Y, &q, &r);
    ASSERT_EQ(mpn::Add(mpn::Mul(q, Y), r), X) << seed;
    ASSERT_LT(mpn::Compare(r, Y), 0);
  }
}

TEST(BigInt, SignedArithmetic) {
  // Stores the magnitude with CopyDWord, drops high zero bytes with Trim, and sets the sign flag,
  // where true means non-negative.
  auto num = [](int32_t v) {
    TLbBigInt b(4);
    b.CopyDWord(static_cast<uint32_t>(v < 0 ? -v : v));
    b.Trim();
    b.SetSign(v >= 0);
    return b;
  };
  // Reads bytes from Size() down to 1, so byte 1 is the least significant. For example, bytes
  // 0x00, 0x01 give 256.
  auto value = [](const TLbBigInt& b) {
    int64_t v = 0;
    for (uint32_t i = b.Size(); i > 0; --i) v = v * 256 + b.GetByteValue(i);
    return b.Sign() ? v : -v;
  };
  struct Case {
    int32_t a, b;
  } cases[] = {{7, 5}, {5, 7}, {-7, 5}, {7, -5}, {-7, -5}, {0, 3}, {300, 300}, {65536, -1}};
  for (auto [a, b] : cases) {
    TLbBigInt x = num(a);
    x.Add(num(b));
    EXPECT_EQ(value(x), int64_t{a} + b) << a << "+" << b;
    x = num(a);
    x.Subtract(num(b));
    EXPECT_EQ(value(x), int64_t{a} - b) << a << "-" << b;
    x = num(a);
    x.Multiply(num(b));
    EXPECT_EQ(value(x), int64_t{a} * b) << a << "*" << b;
    x = num(a);
    x.Divide(num(b));
    // C++ division truncates toward zero and % takes the dividend's sign, for example −7 / 5 = −1
    // and −7 % 5 = −2. Divide and Modulus must agree with that.
    EXPECT_EQ(value(x), a / b) << a << "/" << b;
    x = num(a);
    x.Modulus(num(b));
    EXPECT_EQ(value(x), a % b) << a << "%" << b;
    // Compare must return exactly −1, 0 or 1, not just any negative or positive value.
    EXPECT_EQ(num(a).Compare(num(b)), a < b ? -1 : a > b ? 1 : 0);
  }
  TLbBigInt z = num(5);
  EXPECT_THROW(z.Divide(num(0)), ELbBigInt);
  EXPECT_THROW(z.ModByte(0), ELbBigInt);
  z.AddByte(250);
  EXPECT_EQ(value(z), 255);
  // 5 + 250 = 255, then 255 × 3 = 765, 765 − 5 = 760 and 760 / 10 = 76. After that, 76 mod 7 = 6.
  z.MultiplyByte(3);
  z.SubtractByte(5);
  z.DivideByte(10);
  EXPECT_EQ(value(z), 76);
  z.ModByte(7);
  EXPECT_EQ(value(z), 6);
}

TEST(BigInt, DigitOperations) {
  TLbBigInt b;
  const uint8_t buf[] = {0x01, 0x02, 0x00, 0x00};
  // CopyBuffer keeps the high zero bytes until Trim drops them. IntStr lists bytes from index 1
  // upward.
  b.CopyBuffer(buf, 4);
  EXPECT_EQ(b.Size(), 4u);
  EXPECT_EQ(b.IntStr(), "01020000");
  b.Trim();
  EXPECT_EQ(b.IntStr(), "0102");
  // AppendWord adds the low byte first, so 0x1234 appears as 34 12 after AA.
  b.AppendByte(0xAA);
  b.AppendWord(0x1234);
  EXPECT_EQ(b.IntStr(), "0102AA3412");
  // PrependByte puts the new byte at index 1, the low end, so every other byte moves up.
  b.PrependByte(0xFF);
  EXPECT_EQ(b.IntStr(), "FF0102AA3412");
  EXPECT_EQ(b.GetByteValue(1), 0xFF);
  EXPECT_EQ(b.GetByteValue(6), 0x12);
  // Indices 0 and 7 lie outside the six bytes and read as 0 instead of failing.
  EXPECT_EQ(b.GetByteValue(7), 0);
  EXPECT_EQ(b.GetByteValue(0), 0);
  // Bit 0 is the low bit of byte 1 (0xFF). Bit 8 is the low bit of byte 2 (0x01), and bit 9 is
  // clear.
  EXPECT_TRUE(b.GetBit(0));
  EXPECT_TRUE(b.GetBit(8));
  EXPECT_FALSE(b.GetBit(9));
  uint8_t out[3];
  // Writes the lowest three bytes in order FF 01 02, so out[2] is 0x02.
  EXPECT_EQ(b.ToBuffer(out, 3), 3u);
  EXPECT_EQ(out[2], 0x02);
  b.ReverseBytes();
  EXPECT_EQ(b.IntStr(), "1234AA0201FF");
  b.CopyByte(0x01);
  // Reversing the bits of the single byte 0x01 gives 0x80.
  b.ReverseBits();
  EXPECT_EQ(b.IntStr(), "80");
  // 0x80 shifted left by 4 is 0x800, two bytes listed as 00 08. Shifting right by 8 then leaves
  // the single byte 08.
  b.Shl_(4);
  EXPECT_EQ(b.IntStr(), "0008");
  b.Shr_(8);
  EXPECT_EQ(b.IntStr(), "08");
  TLbBigInt c;
  c.CopyWord(0x0F0F);
  // 0x0008 XOR 0x0F0F is 0x0F07, listed low byte first as 07 0F. OR with 0x0F0F then gives 0F0F.
  b.XOR_(c);
  EXPECT_EQ(b.IntStr(), "070F");
  b.OR_(c);
  EXPECT_EQ(b.IntStr(), "0F0F");
  TLbBigInt d;
  // Copies only the first byte, the low one, of c.
  d.CopyLen(c, 1);
  EXPECT_EQ(d.IntStr(), "0F");
  EXPECT_TRUE(d.IsOdd());
  d.Clear();
  EXPECT_TRUE(d.IsZero());
  d.CopyByte(1);
  EXPECT_TRUE(d.IsOne());
}

TEST(BigInt, PrimesAndInverse) {
  TLbBigInt p;
  // The last value is 2^31 − 1.
  for (uint32_t v : {2u, 3u, 2003u, 2011u, 17989u, 2147483647u}) {
    p.CopyDWord(v);
    p.Trim();
    EXPECT_FALSE(p.IsComposite(10)) << v;
  }
  // 1 is not prime, and 561 is a Carmichael number. 4294967295 is 2^32 − 1, which is
  // 3·5·17·257·65537.
  for (uint32_t v : {1u, 4u, 2001u, 561u, 2047u * 2049u, 4294967295u}) {
    p.CopyDWord(v);
    p.Trim();
    EXPECT_TRUE(p.IsComposite(10)) << v;
  }
  // The result must be exactly 16 bytes with bit 127, the top bit, set. OpenSSL then confirms it
  // is prime.
  p.RandomPrime(20, 16);
  EXPECT_EQ(p.Size(), 16u);
  EXPECT_TRUE(p.GetBit(127));
  auto P = ToBn(std::vector<uint8_t>(p.IntBuf(), p.IntBuf() + p.Size()));
  EXPECT_EQ(BN_check_prime(P.get(), nullptr, nullptr), 1);

  const auto& primes = detail::SmallPrimes();
  for (int i = 0; i < 50; ++i) {
    // Only bytes 1 and 2 are read, so the value must fit in 16 bits. binary_search also needs
    // SmallPrimes to be sorted.
    p.RandomSimplePrime();
    uint32_t v = p.GetByteValue(1) | (p.GetByteValue(2) << 8);
    EXPECT_GE(v, 11u);
    EXPECT_LE(v, 17989u);
    EXPECT_TRUE(std::binary_search(primes.begin(), primes.end(), v));
  }
  TLbBigInt a, m;
  a.CopyByte(3);
  m.CopyByte(11);
  // ModInv replaces a with its inverse in place and reports whether one exists.
  EXPECT_TRUE(a.ModInv(m));
  EXPECT_EQ(a.GetByteValue(1), 4);  // 3 * 4 = 12 = 1 mod 11
  a.CopyByte(4);
  m.CopyByte(8);
  // gcd(4, 8) = 4, so 4 has no inverse mod 8.
  EXPECT_FALSE(a.ModInv(m));
}

}  // namespace
}  // namespace pvpad::crypto
