/*
 * Runs RSA key generation, encryption and decryption on one owned TLbRSA engine. LoadKey sets the
 * engine's key size and copies modulus and exponent from the key's Data1 and Data2. Encryption
 * uses the public key slot and decryption the private one. Encrypt and Decrypt work on the calling
 * thread, while the Async variants hand the same engine to a TRSAThread worker. Every operation
 * first calls ReleaseWorker, because the worker holds a reference to the engine and must not race
 * a new key or size.
 */
#include "security/encryptors/RsaEncryptor.h"

#include <algorithm>
#include <climits>
#include <stdexcept>
#include <vector>

namespace pvpad {

class TRSAThread final : public TEncryptorThreadBase {
 public:
  TRSAThread(TOperationKind kind, const TEncryptorParent& parent, crypto::TLbRSA& engine, const void* source,
             uint32_t size, uint8_t* dest, uint32_t destSize)
      : TEncryptorThreadBase(kind, parent),
        LbRSA(engine),
        SourceData(static_cast<const uint8_t*>(source), static_cast<const uint8_t*>(source) + size),
        DestData(dest),
        DestSize(destSize) {}
  // Waiting here keeps the thread from outliving the engine and the destination buffer it writes
  // to.
  ~TRSAThread() override { WaitFor(); }

 protected:
  int32_t Execute() override {
    const auto size = static_cast<uint32_t>(SourceData.size());
    // The engine's byte count becomes the thread's result.
    const uint32_t n = Operation == okEncrypt ? LbRSA.EncryptBuffer(SourceData.data(), size, DestData, DestSize)
                                              : LbRSA.DecryptBuffer(SourceData.data(), size, DestData, DestSize);
    return static_cast<int32_t>(n);
  }

 private:
  crypto::TLbRSA& LbRSA;
  std::vector<uint8_t> SourceData;
  uint8_t* DestData;
  uint32_t DestSize;
};

TRSAEncryptor::TRSAEncryptor(const TEncryptorParent& AParent)
    : TEncryptorBase(AParent), LbRSA(std::make_unique<crypto::TLbRSA>()) {}

TRSAEncryptor::~TRSAEncryptor() { ReleaseWorker(Thread); }

TEncryptorThreadBase* TRSAEncryptor::GetWorkerThread() { return Thread.get(); }

bool TRSAEncryptor::GetKeyPair(int32_t Length, TEncKeyOut& PublicKey, TEncKeyOut& PrivateKey, int32_t Iterations) {
  PublicKey.reset();
  PrivateKey.reset();
  crypto::TLbAsymKeySize size;
  // An unsupported bit length fails after the outputs are reset but before the engine or the
  // worker is touched.
  if (!crypto::KeySizeFromBits(Length, size)) return false;
  ReleaseWorker(Thread);
  LbRSA->SetKeySize(size);
  // Iterations are clamped to fit the uint8_t field: 0 becomes 1 and 1000 becomes 255.
  LbRSA->FPrimeTestIterations = static_cast<uint8_t>(std::clamp(Iterations, 1, 255));
  try {
    LbRSA->GenerateKeyPair();
  } catch (const std::exception&) {
    return false;
  }
  auto make = [&](TEncKeyType type, const crypto::TLbRSAKey& part) {
    auto key = std::make_unique<TEncKey>();
    key->KeyType = type;
    key->Algorithm = eaRSA;
    // Size records the requested bit length, the one KeySizeFromBits accepted.
    key->Size = static_cast<uint16_t>(Length);
    key->SetData1(part.FModulus.IntBuf(), static_cast<uint16_t>(part.FModulus.Size()));
    key->SetData2(part.FExponent.IntBuf(), static_cast<uint16_t>(part.FExponent.Size()));
    return key;
  };
  PublicKey = make(ektPublic, LbRSA->FPublicKey);
  PrivateKey = make(ektPrivate, LbRSA->FPrivateKey);
  return true;
}

bool TRSAEncryptor::LoadKey(const TEncKey& Key, TOperationKind kind) {
  crypto::TLbAsymKeySize size;
  if (!crypto::KeySizeFromBits(Key.Size, size)) return false;
  LbRSA->SetKeySize(size);
  // okEncrypt loads the public slot and okDecrypt the private one. The other slot keeps whatever
  // it held before.
  crypto::TLbRSAKey& engineKey = kind == okEncrypt ? LbRSA->FPublicKey : LbRSA->FPrivateKey;
  engineKey.FModulus.CopyBuffer(Key.Data1(), Key.Data1Size());
  engineKey.FExponent.CopyBuffer(Key.Data2(), Key.Data2Size());
  return true;
}

int32_t TRSAEncryptor::Encrypt(TEncBlock& DestData, const void* SourceData, uint32_t Size, const TEncKey& Key) {
  DestData.reset();
  ReleaseWorker(Thread);
  // Encryption caps Size at half of INT32_MAX, and its buffer is sized by OutBufSizeNeeded. The
  // byte count is returned as int32, and 0 means failure.
  if (!LoadKey(Key, okEncrypt) || SourceData == nullptr || Size == 0 || Size > INT32_MAX / 2) return 0;
  const uint32_t capacity = LbRSA->OutBufSizeNeeded(Size);
  DestData.reset(new uint8_t[capacity]);
  return static_cast<int32_t>(LbRSA->EncryptBuffer(SourceData, Size, DestData.get(), capacity));
}

int32_t TRSAEncryptor::Decrypt(TEncBlock& DestData, const void* SourceData, uint32_t Size, const TEncKey& Key) {
  DestData.reset();
  ReleaseWorker(Thread);
  if (!LoadKey(Key, okDecrypt) || SourceData == nullptr || Size == 0 || Size > INT32_MAX) return 0;
  // Decryption writes into a buffer of exactly Size bytes.
  DestData.reset(new uint8_t[Size]);
  return static_cast<int32_t>(LbRSA->DecryptBuffer(SourceData, Size, DestData.get(), Size));
}

void TRSAEncryptor::AsyncEncrypt(TEncBlock& DestData, const void* SourceData, uint32_t Size, const TEncKey& Key) {
  ReleaseWorker(Thread);
  DestData.reset();
  // The async forms report bad input by throwing rather than by returning 0.
  if (!LoadKey(Key, okEncrypt) || SourceData == nullptr || Size == 0 || Size > INT32_MAX / 2)
    throw std::invalid_argument("TRSAEncryptor.AsyncEncrypt: no key or no data");
  const uint32_t capacity = LbRSA->OutBufSizeNeeded(Size);
  DestData.reset(new uint8_t[capacity]);
  // DestData owns the buffer the worker fills, so the caller must keep it until the worker has
  // finished.
  Thread = std::make_unique<TRSAThread>(okEncrypt, FParent, *LbRSA, SourceData, Size, DestData.get(), capacity);
  Thread->Start();
}

void TRSAEncryptor::AsyncDecrypt(TEncBlock& DestData, const void* SourceData, uint32_t Size, const TEncKey& Key) {
  ReleaseWorker(Thread);
  DestData.reset();
  if (!LoadKey(Key, okDecrypt) || SourceData == nullptr || Size == 0 || Size > INT32_MAX)
    throw std::invalid_argument("TRSAEncryptor.AsyncDecrypt: no key or no data");
  // Decryption writes into a buffer of exactly Size bytes, the same as the synchronous path.
  DestData.reset(new uint8_t[Size]);
  Thread = std::make_unique<TRSAThread>(okDecrypt, FParent, *LbRSA, SourceData, Size, DestData.get(), Size);
  Thread->Start();
}

}  // namespace pvpad
