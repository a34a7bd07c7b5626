#include "security/crypto/Mpn.h"

#include <algorithm>
#include <cstring>

#include "platform/CpuFeatures.h"

namespace pvpad::crypto::mpn {
namespace {

using u128 = unsigned __int128;

// t[0..n) += a[0..n) * b; returns the limb carried out: the rows of the
// Montgomery products below, the hot loop of the modular powers.
using AddMulRowFn = uint64_t (*)(uint64_t* t, const uint64_t* a, size_t n, uint64_t b);

uint64_t AddMulRow(uint64_t* t, const uint64_t* a, size_t n, uint64_t b) {
  uint64_t c = 0;
  for (size_t j = 0; j < n; ++j) {
    u128 s = static_cast<u128>(a[j]) * b + t[j] + c;
    t[j] = static_cast<uint64_t>(s);
    c = static_cast<uint64_t>(s >> 64);
  }
  return c;
}

#if defined(__x86_64__)
// The same row with mulx and two carry chains: adcx adds the low halves into
// t, adox the high halves into the next limb, so neither waits for the other.
// Assembly, because g++ turns _addcarryx_u64 into one chain that saves its
// carry with setc after every add. Only lea, mov and jrcxz run between the
// adds: they leave both flags alone.
__attribute__((target("bmi2,adx"))) uint64_t AddMulRowMulxAdx(uint64_t* t, const uint64_t* a, size_t n,
                                                               uint64_t b) {
  uint64_t carry = 0, lo, hi;
  size_t blocks = n / 4;
  const size_t rest = n % 4;
  asm("xor %k[lo], %k[lo]\n\t"  // clears CF and OF
      "jrcxz 2f\n"
      "1:\n\t"
      "mulx (%[a]), %[lo], %[hi]\n\t"
      "adcx (%[t]), %[lo]\n\t"
      "adox %[c], %[lo]\n\t"
      "mov %[lo], (%[t])\n\t"
      "mulx 8(%[a]), %[lo], %[c]\n\t"
      "adcx 8(%[t]), %[lo]\n\t"
      "adox %[hi], %[lo]\n\t"
      "mov %[lo], 8(%[t])\n\t"
      "mulx 16(%[a]), %[lo], %[hi]\n\t"
      "adcx 16(%[t]), %[lo]\n\t"
      "adox %[c], %[lo]\n\t"
      "mov %[lo], 16(%[t])\n\t"
      "mulx 24(%[a]), %[lo], %[c]\n\t"
      "adcx 24(%[t]), %[lo]\n\t"
      "adox %[hi], %[lo]\n\t"
      "mov %[lo], 24(%[t])\n\t"
      "lea 32(%[a]), %[a]\n\t"
      "lea 32(%[t]), %[t]\n\t"
      "lea -1(%%rcx), %%rcx\n\t"
      "jrcxz 2f\n\t"
      "jmp 1b\n"
      "2:\n\t"
      "mov %[rest], %%rcx\n\t"
      "jrcxz 4f\n"
      "3:\n\t"
      "mulx (%[a]), %[lo], %[hi]\n\t"
      "adcx (%[t]), %[lo]\n\t"
      "adox %[c], %[lo]\n\t"
      "mov %[lo], (%[t])\n\t"
      "mov %[hi], %[c]\n\t"
      "lea 8(%[a]), %[a]\n\t"
      "lea 8(%[t]), %[t]\n\t"
      "lea -1(%%rcx), %%rcx\n\t"
      "jrcxz 4f\n\t"
      "jmp 3b\n"
      "4:\n\t"
      "mov $0, %k[lo]\n\t"  // both chains' last carries go into the carried limb
      "adcx %[lo], %[c]\n\t"
      "adox %[lo], %[c]\n\t"
      : [a] "+r"(a), [t] "+r"(t), [c] "+r"(carry), [lo] "=&r"(lo), [hi] "=&r"(hi), "+c"(blocks)
      : "d"(b), [rest] "r"(rest)
      : "cc", "memory");
  return carry;
}
#endif

// Montgomery context of an odd modulus of n limbs.
struct Mont {
  const uint64_t* N;
  size_t n;
  uint64_t n0inv;  // -N^-1 mod 2^64
  bool mulxAdx;    // rows with mulx and two carry chains
  std::vector<uint64_t> t;
  std::vector<uint64_t> p;

