#pragma once
// Blinding of the RSA private-key operation: the exponentiation with d works
// on c * A mod n for a random A, never on the ciphertext itself, so its time
// and its memory traffic tell nothing about c. The result is multiplied by Ai
// afterwards, where A^d * Ai = 1 (mod n).
//
//   with e:    r random, A = r^e, Ai = r^-1            (c * r^e)^d * r^-1 = c^d
//   without e: r random, A = r,   Ai = (r^-1)^d        (c * r)^d * r^-d   = c^d
//
// After each use the pair is squared (A^2, Ai^2 still belong together) and
// drawn afresh every kUsesPerPair uses.
#include <cstdint>

#include "security/crypto/Mpn.h"

namespace pvpad::crypto {

class TRsaBlinding {
 public:
  static constexpr uint32_t kUsesPerPair = 32;

  // `e` empty: the pair is made from d alone (one private exponentiation more
  // per fresh pair). Draws from the platform's random source.
  TRsaBlinding(const mpn::Limbs& n, const mpn::Limbs& e, const mpn::Limbs& d);
  ~TRsaBlinding();
  TRsaBlinding(const TRsaBlinding&) = delete;
  TRsaBlinding& operator=(const TRsaBlinding&) = delete;

  // Made for this key.
  bool Fits(const mpn::Limbs& n, const mpn::Limbs& e, const mpn::Limbs& d) const;
  bool UsesPublicExponent() const { return !FE.empty(); }

  // c * A mod n.
  mpn::Limbs Blind(const mpn::Limbs& c) const;
  // m * Ai mod n; then the pair moves on to its next use.
  mpn::Limbs Unblind(const mpn::Limbs& m);

  // c^d mod n through Blind and Unblind.
  mpn::Limbs PrivateOp(const mpn::Limbs& c);

 private:
  void Renew();

  mpn::Limbs FN, FE, FD;
  mpn::Limbs FA, FAi;
  uint32_t FUses = 0;
};

// A number 1 < r < 2^(bits of n - 1) with an inverse modulo n, from the platform's random
// source; throws ELbRSA("RSA blinding failure") when none comes in 64 draws.
mpn::Limbs RandomUnit(const mpn::Limbs& n, mpn::Limbs& inverse);

}  // namespace pvpad::crypto
