// Blinding of the RSA private-key operation, with OpenSSL's BIGNUM arithmetic
// as the oracle and a random source the test controls.
#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/rsa.h>

#include <gtest/gtest.h>

#include <deque>
#include <memory>
#include <random>
#include <vector>

#include "OracleSupport.h"
#include "platform/Random.h"
#include "security/crypto/Rsa.h"
#include "security/crypto/RsaBlinding.h"

namespace pvpad::crypto {
namespace {

using Bytes = std::vector<uint8_t>;
using mpn::Limbs;

// Hands out the queued draws first (each cut or zero-padded to the size asked),
// then seeded bytes; counts every draw.
class ScriptedRandom final : public platform::RandomSource {
 public:
  ScriptedRandom() { platform::InstallRandomSource(this); }
  ~ScriptedRandom() override { platform::InstallRandomSource(nullptr); }
  void Fill(uint8_t* out, size_t size) override {
    ++draws;
    if (!queue.empty()) {
      Bytes b = queue.front();
      queue.pop_front();
      b.resize(size, 0);
      std::copy(b.begin(), b.end(), out);
      return;
    }
    for (size_t i = 0; i < size; ++i) out[i] = static_cast<uint8_t>(gen());
  }
  std::deque<Bytes> queue;
  int draws = 0;
  std::mt19937 gen{42};
};

class ZeroRandom final : public platform::RandomSource {
 public:
  ZeroRandom() { platform::InstallRandomSource(this); }
  ~ZeroRandom() override { platform::InstallRandomSource(nullptr); }
  void Fill(uint8_t* out, size_t size) override {
    ++draws;
    std::fill(out, out + size, 0);
  }
  int draws = 0;
};

struct BnDeleter {
  void operator()(BIGNUM* b) const { BN_free(b); }
};
using Bn = std::unique_ptr<BIGNUM, BnDeleter>;
struct CtxDeleter {
  void operator()(BN_CTX* c) const { BN_CTX_free(c); }
};

Bn ToBn(const Limbs& v) {
  Bytes le = mpn::ToBytes(v);
  return Bn(BN_lebin2bn(le.data(), static_cast<int>(le.size()), nullptr));
}
Limbs FromBn(const BIGNUM* b) {
  Bytes le(static_cast<size_t>(BN_num_bytes(b)));
  BN_bn2lebinpad(b, le.data(), static_cast<int>(le.size()));
  return mpn::FromBytes(le.data(), le.size());
}

// One OpenSSL key with its parts as our numbers.
struct Key {
  EVP_PKEY* pkey = nullptr;
  Limbs n, e, d, p;
  Key() {
    pkey = EVP_RSA_gen(1024);
    auto get = [&](const char* name) {
      BIGNUM* b = nullptr;
      EVP_PKEY_get_bn_param(pkey, name, &b);
      Limbs v = FromBn(b);
      BN_free(b);
      return v;
    };
    n = get(OSSL_PKEY_PARAM_RSA_N);
    e = get(OSSL_PKEY_PARAM_RSA_E);
    d = get(OSSL_PKEY_PARAM_RSA_D);
    p = get(OSSL_PKEY_PARAM_RSA_FACTOR1);
  }
  ~Key() { EVP_PKEY_free(pkey); }
  Key(const Key&) = delete;
  Key& operator=(const Key&) = delete;