  Mont(const Limbs& m)
      : N(m.data()), n(m.size()), mulxAdx(platform::CpuHasMulxAdx()), t(m.size() + 2), p(2 * m.size()) {
    uint64_t inv = 1;  // Newton iteration for N[0]^-1 mod 2^64
    for (int i = 0; i < 6; ++i) inv *= 2 - N[0] * inv;
    n0inv = ~inv + 1;
  }

  // r = a * b / R mod N; r may alias a or b.
  void Mul(uint64_t* r, const uint64_t* a, const uint64_t* b) {
#if defined(__x86_64__)
    if (mulxAdx) return MulRows<AddMulRowMulxAdx>(r, a, b);
#endif
    MulInterleaved(r, a, b);
  }

  void Sqr(uint64_t* r, const uint64_t* a) {
#if defined(__x86_64__)
    if (mulxAdx) return SqrRows<AddMulRowMulxAdx>(r, a);
#endif
    SqrRows<AddMulRow>(r, a);
  }

  // One pass per digit of b does the multiplication and the reduction
  // together (two carry chains in 128-bit sums).
  void MulInterleaved(uint64_t* r, const uint64_t* a, const uint64_t* b) {
    uint64_t* T = t.data();
    std::fill(T, T + n + 1, 0);
    for (size_t i = 0; i < n; ++i) {
      const uint64_t bi = b[i];
      u128 s = static_cast<u128>(a[0]) * bi + T[0];
      uint64_t c1 = static_cast<uint64_t>(s >> 64);
      const uint64_t t0 = static_cast<uint64_t>(s);
      const uint64_t m = t0 * n0inv;
      u128 s2 = static_cast<u128>(m) * N[0] + t0;
      uint64_t c2 = static_cast<uint64_t>(s2 >> 64);
      for (size_t j = 1; j < n; ++j) {
        s = static_cast<u128>(a[j]) * bi + T[j] + c1;
        c1 = static_cast<uint64_t>(s >> 64);
        s2 = static_cast<u128>(m) * N[j] + static_cast<uint64_t>(s) + c2;
        c2 = static_cast<uint64_t>(s2 >> 64);
        T[j - 1] = static_cast<uint64_t>(s2);
      }
      s = static_cast<u128>(T[n]) + c1 + c2;
      T[n - 1] = static_cast<uint64_t>(s);
      T[n] = static_cast<uint64_t>(s >> 64);
    }
    FinalSubtract(r, T, T[n] != 0);
  }

  // The product row by row, then the reduction: the form whose rows the
  // two-chain instructions run fastest.
  template <AddMulRowFn Row>
  void MulRows(uint64_t* r, const uint64_t* a, const uint64_t* b) {
    uint64_t* P = p.data();
    std::fill(P, P + 2 * n, 0);
    for (size_t i = 0; i < n; ++i) P[i + n] = Row(P + i, a, n, b[i]);
    Reduce<Row>(r, P);
  }

  // r = a * a / R mod N: the square with each cross product once, then the reduction.
  template <AddMulRowFn Row>
  void SqrRows(uint64_t* r, const uint64_t* a) {
    uint64_t* P = p.data();
    std::fill(P, P + 2 * n, 0);
    for (size_t i = 0; i + 1 < n; ++i) P[i + n] = Row(P + 2 * i + 1, a + i + 1, n - i - 1, a[i]);
    uint64_t top = 0;
    for (size_t i = 0; i < 2 * n; ++i) {  // double
      uint64_t v = P[i];
      P[i] = (v << 1) | top;
      top = v >> 63;
    }
    uint64_t c = 0;
    for (size_t i = 0; i < n; ++i) {  // add the squares on the diagonal
      u128 sq = static_cast<u128>(a[i]) * a[i];
      u128 s = static_cast<u128>(P[2 * i]) + static_cast<uint64_t>(sq) + c;
      P[2 * i] = static_cast<uint64_t>(s);
      s = static_cast<u128>(P[2 * i + 1]) + static_cast<uint64_t>(sq >> 64) + static_cast<uint64_t>(s >> 64);
      P[2 * i + 1] = static_cast<uint64_t>(s);
      c = static_cast<uint64_t>(s >> 64);
    }
    Reduce<Row>(r, P);
  }

