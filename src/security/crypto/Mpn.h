#pragma once
// Natural numbers as little-endian 64-bit limbs: the arithmetic behind TLbBigInt.
// A Limbs value carries no high zero limbs (zero is the empty vector).
#include <cstddef>
#include <cstdint>
#include <vector>

namespace pvpad::crypto::mpn {

using Limbs = std::vector<uint64_t>;

void Normalize(Limbs& a);
int Compare(const Limbs& a, const Limbs& b);
Limbs Add(const Limbs& a, const Limbs& b);
Limbs Sub(const Limbs& a, const Limbs& b);  // requires a >= b
Limbs Mul(const Limbs& a, const Limbs& b);
// q = a / b, r = a % b; b must not be zero.
void DivMod(const Limbs& a, const Limbs& b, Limbs* q, Limbs* r);
Limbs Mod(const Limbs& a, const Limbs& b);
uint64_t ModSmall(const Limbs& a, uint64_t m);
Limbs ShiftLeft(const Limbs& a, size_t bits);
Limbs ShiftRight(const Limbs& a, size_t bits);
size_t BitLength(const Limbs& a);
bool Bit(const Limbs& a, size_t i);

// base^exp mod m; Montgomery multiplication with a sliding window when m is odd.
Limbs PowMod(const Limbs& base, const Limbs& exp, const Limbs& m);
// Inverse of a modulo m; false when gcd(a, m) != 1.
bool ModInverse(const Limbs& a, const Limbs& m, Limbs& out);

Limbs FromBytes(const uint8_t* p, size_t n);  // first byte least significant
std::vector<uint8_t> ToBytes(const Limbs& a);  // significant bytes only

}  // namespace pvpad::crypto::mpn