  // a * b^x mod n, or a * (b^-1)^x when `inverse`.
  Limbs MulPow(const Limbs& a, const Limbs& b, const Limbs& x, bool inverse = false) const {
    std::unique_ptr<BN_CTX, CtxDeleter> ctx(BN_CTX_new());
    Bn bn = ToBn(n), base = ToBn(b), r(BN_new());
    if (inverse) BN_mod_inverse(base.get(), base.get(), bn.get(), ctx.get());
    BN_mod_exp(r.get(), base.get(), ToBn(x).get(), bn.get(), ctx.get());
    BN_mod_mul(r.get(), r.get(), ToBn(a).get(), bn.get(), ctx.get());
    return FromBn(r.get());
  }
  // PKCS#1 v1.5 encryption by OpenSSL, bytes reversed into our order.
  Bytes OsslEncrypt(const Bytes& msgLe) const {
    Bytes be(msgLe.rbegin(), msgLe.rend()), out(128);
    EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new(pkey, nullptr);
    EVP_PKEY_encrypt_init(ctx);
    EVP_PKEY_CTX_set_rsa_padding(ctx, RSA_PKCS1_PADDING);
    size_t len = out.size();
    EVP_PKEY_encrypt(ctx, out.data(), &len, be.data(), be.size());
    EVP_PKEY_CTX_free(ctx);
    return Bytes(out.rbegin(), out.rend());
  }
};

const Key& TheKey() {
  static const Key k;
  return k;
}

Limbs FromLe(const Bytes& b) { return mpn::FromBytes(b.data(), b.size()); }
Bytes Le(const Limbs& v, size_t size) {
  Bytes b = mpn::ToBytes(v);
  b.resize(size, 0);
  return b;
}
Limbs Two() { return Limbs{2}; }

TEST(RsaBlinding, PairFromThePublicExponent) {
  const Key& k = TheKey();
  ScriptedRandom random;
  const Bytes r = pvpad::test::SeededBytes(100, 1);  // below n
  random.queue = {r};
  TRsaBlinding blinding(k.n, k.e, k.d);
  EXPECT_EQ(random.draws, 1);
  const Limbs c = FromLe(pvpad::test::SeededBytes(127, 2));
  const Limbs x = FromLe(pvpad::test::SeededBytes(127, 3));
  // c * r^e, then x * r^-1.
  EXPECT_EQ(blinding.Blind(c), k.MulPow(c, FromLe(r), k.e));
  EXPECT_EQ(blinding.Unblind(x), k.MulPow(x, FromLe(r), Limbs{1}, true));
  // The next use: the pair squared, (r^2)^e and r^-2.
  const Limbs r2 = k.MulPow(FromLe(r), FromLe(r), Limbs{1});
  EXPECT_EQ(blinding.Blind(c), k.MulPow(c, r2, k.e));
  EXPECT_EQ(blinding.Unblind(x), k.MulPow(x, r2, Limbs{1}, true));
  EXPECT_EQ(random.draws, 1);
}

TEST(RsaBlinding, PairFromThePrivateExponentAlone) {
  const Key& k = TheKey();
  ScriptedRandom random;
  const Bytes r = pvpad::test::SeededBytes(100, 4);
  random.queue = {r};
  TRsaBlinding blinding(k.n, Limbs{}, k.d);
  EXPECT_FALSE(blinding.UsesPublicExponent());
  const Limbs c = FromLe(pvpad::test::SeededBytes(127, 5));
  // c * r, then x * (r^-1)^d.
  EXPECT_EQ(blinding.Blind(c), k.MulPow(c, FromLe(r), Limbs{1}));
  EXPECT_EQ(blinding.Unblind(c), k.MulPow(c, FromLe(r), k.d, true));
}

// Over the renewal of the pair: every result is c^d, and a fresh pair is drawn
// once per kUsesPerPair uses.
TEST(RsaBlinding, PrivateOpMatchesOpenSslAcrossRenewals) {
  const Key& k = TheKey();
  for (bool withE : {true, false}) {
    ScriptedRandom random;
    TRsaBlinding blinding(k.n, withE ? k.e : Limbs{}, k.d);
    const int uses = int(TRsaBlinding::kUsesPerPair) + 8;
    for (int i = 0; i < uses; ++i) {
      const Limbs c = FromLe(pvpad::test::SeededBytes(127, 100 + uint32_t(i)));
      ASSERT_EQ(blinding.PrivateOp(c), k.MulPow(Limbs{1}, c, k.d)) << withE << " use " << i;
    }
    EXPECT_EQ(random.draws, 2) << withE;
  }
}

// Draws that are no unit of n are drawn again: 0, 1 and a prime factor of n
// (no inverse).
TEST(RsaBlinding, NonUnitsAreDrawnAgain) {
  const Key& k = TheKey();
  ScriptedRandom random;
  const Bytes r = pvpad::test::SeededBytes(100, 6);
  random.queue = {Bytes(128, 0), Bytes{1}, Le(k.p, 128), r};
  TRsaBlinding blinding(k.n, k.e, k.d);
  EXPECT_EQ(random.draws, 4);
  const Limbs c = FromLe(pvpad::test::SeededBytes(127, 7));
  EXPECT_EQ(blinding.Blind(c), k.MulPow(c, FromLe(r), k.e));
  EXPECT_EQ(blinding.PrivateOp(c), k.MulPow(Limbs{1}, c, k.d));
}

TEST(RsaBlinding, ARandomSourceWithoutUnitsFailsClearly) {
  const Key& k = TheKey();
  ZeroRandom zeros;
  try {
    TRsaBlinding blinding(k.n, k.e, k.d);
    ADD_FAILURE() << "no error";
  } catch (const ELbRSA& e) {
    EXPECT_STREQ(e.what(), "RSA blinding failure");
  }
  EXPECT_EQ(zeros.draws, 64);
}

// The cipher blinds every private-key block, with whatever key parts it holds:
// the matching public key, the private key alone, or a public key whose
// exponent does not belong to d (checked and then not used).
TEST(RsaBlinding, DecryptBlindsWithEveryKeyForm) {
  const Key& k = TheKey();
  enum Form { kWithPublic, kPrivateOnly, kWrongPublic };
  for (Form form : {kWithPublic, kPrivateOnly, kWrongPublic}) {
    SCOPED_TRACE(form);
    ScriptedRandom random;
    TLbRSA rsa;
    rsa.SetKeySize(TLbAsymKeySize::aks1024);
    auto load = [](TLbRSAKey& key, const Limbs& n, const Limbs& x) {
      Bytes nb = mpn::ToBytes(n), xb = mpn::ToBytes(x);
      key.FModulus.CopyBuffer(nb.data(), uint32_t(nb.size()));
      key.FExponent.CopyBuffer(xb.data(), uint32_t(xb.size()));
    };
    load(rsa.FPrivateKey, k.n, k.d);
    if (form == kWithPublic) load(rsa.FPublicKey, k.n, k.e);
    if (form == kWrongPublic) load(rsa.FPublicKey, k.n, mpn::Add(k.e, Two()));
    Bytes cipher, plain;
    for (uint32_t i = 0; i < 40; ++i) {
      Bytes msg = pvpad::test::SeededBytes(1 + i, 200 + i);
      Bytes c = k.OsslEncrypt(msg);
      cipher.insert(cipher.end(), c.begin(), c.end());
      plain.insert(plain.end(), msg.begin(), msg.end());
    }
    Bytes out(cipher.size());
    out.resize(rsa.DecryptBuffer(cipher.data(), uint32_t(cipher.size()), out.data(), uint32_t(out.size())));
    EXPECT_EQ(out, plain);
    // One pair per 32 blocks; the wrong exponent costs one pair more.
    EXPECT_EQ(random.draws, form == kWrongPublic ? 3 : 2);
  }
}

}  // namespace
}  // namespace pvpad::crypto