  // r = P / R mod N for a product P of 2n limbs (P < N * R); P is overwritten.
  template <AddMulRowFn Row>
  void Reduce(uint64_t* r, uint64_t* P) {
    uint64_t carryTop = 0;
    for (size_t i = 0; i < n; ++i) {
      const uint64_t k = Row(P + i, N, n, P[i] * n0inv);
      u128 s = static_cast<u128>(P[i + n]) + k + carryTop;
      P[i + n] = static_cast<uint64_t>(s);
      carryTop = static_cast<uint64_t>(s >> 64);
    }
    FinalSubtract(r, P + n, carryTop != 0);
  }

  // r = v - N when v (with its carry bit) is at least N, else v.
  void FinalSubtract(uint64_t* r, const uint64_t* v, bool carry) {
    bool ge = carry;
    if (!ge) {
      ge = true;
      for (size_t j = n; j-- > 0;)
        if (v[j] != N[j]) {
          ge = v[j] > N[j];
          break;
        }
    }
    if (ge) {
      uint64_t borrow = 0;
      for (size_t j = 0; j < n; ++j) {
        u128 d = static_cast<u128>(v[j]) - N[j] - borrow;
        r[j] = static_cast<uint64_t>(d);
        borrow = static_cast<uint64_t>(d >> 64) & 1;
      }
    } else {
      std::memcpy(r, v, n * sizeof(uint64_t));
    }
  }
};

Limbs Padded(const Limbs& a, size_t n) {
  Limbs r = a;
  r.resize(n, 0);
  return r;
}

Limbs PowModPlain(const Limbs& base, const Limbs& exp, const Limbs& m) {
  Limbs result{1};
  result = Mod(result, m);
  Limbs b = Mod(base, m);
  for (size_t i = BitLength(exp); i-- > 0;) {
    result = Mod(Mul(result, result), m);
    if (Bit(exp, i)) result = Mod(Mul(result, b), m);
  }
  return result;
}

}  // namespace

void Normalize(Limbs& a) {
  while (!a.empty() && a.back() == 0) a.pop_back();
}

int Compare(const Limbs& a, const Limbs& b) {
  if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
  for (size_t i = a.size(); i-- > 0;)
    if (a[i] != b[i]) return a[i] < b[i] ? -1 : 1;
  return 0;
}

Limbs Add(const Limbs& a, const Limbs& b) {
  const Limbs& x = a.size() >= b.size() ? a : b;
  const Limbs& y = a.size() >= b.size() ? b : a;
  Limbs r(x.size() + 1);
  uint64_t c = 0;
  for (size_t i = 0; i < x.size(); ++i) {
    u128 s = static_cast<u128>(x[i]) + (i < y.size() ? y[i] : 0) + c;
    r[i] = static_cast<uint64_t>(s);
    c = static_cast<uint64_t>(s >> 64);
  }
  r[x.size()] = c;
  Normalize(r);
  return r;
}

Limbs Sub(const Limbs& a, const Limbs& b) {
  Limbs r(a.size());
  uint64_t borrow = 0;
  for (size_t i = 0; i < a.size(); ++i) {
    u128 d = static_cast<u128>(a[i]) - (i < b.size() ? b[i] : 0) - borrow;
    r[i] = static_cast<uint64_t>(d);
    borrow = static_cast<uint64_t>(d >> 64) & 1;
  }
  Normalize(r);
  return r;
}

Limbs Mul(const Limbs& a, const Limbs& b) {
  if (a.empty() || b.empty()) return {};
  Limbs r(a.size() + b.size(), 0);
  for (size_t i = 0; i < a.size(); ++i) {
    uint64_t c = 0;
    for (size_t j = 0; j < b.size(); ++j) {
      u128 s = static_cast<u128>(a[i]) * b[j] + r[i + j] + c;
      r[i + j] = static_cast<uint64_t>(s);
      c = static_cast<uint64_t>(s >> 64);
    }
    r[i + b.size()] = c;
  }
  Normalize(r);
  return r;
}

void DivMod(const Limbs& a, const Limbs& b, Limbs* q, Limbs* r) {
  if (Compare(a, b) < 0) {
    if (q) q->clear();
    if (r) *r = a;
    return;
  }
  const size_t vl = b.size(), ul = a.size();
  if (vl == 1) {
    Limbs quo(ul);
    uint64_t rem = 0;
    for (size_t i = ul; i-- > 0;) {
      u128 cur = (static_cast<u128>(rem) << 64) | a[i];
      quo[i] = static_cast<uint64_t>(cur / b[0]);
      rem = static_cast<uint64_t>(cur % b[0]);
    }
    Normalize(quo);
    if (q) *q = std::move(quo);
    if (r) {
      *r = Limbs{rem};
      Normalize(*r);
    }
    return;
  }
  // Knuth's algorithm D on divisor and dividend shifted so the divisor's top bit is set.
  const int s = __builtin_clzll(b.back());
  Limbs vn = ShiftLeft(b, static_cast<size_t>(s));
  Limbs un = ShiftLeft(a, static_cast<size_t>(s));
  un.resize(ul + 1, 0);
  Limbs quo(ul - vl + 1, 0);
  for (size_t j = ul - vl + 1; j-- > 0;) {
    u128 num = (static_cast<u128>(un[j + vl]) << 64) | un[j + vl - 1];
    u128 qhat = num / vn[vl - 1];
    u128 rhat = num % vn[vl - 1];
    while ((qhat >> 64) != 0 || qhat * vn[vl - 2] > ((rhat << 64) | un[j + vl - 2])) {
      --qhat;
      rhat += vn[vl - 1];
      if ((rhat >> 64) != 0) break;
    }
    uint64_t borrow = 0, carry = 0;
    for (size_t i = 0; i < vl; ++i) {
      u128 p = qhat * vn[i] + carry;
      carry = static_cast<uint64_t>(p >> 64);
      u128 t = static_cast<u128>(un[i + j]) - static_cast<uint64_t>(p) - borrow;
      un[i + j] = static_cast<uint64_t>(t);
      borrow = static_cast<uint64_t>(t >> 64) & 1;
    }
    u128 t = static_cast<u128>(un[j + vl]) - carry - borrow;
    un[j + vl] = static_cast<uint64_t>(t);
    if ((t >> 64) != 0) {  // qhat was one too large: add the divisor back
      --qhat;
      uint64_t c = 0;
      for (size_t i = 0; i < vl; ++i) {
        u128 sum = static_cast<u128>(un[i + j]) + vn[i] + c;
        un[i + j] = static_cast<uint64_t>(sum);
        c = static_cast<uint64_t>(sum >> 64);
      }
      un[j + vl] += c;
    }
    quo[j] = static_cast<uint64_t>(qhat);
  }
  Normalize(quo);
  if (q) *q = std::move(quo);
  if (r) {
    un.resize(vl);
    Normalize(un);
    *r = ShiftRight(un, static_cast<size_t>(s));
  }
}

Limbs Mod(const Limbs& a, const Limbs& b) {
  Limbs r;
  DivMod(a, b, nullptr, &r);
  return r;
}

uint64_t ModSmall(const Limbs& a, uint64_t m) {
  u128 rem = 0;
  for (size_t i = a.size(); i-- > 0;) rem = ((rem << 64) | a[i]) % m;
  return static_cast<uint64_t>(rem);
}

Limbs ShiftLeft(const Limbs& a, size_t bits) {
  if (a.empty()) return {};
  size_t limbs = bits / 64, sh = bits % 64;
  Limbs r(a.size() + limbs + 1, 0);
  for (size_t i = 0; i < a.size(); ++i) {
    r[i + limbs] |= a[i] << sh;
    if (sh) r[i + limbs + 1] = a[i] >> (64 - sh);
  }
  Normalize(r);
  return r;
}

Limbs ShiftRight(const Limbs& a, size_t bits) {
  size_t limbs = bits / 64, sh = bits % 64;
  if (limbs >= a.size()) return {};
  Limbs r(a.size() - limbs, 0);
  for (size_t i = 0; i < r.size(); ++i) {
    r[i] = a[i + limbs] >> sh;
    if (sh && i + limbs + 1 < a.size()) r[i] |= a[i + limbs + 1] << (64 - sh);
  }
  Normalize(r);
  return r;
}

size_t BitLength(const Limbs& a) {
  if (a.empty()) return 0;
  return 64 * a.size() - static_cast<size_t>(__builtin_clzll(a.back()));
}

bool Bit(const Limbs& a, size_t i) { return i / 64 < a.size() && ((a[i / 64] >> (i % 64)) & 1) != 0; }

Limbs PowMod(const Limbs& base, const Limbs& exp, const Limbs& m) {
  if (m.empty()) return {};
  if (Compare(m, Limbs{1}) == 0) return {};
  if ((m[0] & 1) == 0) return PowModPlain(base, exp, m);
  const size_t n = m.size();
  Mont mont(m);
  // R^2 mod m brings numbers into the Montgomery domain.
  Limbs rr = Padded(Mod(ShiftLeft(Limbs{1}, 128 * n), m), n);
  Limbs one(n, 0);
  one[0] = 1;
  Limbs g = Padded(Mod(base, m), n);
  mont.Mul(g.data(), g.data(), rr.data());

  const size_t bits = BitLength(exp);
  const int w = bits > 1536 ? 6 : bits > 512 ? 5 : bits > 128 ? 4 : bits > 24 ? 3 : 1;
  // Odd powers g, g^3, ..., g^(2^w - 1).
  std::vector<Limbs> table(size_t{1} << (w - 1), Limbs(n));
  table[0] = g;
  Limbs g2(n);
  mont.Sqr(g2.data(), g.data());
  for (size_t i = 1; i < table.size(); ++i) mont.Mul(table[i].data(), table[i - 1].data(), g2.data());

  Limbs acc(n);
  mont.Mul(acc.data(), one.data(), rr.data());  // 1 in the domain
  bool started = false;
  for (size_t i = bits; i > 0;) {
    if (!Bit(exp, i - 1)) {
      if (started) mont.Sqr(acc.data(), acc.data());
      --i;
      continue;
    }
    // The longest window of at most w bits that ends in a set bit.
    size_t lo = i >= static_cast<size_t>(w) ? i - static_cast<size_t>(w) : 0;
    while (!Bit(exp, lo)) ++lo;
    uint32_t value = 0;
    for (size_t k = i; k > lo; --k) value = (value << 1) | (Bit(exp, k - 1) ? 1u : 0u);
    if (started) {
      for (size_t k = lo; k < i; ++k) mont.Sqr(acc.data(), acc.data());
      mont.Mul(acc.data(), acc.data(), table[value >> 1].data());
    } else {
      acc = table[value >> 1];
      started = true;
    }
    i = lo;
  }
  mont.Mul(acc.data(), acc.data(), one.data());  // out of the domain
  Normalize(acc);
  return acc;
}

bool ModInverse(const Limbs& a, const Limbs& m, Limbs& out) {
  if (m.empty()) return false;
  // Extended Euclid with the Bezout coefficient kept as magnitude and sign.
  Limbs r0 = m, r1 = Mod(a, m);
  Limbs s0, s1{1};
  bool n0 = false, n1 = false;
  while (!r1.empty()) {
    Limbs q, r2;
    DivMod(r0, r1, &q, &r2);
    // s2 = s0 - q * s1
    Limbs qs = Mul(q, s1);
    bool nq = n1;
    Limbs s2;
    bool n2;
    if (n0 != nq) {
      s2 = Add(s0, qs);
      n2 = n0;
    } else if (Compare(s0, qs) >= 0) {
      s2 = Sub(s0, qs);
      n2 = n0;
    } else {
      s2 = Sub(qs, s0);
      n2 = !n0;
    }
    r0 = std::move(r1);
    r1 = std::move(r2);
    s0 = std::move(s1);
    n0 = n1;
    s1 = std::move(s2);
    n1 = n2;
  }
  if (Compare(r0, Limbs{1}) != 0) return false;
  out = n0 && !s0.empty() ? Sub(m, Mod(s0, m)) : Mod(s0, m);
  return true;
}

Limbs FromBytes(const uint8_t* p, size_t n) {
  Limbs r((n + 7) / 8, 0);
  for (size_t i = 0; i < n; ++i) r[i / 8] |= uint64_t{p[i]} << (8 * (i % 8));
  Normalize(r);
  return r;
}

std::vector<uint8_t> ToBytes(const Limbs& a) {
  std::vector<uint8_t> r(a.size() * 8);
  for (size_t i = 0; i < r.size(); ++i) r[i] = static_cast<uint8_t>(a[i / 8] >> (8 * (i % 8)));
  while (!r.empty() && r.back() == 0) r.pop_back();
  return r;
}

}  // namespace pvpad::crypto::mpn
