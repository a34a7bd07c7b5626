/*
 * Implements TLbBigInt as a sign flag plus little-endian digit bytes. Arithmetic turns the bytes
 * into limbs with Magnitude, computes on magnitudes and writes back through SetMagnitude, which
 * also sets the sign. Copy, append, prepend, XOR and OR work on the digit buffer through SetBytes
 * and leave the sign alone, except the Copy forms. Primality testing uses a small-prime table
 * built on first use for trial division, then Miller-Rabin with bases from platform::RandomBytes.
 */
#include "security/crypto/BigInt.h"

#include <algorithm>
#include <cstring>

#include "platform/Random.h"
#include "security/crypto/HexFields.h"

namespace pvpad::crypto {

namespace detail {

// Built once, on the first call, by a sieve over 2..17999 that keeps at most 2064 primes.
const std::vector<uint16_t>& SmallPrimes() {
  static const std::vector<uint16_t> primes = [] {
    std::vector<uint16_t> p;
    std::vector<bool> composite(18000, false);
    for (uint32_t i = 2; i < composite.size() && p.size() < 2064; ++i) {
      if (composite[i]) continue;
      p.push_back(static_cast<uint16_t>(i));
      for (uint32_t k = i * i; k < composite.size(); k += i) composite[k] = true;
    }
    return p;
  }();
  return primes;
}

bool IsProbablePrime(const mpn::Limbs& n, int iterations) {
  const auto& primes = SmallPrimes();
  if (n.empty()) return false;
  // Trial division by the first 304 primes (2 .. 2003).
  for (size_t i = 0; i < 304; ++i) {
    uint64_t p = primes[i];
    // A table prime divides itself, so equality has to be tested before the remainder test.
    if (n.size() == 1 && n[0] == p) return true;
    if (mpn::ModSmall(n, p) == 0) return false;
  }
  if (n.size() == 1 && n[0] < 2) return false;
  // Miller-Rabin with random bases 1 < b < n.
  mpn::Limbs one{1};
  mpn::Limbs nm1 = mpn::Sub(n, one);
  // Writes n - 1 as d * 2^s with d odd: for n = 2017, n - 1 = 2016 = 63 * 2^5.
  size_t s = 0;
  while (!mpn::Bit(nm1, s)) ++s;
  mpn::Limbs d = mpn::ShiftRight(nm1, s);
  mpn::Limbs nm3 = mpn::Sub(n, mpn::Limbs{3});
  const size_t bytes = mpn::ToBytes(n).size();
  for (int it = 0; it < iterations; ++it) {
    // Eight bytes beyond the length of n make the remainder below nearly uniform.
    std::vector<uint8_t> rnd(bytes + 8);
    platform::RandomBytes(rnd.data(), rnd.size());
    // b in [2, n - 2]
    mpn::Limbs b = mpn::Add(mpn::Mod(mpn::FromBytes(rnd.data(), rnd.size()), nm3), mpn::Limbs{2});
    mpn::Limbs x = mpn::PowMod(b, d, n);
    if (mpn::Compare(x, one) == 0 || mpn::Compare(x, nm1) == 0) continue;
    bool witness = true;
    // Squares up to s - 1 times. Reaching n - 1 clears the witness; reaching 1 first proves n
    // composite. Either one ends the loop.
    for (size_t r = 1; r < s; ++r) {
      x = mpn::Mod(mpn::Mul(x, x), n);
      if (mpn::Compare(x, nm1) == 0) {
        witness = false;
        break;
      }
      if (mpn::Compare(x, one) == 0) break;
    }
    // One witness is enough to reject; passing every round only makes n probably prime.
    if (witness) return false;
  }
  return true;
}

}  // namespace detail

// A non-positive ALen still allocates 64 zero bytes; the number starts with no digits and a
// positive sign.
TLbBigInt::TLbBigInt(int ALen) : pBuf(static_cast<size_t>(ALen <= 0 ? 64 : ALen), 0) {}

void TLbBigInt::SetBytes(const uint8_t* p, uint32_t n) {
  // p may point into pBuf, which growing would move: take the bytes first.
  std::vector<uint8_t> bytes(p, p + n);
  if (pBuf.size() < bytes.size()) pBuf.resize(bytes.size(), 0);
  std::copy(bytes.begin(), bytes.end(), pBuf.begin());
  // Bytes past dwUsed are kept zero.
  std::fill(pBuf.begin() + n, pBuf.end(), 0);
  dwUsed = n;
}

void TLbBigInt::SetMagnitude(const mpn::Limbs& m, bool positive) {
  std::vector<uint8_t> b = mpn::ToBytes(m);
  if (b.empty()) b.push_back(0);  // zero keeps one digit
  SetBytes(b.data(), static_cast<uint32_t>(b.size()));
  // An empty magnitude is stored as positive, whatever sign was asked for.
  bSign = positive || m.empty();
}

std::string TLbBigInt::IntStr() const { return BytesToHex(pBuf.data(), static_cast<int32_t>(dwUsed)); }

// Signed addition from magnitudes. Equal signs add. Differing signs subtract the smaller magnitude
// from the larger and take the larger one's sign. Subtracting 7 from 5: sb flips to negative, 5 <
// 7, so the result is 7 - 5 = 2, stored as negative.
void TLbBigInt::AddSigned(const TLbBigInt& I2, bool negate) {
  mpn::Limbs a = Magnitude(), b = I2.Magnitude();
  bool sa = bSign, sb = negate ? !I2.bSign : I2.bSign;
  if (b.empty()) sb = true;
  if (a.empty()) sa = true;
  if (sa == sb) return SetMagnitude(mpn::Add(a, b), sa);
  if (mpn::Compare(a, b) >= 0) return SetMagnitude(mpn::Sub(a, b), sa);
  SetMagnitude(mpn::Sub(b, a), sb);
}

void TLbBigInt::Add(const TLbBigInt& I2) { AddSigned(I2, false); }
void TLbBigInt::Subtract(const TLbBigInt& I2) { AddSigned(I2, true); }

void TLbBigInt::Multiply(const TLbBigInt& I2) { SetMagnitude(mpn::Mul(Magnitude(), I2.Magnitude()), bSign == I2.bSign); }

// Divides the magnitudes and takes the sign from whether the two signs agree, so -7 / 2 gives -3.
void TLbBigInt::Divide(const TLbBigInt& I2) {
  mpn::Limbs b = I2.Magnitude();
  if (b.empty()) throw ELbBigInt("Division by zero");
  mpn::Limbs q;
  mpn::DivMod(Magnitude(), b, &q, nullptr);
  SetMagnitude(q, bSign == I2.bSign);
}

void TLbBigInt::Modulus(const TLbBigInt& I2) {
  mpn::Limbs b = I2.Magnitude();
  if (b.empty()) throw ELbBigInt("Division by zero");
  // -7 mod 2 gives magnitude 1 with the dividend's minus sign, that is -1.
  SetMagnitude(mpn::Mod(Magnitude(), b), bSign);
}

namespace {
// A one-digit positive number for the byte helpers, which then run the full signed operations.
TLbBigInt FromByte(uint8_t b) {
  TLbBigInt t(1);
  t.CopyByte(b);
  return t;
}
}  // namespace

void TLbBigInt::AddByte(uint8_t b) { Add(FromByte(b)); }
void TLbBigInt::SubtractByte(uint8_t b) { Subtract(FromByte(b)); }
void TLbBigInt::MultiplyByte(uint8_t b) { Multiply(FromByte(b)); }
void TLbBigInt::DivideByte(uint8_t b) {
  if (b == 0) throw ELbBigInt("Factor is zero");
  Divide(FromByte(b));
}
void TLbBigInt::ModByte(uint8_t b) {
  if (b == 0) throw ELbBigInt("Factor is zero");
  Modulus(FromByte(b));
}

int TLbBigInt::Abs(const TLbBigInt& I2) const { return mpn::Compare(Magnitude(), I2.Magnitude()); }

int TLbBigInt::Compare(const TLbBigInt& I2) const {
  bool za = IsZero(), zb = I2.IsZero();
  // A zero operand counts as positive whatever its flag, so +0 and -0 compare equal; for two
  // negatives the magnitude order is reversed.
  bool sa = za || bSign, sb = zb || I2.bSign;
  if (sa != sb) return sa ? 1 : -1;
  int m = Abs(I2);
  return sa ? m : -m;
}

bool TLbBigInt::IsZero() const {
  return std::all_of(pBuf.begin(), pBuf.begin() + dwUsed, [](uint8_t b) { return b == 0; });
}

bool TLbBigInt::IsOne() const {
  if (dwUsed == 0 || pBuf[0] != 1 || !bSign) return false;
  return std::all_of(pBuf.begin() + 1, pBuf.begin() + dwUsed, [](uint8_t b) { return b == 0; });
}

bool TLbBigInt::IsOdd() const { return dwUsed > 0 && (pBuf[0] & 1) != 0; }

bool TLbBigInt::IsComposite(uint8_t Iterations) const { return !detail::IsProbablePrime(Magnitude(), Iterations); }

void TLbBigInt::Copy(const TLbBigInt& I2) {
  if (&I2 == this) return;
  SetBytes(I2.pBuf.data(), I2.dwUsed);
  bSign = I2.bSign;
}

// Keeps only the lowest min(Len, I2.Size()) digits, the value modulo 256^Len. Copying them out
// first covers I2 being this object.
void TLbBigInt::CopyLen(const TLbBigInt& I2, uint32_t Len) {
  std::vector<uint8_t> b(I2.pBuf.begin(), I2.pBuf.begin() + std::min(Len, I2.dwUsed));
  SetBytes(b.data(), static_cast<uint32_t>(b.size()));
  bSign = I2.bSign;
}

void TLbBigInt::CopyByte(uint8_t b) { CopyBuffer(&b, 1); }
// Always stores two digits, low byte first, even when the high one is zero; Trim removes that
// zero.
void TLbBigInt::CopyWord(uint16_t w) {
  uint8_t b[2] = {static_cast<uint8_t>(w), static_cast<uint8_t>(w >> 8)};
  CopyBuffer(b, 2);
}
void TLbBigInt::CopyDWord(uint32_t d) {
  uint8_t b[4] = {static_cast<uint8_t>(d), static_cast<uint8_t>(d >> 8), static_cast<uint8_t>(d >> 16),
                  static_cast<uint8_t>(d >> 24)};
  CopyBuffer(b, 4);
}

void TLbBigInt::CopyBuffer(const void* Buf, uint32_t BufLen) {
  SetBytes(static_cast<const uint8_t*>(Buf), BufLen);
  bSign = true;
}

// The new bytes become the most significant digits; Size grows by BufLen and the sign is kept.
void TLbBigInt::AppendBuffer(const void* Buf, uint32_t BufLen) {
  if (pBuf.size() < size_t{dwUsed} + BufLen) pBuf.resize(size_t{dwUsed} + BufLen, 0);
  if (BufLen > 0) std::memcpy(pBuf.data() + dwUsed, Buf, BufLen);
  dwUsed += BufLen;
}
void TLbBigInt::Append(const TLbBigInt& I2) {
  // I2's digits are copied first because I2 may be this object, and AppendBuffer may resize pBuf.
  std::vector<uint8_t> b(I2.pBuf.begin(), I2.pBuf.begin() + I2.dwUsed);
  AppendBuffer(b.data(), static_cast<uint32_t>(b.size()));
}
void TLbBigInt::AppendByte(uint8_t b) { AppendBuffer(&b, 1); }
void TLbBigInt::AppendWord(uint16_t w) {
  uint8_t b[2] = {static_cast<uint8_t>(w), static_cast<uint8_t>(w >> 8)};
  AppendBuffer(b, 2);
}
void TLbBigInt::AppendDWord(uint32_t d) {
  uint8_t b[4] = {static_cast<uint8_t>(d), static_cast<uint8_t>(d >> 8), static_cast<uint8_t>(d >> 16),
                  static_cast<uint8_t>(d >> 24)};
  AppendBuffer(b, 4);
}

// The new bytes become the lowest digits, which multiplies the old value by 256^BufLen before
// adding them: 0x12 with 0x34 prepended becomes 0x1234.
void TLbBigInt::PrependBuffer(const void* Buf, uint32_t BufLen) {
  std::vector<uint8_t> b(static_cast<const uint8_t*>(Buf), static_cast<const uint8_t*>(Buf) + BufLen);
  b.insert(b.end(), pBuf.begin(), pBuf.begin() + dwUsed);
  SetBytes(b.data(), static_cast<uint32_t>(b.size()));
}
void TLbBigInt::Prepend(const TLbBigInt& I2) {
  std::vector<uint8_t> b(I2.pBuf.begin(), I2.pBuf.begin() + I2.dwUsed);
  PrependBuffer(b.data(), static_cast<uint32_t>(b.size()));
}
void TLbBigInt::PrependByte(uint8_t b) { PrependBuffer(&b, 1); }
void TLbBigInt::PrependWord(uint16_t w) {
  uint8_t b[2] = {static_cast<uint8_t>(w), static_cast<uint8_t>(w >> 8)};
  PrependBuffer(b, 2);
}
void TLbBigInt::PrependDWord(uint32_t d) {
  uint8_t b[4] = {static_cast<uint8_t>(d), static_cast<uint8_t>(d >> 8), static_cast<uint8_t>(d >> 16),
                  static_cast<uint8_t>(d >> 24)};
  PrependBuffer(b, 4);
}

uint32_t TLbBigInt::ToBuffer(void* Buf, uint32_t BufLen) const {
  uint32_t n = std::min(dwUsed, BufLen);
  if (n > 0) std::memcpy(Buf, pBuf.data(), n);
  return n;
}

uint8_t TLbBigInt::GetByteValue(uint32_t place) const {
  return place >= 1 && place <= dwUsed ? pBuf[place - 1] : 0;
}

bool TLbBigInt::GetBit(uint32_t bit) const {
  return bit / 8 < dwUsed && ((pBuf[bit / 8] >> (bit % 8)) & 1) != 0;
}

void TLbBigInt::Shr_(uint32_t bits) { SetMagnitude(mpn::ShiftRight(Magnitude(), bits), bSign); }
void TLbBigInt::Shl_(uint32_t bits) { SetMagnitude(mpn::ShiftLeft(Magnitude(), bits), bSign); }

// Works digit by digit over the longer operand, reading missing digits as 0. The sign is kept, and
// high zero digits are not trimmed.
void TLbBigInt::XOR_(const TLbBigInt& I2) {
  uint32_t n = std::max(dwUsed, I2.dwUsed);
  std::vector<uint8_t> b(n, 0);
  for (uint32_t i = 0; i < n; ++i) b[i] = GetByteValue(i + 1) ^ I2.GetByteValue(i + 1);
  SetBytes(b.data(), n);
}

void TLbBigInt::OR_(const TLbBigInt& I2) {
  uint32_t n = std::max(dwUsed, I2.dwUsed);
  std::vector<uint8_t> b(n, 0);
  for (uint32_t i = 0; i < n; ++i) b[i] = GetByteValue(i + 1) | I2.GetByteValue(i + 1);
  SetBytes(b.data(), n);
}

void TLbBigInt::ReverseBytes() { std::reverse(pBuf.begin(), pBuf.begin() + dwUsed); }

// Reversing the byte order and then the bits inside each byte reverses the whole string of Size *
// 8 bits.
void TLbBigInt::ReverseBits() {
  ReverseBytes();
  for (uint32_t i = 0; i < dwUsed; ++i) {
    uint8_t b = pBuf[i], r = 0;
    for (int k = 0; k < 8; ++k) r = static_cast<uint8_t>(r | (((b >> k) & 1) << (7 - k)));
    pBuf[i] = r;
  }
}

bool TLbBigInt::ModInv(const TLbBigInt& Modulus) {
  mpn::Limbs m = Modulus.Magnitude();
  if (m.empty()) throw ELbBigInt("Division by zero");
  mpn::Limbs a = Magnitude();
  // A negative value is replaced by its positive residue: -3 modulo 7 becomes 7 - 3 = 4.
  if (!bSign && !a.empty()) a = mpn::Sub(m, mpn::Mod(a, m));
  mpn::Limbs inv;
  // When no inverse exists, the value is left unchanged.
  if (!mpn::ModInverse(a, m, inv)) return false;
  SetMagnitude(inv, true);
  return true;
}

void TLbBigInt::PowerAndMod(const TLbBigInt& Exponent, const TLbBigInt& Modulus) {
  mpn::Limbs m = Modulus.Magnitude();
  if (m.empty()) throw ELbBigInt("Division by zero");
  mpn::Limbs base = Magnitude();
  if (!bSign && !base.empty()) base = mpn::Sub(m, mpn::Mod(base, m));
  // A negative base gets the same residue mapping as in ModInv; the result is stored as positive.
  SetMagnitude(mpn::PowMod(base, Exponent.Magnitude(), m), true);
}

// The result is positive with exactly Count digits; Count 0 gives an empty number.
void TLbBigInt::RandomBytes(uint32_t Count) {
  std::vector<uint8_t> b(Count);
  if (Count > 0) platform::RandomBytes(b.data(), Count);
  SetBytes(b.data(), Count);
  bSign = true;
}

void TLbBigInt::RandomPrime(uint8_t Iterations, uint32_t Bytes) {
  if (Bytes == 0) throw ELbBigInt("No Number");
  for (;;) {
    RandomBytes(Bytes);
    // Setting the lowest bit makes the candidate odd; setting the top bit of the top byte fixes
    // its length at Bytes * 8 bits.
    pBuf[0] |= 1;
    pBuf[Bytes - 1] |= 0x80;
    mpn::Limbs c = Magnitude();
    const size_t bits = 8 * size_t{Bytes};
    // Walks upward through odd numbers in steps of 2 from the draw. Once the candidate needs more
    // than Bytes * 8 bits, the loop ends and a fresh draw starts.
    while (mpn::BitLength(c) <= bits) {
      if (detail::IsProbablePrime(c, Iterations)) {
        SetMagnitude(c, true);
        return;
      }
      c = mpn::Add(c, mpn::Limbs{2});
    }
    // The candidate outgrew its size: draw again.
  }
}

void TLbBigInt::RandomSimplePrime() {
  const auto& primes = detail::SmallPrimes();
  for (;;) {
    uint8_t r[2];
    platform::RandomBytes(r, 2);
    // Twelve random bits give 0..4095. Only 4..2063 is accepted, a rejection draw that keeps the
    // pick uniform over primes[4] (11) through primes[2063].
    uint32_t index = (uint32_t{r[0]} | (uint32_t{r[1]} << 8)) & 0x0FFF;
    if (index >= 4 && index <= 2063) {
      CopyWord(primes[index]);
      Trim();
      return;
    }
  }
}

// Drops high zero digits but keeps at least one, so zero ends with Size 1 unless it had no digits.
void TLbBigInt::Trim() {
  while (dwUsed > 1 && pBuf[dwUsed - 1] == 0) --dwUsed;
}

void TLbBigInt::Clear() {
  std::fill(pBuf.begin(), pBuf.end(), 0);
  dwUsed = 0;
  bSign = true;
}

}  // namespace pvpad::crypto
