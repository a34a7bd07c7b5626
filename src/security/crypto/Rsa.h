#pragma once
// Self-contained RSA with PKCS#1 v1.5 block type 2 padding. Every octet string
// here (data blocks, ciphertext, modulus, exponent) is little-endian: the reverse
// of the PKCS#1 byte order.
#include <cstdint>
#include <functional>
#include <istream>
#include <memory>
#include <ostream>
#include <stdexcept>
#include <string>

#include "security/crypto/BigInt.h"
#include "security/crypto/RsaBlinding.h"

namespace pvpad::crypto {

class ELbRSA : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

enum class TLbAsymKeySize { aks128, aks256, aks512, aks768, aks1024, aks2048, aks4096 };

// Key bytes K (one cipher block) of a size; the plain block is K - 11.
uint32_t KeyBytes(TLbAsymKeySize size);
// The size for a key length in bits; false for lengths outside the list.
bool KeySizeFromBits(int bits, TLbAsymKeySize& size);

class TLbAsymmetricKey {
 public:
  explicit TLbAsymmetricKey(TLbAsymKeySize aKeySize) : FKeySize(aKeySize) {}
  virtual ~TLbAsymmetricKey() = default;
  virtual void SetKeySize(TLbAsymKeySize size) { FKeySize = size; }
  virtual void Assign(const TLbAsymmetricKey& aKey) { FKeySize = aKey.FKeySize; }
  TLbAsymKeySize KeySize() const { return FKeySize; }

 protected:
  TLbAsymKeySize FKeySize;
  std::string FPassphrase;
};

class TLbRSAKey : public TLbAsymmetricKey {
 public:
  explicit TLbRSAKey(TLbAsymKeySize aKeySize);
  void Assign(const TLbAsymmetricKey& aKey) override;
  void Clear();
  std::string ModulusAsString() const { return FModulus.IntStr(); }
  std::string ExponentAsString() const { return FExponent.IntStr(); }
  // Hex digits of the text (other characters skipped), least significant byte
  // first, into at most K bytes.
  void SetModulusAsString(const std::string& text);
  void SetExponentAsString(const std::string& text);

  TLbBigInt FModulus;
  TLbBigInt FExponent;
};

class TLBBaseComponent {
 public:
  virtual ~TLBBaseComponent() = default;
  std::string Version() const { return "2.07"; }
};

class TLbCipher : public TLBBaseComponent {
 public:
  virtual uint32_t EncryptStream(std::istream& In, std::ostream& Out) = 0;
  virtual uint32_t DecryptStream(std::istream& In, std::ostream& Out) = 0;
  virtual std::string EncryptString(const std::string& Str) = 0;
  virtual std::string DecryptString(const std::string& Str) = 0;
  virtual uint32_t OutBufSizeNeeded(uint32_t InBufSize) const = 0;
  // The bytes produced; OutCapacity is the room at OutBuf ("OutBlock size too
  // small" when it is not enough).
  virtual uint32_t EncryptBuffer(const void* InBuf, uint32_t InBufSize, void* OutBuf, uint32_t OutCapacity) = 0;
  virtual uint32_t DecryptBuffer(const void* InBuf, uint32_t InBufSize, void* OutBuf, uint32_t OutCapacity) = 0;
};

class TLbAsymmetricCipher : public TLbCipher {
 public:
  using TLbProgressEvent = std::function<void(TLbAsymmetricCipher& Sender, bool& Abort)>;
  virtual void SetKeySize(TLbAsymKeySize size) { FKeySize = size; }
  virtual void GenerateKeyPair() = 0;
  TLbAsymKeySize KeySize() const { return FKeySize; }
  TLbProgressEvent FOnProgress;

 protected:
  TLbAsymKeySize FKeySize = TLbAsymKeySize::aks512;
};

class TLbRSA : public TLbAsymmetricCipher {
 public:
  TLbRSA();
  void SetKeySize(TLbAsymKeySize size) override;
  void GenerateKeyPair() override;
  uint32_t OutBufSizeNeeded(uint32_t InBufSize) const override;
  uint32_t EncryptBuffer(const void* InBuf, uint32_t InBufSize, void* OutBuf, uint32_t OutCapacity) override;
  uint32_t DecryptBuffer(const void* InBuf, uint32_t InBufSize, void* OutBuf, uint32_t OutCapacity) override;
  uint32_t EncryptStream(std::istream& In, std::ostream& Out) override;
  uint32_t DecryptStream(std::istream& In, std::ostream& Out) override;
  // Base64 text of the ciphertext, and back.
  std::string EncryptString(const std::string& Str) override;
  std::string DecryptString(const std::string& Str) override;

  TLbRSAKey FPrivateKey;
  TLbRSAKey FPublicKey;
  uint8_t FPrimeTestIterations = 20;

 private:
  bool GenerateOnce();
  // c^d mod n, blinded. With the public key of the same modulus at hand its
  // exponent makes the blinding pair; else the pair comes from d alone.
  mpn::Limbs PrivateOp(const mpn::Limbs& c, const mpn::Limbs& n, const mpn::Limbs& d);

  std::unique_ptr<TRsaBlinding> FBlinding;
  mpn::Limbs FWrongExponent;  // a public exponent that did not belong to d
};

}  // namespace pvpad::crypto
