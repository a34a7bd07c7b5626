#pragma once
// Signed multi-precision integer whose digits are bytes, least significant first,
// as the RSA component exchanges them. Arithmetic runs on 64-bit limbs (Mpn.h).
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "security/crypto/Mpn.h"

namespace pvpad::crypto {

class ELbBigInt : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class TLbBigInt {
 public:
  explicit TLbBigInt(int ALen = 0);

  uint32_t Size() const { return dwUsed; }
  const uint8_t* IntBuf() const { return pBuf.data(); }
  std::string IntStr() const;  // upper-case hex of the digit bytes, least significant first
  bool Sign() const { return bSign; }
  void SetSign(bool positive) { bSign = positive; }

  void Add(const TLbBigInt& I2);
  void Subtract(const TLbBigInt& I2);
  void Multiply(const TLbBigInt& I2);
  void Divide(const TLbBigInt& I2);   // quotient, truncated towards zero
  void Modulus(const TLbBigInt& I2);  // remainder, sign of the dividend
  void AddByte(uint8_t b);
  void SubtractByte(uint8_t b);
  void MultiplyByte(uint8_t b);
  void DivideByte(uint8_t b);
  void ModByte(uint8_t b);
  int Compare(const TLbBigInt& I2) const;  // values
  int Abs(const TLbBigInt& I2) const;      // magnitudes
  bool IsZero() const;
  bool IsOne() const;
  bool IsOdd() const;
  bool IsEven() const { return !IsOdd(); }
  bool IsComposite(uint8_t Iterations) const;

  void Copy(const TLbBigInt& I2);
  void CopyLen(const TLbBigInt& I2, uint32_t Len);
  void CopyByte(uint8_t b);
  void CopyWord(uint16_t w);
  void CopyDWord(uint32_t d);
  void CopyBuffer(const void* Buf, uint32_t BufLen);
  // Digits added at the most significant end.
  void Append(const TLbBigInt& I2);
  void AppendByte(uint8_t b);
  void AppendWord(uint16_t w);
  void AppendDWord(uint32_t d);
  void AppendBuffer(const void* Buf, uint32_t BufLen);
  // Digits inserted at the least significant end, the old ones moving up.
  void Prepend(const TLbBigInt& I2);
  void PrependByte(uint8_t b);
  void PrependWord(uint16_t w);
  void PrependDWord(uint32_t d);
  void PrependBuffer(const void* Buf, uint32_t BufLen);
  uint32_t ToBuffer(void* Buf, uint32_t BufLen) const;
  uint8_t GetByteValue(uint32_t place) const;  // 1-based, 0 beyond Size
  bool GetBit(uint32_t bit) const;             // 0-based
  void Shr_(uint32_t bits);
  void Shl_(uint32_t bits);
  void XOR_(const TLbBigInt& I2);
  void OR_(const TLbBigInt& I2);
  void ReverseBits();
  void ReverseBytes();
  bool ModInv(const TLbBigInt& Modulus);
  void PowerAndMod(const TLbBigInt& Exponent, const TLbBigInt& Modulus);
  void RandomBytes(uint32_t Count);
  // A random prime of Bytes bytes with its top and bottom bits set.
  void RandomPrime(uint8_t Iterations, uint32_t Bytes);
  // A random prime from the table of the first primes, 11 to 17989.
  void RandomSimplePrime();
  void Trim();
  void Clear();

  mpn::Limbs Magnitude() const { return mpn::FromBytes(pBuf.data(), dwUsed); }
  void SetMagnitude(const mpn::Limbs& m, bool positive);

 private:
  void SetBytes(const uint8_t* p, uint32_t n);
  void AddSigned(const TLbBigInt& I2, bool negate);

  bool bSign = true;
  uint32_t dwUsed = 0;
  std::vector<uint8_t> pBuf;  // dwLen bytes allocated
};

namespace detail {
// The first primes, 2 and up, as the trial division and the public exponent use them.
const std::vector<uint16_t>& SmallPrimes();
bool IsProbablePrime(const mpn::Limbs& n, int iterations);
}  // namespace detail

}  // namespace pvpad::crypto
