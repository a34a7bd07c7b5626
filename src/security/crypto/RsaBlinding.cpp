#include "security/crypto/RsaBlinding.h"

#include <algorithm>
#include <vector>

#include "platform/Random.h"
#include "security/crypto/Rsa.h"

namespace pvpad::crypto {
namespace {

// Cleared before the memory goes back: the pair and d are secrets.
void WipeLimbs(mpn::Limbs& v) {
  std::fill(v.begin(), v.end(), 0);
  v.clear();
}

mpn::Limbs MulMod(const mpn::Limbs& a, const mpn::Limbs& b, const mpn::Limbs& n) {
  return mpn::Mod(mpn::Mul(a, b), n);
}

}  // namespace

mpn::Limbs RandomUnit(const mpn::Limbs& n, mpn::Limbs& inverse) {
  // One bit less than n: every draw lies below n, and only 0, 1 and the
  // multiples of a prime factor (a chance of about 2^-(bits/2)) are drawn again.
  if (mpn::BitLength(n) < 3) throw ELbRSA("RSA blinding failure");
  const size_t bits = mpn::BitLength(n) - 1;
  std::vector<uint8_t> buf((bits + 7) / 8);
  for (int tries = 0; tries < 64; ++tries) {
    platform::RandomBytes(buf.data(), buf.size());
    if (bits % 8 != 0) buf.back() &= uint8_t((1u << (bits % 8)) - 1);
    mpn::Limbs r = mpn::FromBytes(buf.data(), buf.size());
    std::fill(buf.begin(), buf.end(), 0);
    if (mpn::Compare(r, mpn::Limbs{1}) <= 0) continue;
    if (mpn::ModInverse(r, n, inverse)) return r;
  }
  throw ELbRSA("RSA blinding failure");
}

TRsaBlinding::TRsaBlinding(const mpn::Limbs& n, const mpn::Limbs& e, const mpn::Limbs& d) : FN(n), FE(e), FD(d) {
  Renew();
}

TRsaBlinding::~TRsaBlinding() {
  WipeLimbs(FD);
  WipeLimbs(FA);
  WipeLimbs(FAi);
}

bool TRsaBlinding::Fits(const mpn::Limbs& n, const mpn::Limbs& e, const mpn::Limbs& d) const {
  return FN == n && FE == e && FD == d;
}

void TRsaBlinding::Renew() {
  mpn::Limbs ri;
  mpn::Limbs r = RandomUnit(FN, ri);
  if (!FE.empty()) {
    FA = mpn::PowMod(r, FE, FN);
    FAi = std::move(ri);
  } else {
    FA = std::move(r);
    FAi = mpn::PowMod(ri, FD, FN);
    WipeLimbs(ri);
  }
  WipeLimbs(r);
  FUses = 0;
}

mpn::Limbs TRsaBlinding::Blind(const mpn::Limbs& c) const { return MulMod(mpn::Mod(c, FN), FA, FN); }

mpn::Limbs TRsaBlinding::Unblind(const mpn::Limbs& m) {
  mpn::Limbs out = MulMod(m, FAi, FN);
  if (++FUses >= kUsesPerPair) {
    Renew();
  } else {
    FA = MulMod(FA, FA, FN);
    FAi = MulMod(FAi, FAi, FN);
  }
  return out;
}

mpn::Limbs TRsaBlinding::PrivateOp(const mpn::Limbs& c) { return Unblind(mpn::PowMod(Blind(c), FD, FN)); }

}  // namespace pvpad::crypto
