/*
 * RSA encryption and decryption in blocks of K = KeyBytes(key size) bytes, plus key pair
 * generation. EncryptString and DecryptString wrap the stream forms in Base64. The stream forms
 * read all their input into memory and call the buffer forms. Those split it into chunks, pad each
 * chunk into a K-byte number and raise it with mpn::PowMod. Decryption passes each block through
 * PrivateOp, which hands the work to a cached TRsaBlinding and checks the result against the
 * public exponent when a short one with the same modulus is known. Both keys must be set, or
 * filled by GenerateKeyPair, at the cipher's key size.
 */
#include "security/crypto/Rsa.h"

#include <cstring>
#include <iterator>
#include <sstream>
#include <vector>

#include "platform/Random.h"
#include "security/crypto/Base64.h"
#include "security/crypto/HexFields.h"

namespace pvpad::crypto {
namespace {

// At least 11 bytes of each block carry no data: the top 0x00, the 0x02 type byte, the 0x00
// separator and 8 or more padding bytes. With K = 64 a chunk holds at most 53 bytes, and a full
// chunk gets 64 - 53 - 3 = 8 padding bytes.
constexpr uint32_t kOverhead = 11;

// Characters for which HexDigitValue is negative are skipped, so "AB:CD" gives 0xAB, 0xCD; a lone
// last digit is dropped, and bytes past maxBytes are ignored.
void ParseDigits(TLbBigInt& into, const std::string& text, uint32_t maxBytes) {
  std::vector<uint8_t> bytes;
  int hi = -1;
  for (char c : text) {
    int v = HexDigitValue(c);
    if (v < 0) continue;
    if (hi < 0) {
      hi = v;
    } else {
      if (bytes.size() < maxBytes) bytes.push_back(static_cast<uint8_t>(hi * 16 + v));
      hi = -1;
    }
  }
  into.CopyBuffer(bytes.data(), static_cast<uint32_t>(bytes.size()));
}

// The key's modulus must fill exactly K bytes and both numbers must be usable.
void CheckKey(const TLbRSAKey& key) {
  // The modulus must be non-empty and odd, and the exponent nonzero. A 512-bit key also needs
  // exactly 64 significant modulus bytes, so a 63-byte modulus is refused even when odd.
  mpn::Limbs n = key.FModulus.Magnitude();
  if (n.empty() || (n[0] & 1) == 0 || key.FExponent.IsZero()) throw ELbRSA("Invalid RSA Key");
  if (mpn::ToBytes(n).size() != KeyBytes(key.KeySize())) throw ELbRSA("Invalid RSA Key");
}

// Draws again until the byte lies in 1..253, so padding holds no 0x00 that decryption would take
// for the separator.
uint8_t RandomPadByte() {
  for (;;) {
    uint8_t b;
    platform::RandomBytes(&b, 1);
    if (b >= 1 && b <= 253) return b;
  }
}

}  // namespace

uint32_t KeyBytes(TLbAsymKeySize size) {
  switch (size) {
    case TLbAsymKeySize::aks128: return 16;
    case TLbAsymKeySize::aks256: return 32;
    case TLbAsymKeySize::aks512: return 64;
    case TLbAsymKeySize::aks768: return 96;
    case TLbAsymKeySize::aks1024: return 128;
    case TLbAsymKeySize::aks2048: return 256;
    case TLbAsymKeySize::aks4096: return 512;
  }
  return 64;
}

bool KeySizeFromBits(int bits, TLbAsymKeySize& size) {
  const std::pair<int, TLbAsymKeySize> sizes[] = {
      {128, TLbAsymKeySize::aks128},   {256, TLbAsymKeySize::aks256},   {512, TLbAsymKeySize::aks512},
      {768, TLbAsymKeySize::aks768},   {1024, TLbAsymKeySize::aks1024}, {2048, TLbAsymKeySize::aks2048},
      {4096, TLbAsymKeySize::aks4096}};
  for (auto [b, s] : sizes)
    if (b == bits) {
      size = s;
      return true;
    }
  return false;
}

TLbRSAKey::TLbRSAKey(TLbAsymKeySize aKeySize)
    : TLbAsymmetricKey(aKeySize),
      FModulus(static_cast<int>(KeyBytes(aKeySize))),
      FExponent(static_cast<int>(KeyBytes(aKeySize))) {}

void TLbRSAKey::Assign(const TLbAsymmetricKey& aKey) {
  TLbAsymmetricKey::Assign(aKey);
  if (const auto* rsa = dynamic_cast<const TLbRSAKey*>(&aKey)) {
    FModulus.Copy(rsa->FModulus);
    FExponent.Copy(rsa->FExponent);
  }
}

void TLbRSAKey::Clear() {
  FModulus.Clear();
  FExponent.Clear();
}

// Parsing is capped at KeyBytes of the current size, so the size must be set before the strings.
void TLbRSAKey::SetModulusAsString(const std::string& text) { ParseDigits(FModulus, text, KeyBytes(FKeySize)); }
void TLbRSAKey::SetExponentAsString(const std::string& text) { ParseDigits(FExponent, text, KeyBytes(FKeySize)); }

TLbRSA::TLbRSA() : FPrivateKey(TLbAsymKeySize::aks512), FPublicKey(TLbAsymKeySize::aks512) {}

void TLbRSA::SetKeySize(TLbAsymKeySize size) {
  TLbAsymmetricCipher::SetKeySize(size);
  FPrivateKey.SetKeySize(size);
  FPublicKey.SetKeySize(size);
}

// Rounds up to whole blocks: with K = 64 (p = 53), 100 input bytes need 2 blocks, or 128 output
// bytes, and 0 bytes need none.
uint32_t TLbRSA::OutBufSizeNeeded(uint32_t InBufSize) const {
  const uint32_t k = KeyBytes(FKeySize), p = k - kOverhead;
  return (InBufSize + p - 1) / p * k;
}

uint32_t TLbRSA::EncryptBuffer(const void* InBuf, uint32_t InBufSize, void* OutBuf, uint32_t OutCapacity) {
  // Empty input yields no block at all (and writes nothing).
  if (InBufSize == 0) return 0;
  CheckKey(FPublicKey);
  const uint32_t k = KeyBytes(FKeySize), p = k - kOverhead;
  if (OutBufSizeNeeded(InBufSize) > OutCapacity) throw ELbRSA("OutBlock size too small");
  const mpn::Limbs n = FPublicKey.FModulus.Magnitude();
  const mpn::Limbs e = FPublicKey.FExponent.Magnitude();
  const auto* in = static_cast<const uint8_t*>(InBuf);
  auto* out = static_cast<uint8_t*>(OutBuf);
  uint32_t written = 0;
  std::vector<uint8_t> block(k);
  for (uint32_t at = 0; at < InBufSize; at += p) {
    uint32_t len = InBufSize - at < p ? InBufSize - at : p;
    if (k - len < kOverhead) throw ELbRSA("RSA encoding error: too much data for block");
    // Least significant first: data, 0x00, padding, 0x02, 0x00.
    std::memcpy(block.data(), in + at, len);
    block[len] = 0x00;
    for (uint32_t i = len + 1; i < k - 2; ++i) block[i] = RandomPadByte();
    block[k - 2] = 0x02;
    block[k - 1] = 0x00;
    // The block is read least significant first, so block[k-1] = 0x00 is the top byte. The number
    // is therefore below 256^(K-1), and so below the K-byte modulus.
    mpn::Limbs c = mpn::PowMod(mpn::FromBytes(block.data(), k), e, n);
    std::vector<uint8_t> cb = mpn::ToBytes(c);
    // ToBytes drops high zero bytes, so the slot is zeroed first and every cipher block still
    // takes exactly K bytes.
    std::memset(out + written, 0, k);
    std::memcpy(out + written, cb.data(), cb.size());
    written += k;
  }
  std::fill(block.begin(), block.end(), 0);
  return written;
}

uint32_t TLbRSA::DecryptBuffer(const void* InBuf, uint32_t InBufSize, void* OutBuf, uint32_t OutCapacity) {
  if (InBufSize == 0) return 0;
  CheckKey(FPrivateKey);
  const uint32_t k = KeyBytes(FKeySize), p = k - kOverhead;
  const mpn::Limbs n = FPrivateKey.FModulus.Magnitude();
  const mpn::Limbs d = FPrivateKey.FExponent.Magnitude();
  const auto* in = static_cast<const uint8_t*>(InBuf);
  auto* out = static_cast<uint8_t*>(OutBuf);
  uint32_t written = 0;
  for (uint32_t at = 0; at < InBufSize; at += k) {
    uint32_t len = InBufSize - at < k ? InBufSize - at : k;
    // ToBytes drops the top 0x00, so a well-formed block ends in its type byte at m[s-1].
    std::vector<uint8_t> m = mpn::ToBytes(PrivateOp(mpn::FromBytes(in + at, len), n, d));
    const size_t s = m.size();
    if (s < kOverhead) throw ELbRSA("RSA decoding error: Block too small");
    if (s > 512) throw ELbRSA("RSA decoding error: Block too large");
    if (m[s - 1] != 1 && m[s - 1] != 2) throw ELbRSA("RSA decoding error: Invalid block type");
    size_t zero = s - 1;
    // Scanning down from m[s-2] finds the separator only because padding bytes are nonzero. With
    // no zero found, zero wraps to size_t(-1), which the next check rejects.
    while (zero-- > 0)
      if (m[zero] == 0) break;
    if (zero == static_cast<size_t>(-1)) throw ELbRSA("RSA decoding error: Invalid block format");
    // The data sits in m[0..zero), so the separator's index is also the data length.
    const size_t dataLen = zero;
    if (dataLen > p || written + dataLen > OutCapacity) throw ELbRSA("OutBlock size too small");
    std::memcpy(out + written, m.data(), dataLen);
    written += static_cast<uint32_t>(dataLen);
    std::fill(m.begin(), m.end(), 0);
  }
  return written;
}

// e is used only when the public key has the same modulus, e is at most 64 bits, and e has not
// already failed the check. The blinding is rebuilt whenever it is missing or Fits rejects the
// current n, e and d.
mpn::Limbs TLbRSA::PrivateOp(const mpn::Limbs& c, const mpn::Limbs& n, const mpn::Limbs& d) {
  mpn::Limbs e;
  // A short public exponent makes the pair cheaply; a long one costs as much as d.
  if (FPublicKey.FModulus.Magnitude() == n) e = FPublicKey.FExponent.Magnitude();
  if (mpn::BitLength(e) > 64 || (!e.empty() && e == FWrongExponent)) e.clear();
  if (!FBlinding || !FBlinding->Fits(n, e, d)) FBlinding = std::make_unique<TRsaBlinding>(n, e, d);
  mpn::Limbs m = FBlinding->PrivateOp(c);
  // With e the result is checked (m^e = c); a public key that does not belong
  // to the private one would otherwise give wrong plain text.
  if (FBlinding->UsesPublicExponent() && mpn::PowMod(m, e, n) != mpn::Mod(c, n)) {
    // The failing exponent is remembered, so later calls skip the check and work from d alone.
    FWrongExponent = e;
    FBlinding = std::make_unique<TRsaBlinding>(n, mpn::Limbs{}, d);
    m = FBlinding->PrivateOp(c);
  }
  return m;
}

namespace {
// The buffer forms count in 32 bits: longer input is refused, not cut.
std::string ReadAll(std::istream& In) {
  std::string s(std::istreambuf_iterator<char>(In), {});
  if (s.size() > 0xFFFFFFFFu / 2) throw ELbRSA("OutBlock size too small");
  return s;
}
}  // namespace

uint32_t TLbRSA::EncryptStream(std::istream& In, std::ostream& Out) {
  std::string in = ReadAll(In);
  std::string out(OutBufSizeNeeded(static_cast<uint32_t>(in.size())), '\0');
  uint32_t n = EncryptBuffer(in.data(), static_cast<uint32_t>(in.size()), out.data(), static_cast<uint32_t>(out.size()));
  Out.write(out.data(), n);
  return n;
}

uint32_t TLbRSA::DecryptStream(std::istream& In, std::ostream& Out) {
  std::string in = ReadAll(In);
  // Each K-byte block yields at most K - 11 bytes, so an output the size of the input is always
  // enough.
  std::string out(in.size(), '\0');
  uint32_t n = DecryptBuffer(in.data(), static_cast<uint32_t>(in.size()), out.data(), static_cast<uint32_t>(out.size()));
  Out.write(out.data(), n);
  return n;
}

std::string TLbRSA::EncryptString(const std::string& Str) {
  std::istringstream in(Str);
  std::ostringstream out;
  EncryptStream(in, out);
  return EncodeBase64String(out.str());
}

std::string TLbRSA::DecryptString(const std::string& Str) {
  std::istringstream in(DecodeBase64String(Str));
  std::ostringstream out;
  DecryptStream(in, out);
  return out.str();
}

bool TLbRSA::GenerateOnce() {
  const uint32_t half = KeyBytes(FKeySize) / 2;
  TLbBigInt p(static_cast<int>(half)), q(static_cast<int>(half));
  // Runs after each prime is drawn; a callback that sets abort makes GenerateOnce return false.
  auto progress = [&] {
    bool abort = false;
    if (FOnProgress) FOnProgress(*this, abort);
    return abort;
  };
  do {
    p.RandomPrime(FPrimeTestIterations, half);
    if (progress()) return false;
    q.RandomPrime(FPrimeTestIterations, half);
    if (progress()) return false;
  } while (p.Compare(q) == 0);
  for (;;) {
    mpn::Limbs pm = p.Magnitude(), qm = q.Magnitude();
    mpn::Limbs n = mpn::Mul(pm, qm);
    mpn::Limbs phi = mpn::Mul(mpn::Sub(pm, mpn::Limbs{1}), mpn::Sub(qm, mpn::Limbs{1}));
    TLbBigInt e(4);
    e.RandomSimplePrime();
    mpn::Limbs d;
    // d = e^-1 mod (p-1)(q-1). Both keys share n; the public key takes e and the private key d.
    // Each retry draws new primes and a new e.
    if (mpn::ModInverse(e.Magnitude(), phi, d)) {
      FPublicKey.FModulus.SetMagnitude(n, true);
      FPublicKey.FExponent.Copy(e);
      FPrivateKey.FModulus.SetMagnitude(n, true);
      FPrivateKey.FExponent.SetMagnitude(d, true);
      return true;
    }
    // No inverse: start again with new primes.
    do {
      p.RandomPrime(FPrimeTestIterations, half);
      if (progress()) return false;
      q.RandomPrime(FPrimeTestIterations, half);
      if (progress()) return false;
    } while (p.Compare(q) == 0);
  }
}

// A failed or aborted run ends with both keys cleared, and any exception leaves as ELbRSA.
void TLbRSA::GenerateKeyPair() {
  FPrivateKey.Clear();
  FPublicKey.Clear();
  try {
    if (!GenerateOnce()) {
      FPrivateKey.Clear();
      FPublicKey.Clear();
    }
  } catch (const std::exception&) {
    FPrivateKey.Clear();
    FPublicKey.Clear();
    throw ELbRSA("RSA key pair failure");
  }
}

}  // namespace pvpad::crypto
