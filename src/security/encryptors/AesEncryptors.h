#pragma once
// The two AES encryptors: independent 16-byte blocks (ECB), and a whole buffer
// in CBC from a zero IV, padded with spaces. Neither has asynchronous forms.
#include "security/encryptors/EncryptorBase.h"

namespace pvpad {

class TBlockAESEncryptor final : public TEncryptorBase {
 public:
  using TEncryptorBase::TEncryptorBase;
  using TEncryptorBase::GetKeyPair;
  TEncryptorThreadBase* GetWorkerThread() override { return nullptr; }
  // 32 random bytes, AES-256; no private key.
  bool GetKeyPair(int32_t Length, TEncKeyOut& PublicKey, TEncKeyOut& PrivateKey, int32_t Iterations) override;
  // Size must be a non-zero multiple of 16, else 0 and no output.
  int32_t Encrypt(TEncBlock& DestData, const void* SourceData, uint32_t Size, const TEncKey& Key) override;
  int32_t Decrypt(TEncBlock& DestData, const void* SourceData, uint32_t Size, const TEncKey& Key) override;
  void AsyncEncrypt(TEncBlock&, const void*, uint32_t, const TEncKey&) override;
  void AsyncDecrypt(TEncBlock&, const void*, uint32_t, const TEncKey&) override;
};

class TAESskEncryptor final : public TEncryptorBase {
 public:
  using TEncryptorBase::TEncryptorBase;
  using TEncryptorBase::GetKeyPair;
  TEncryptorThreadBase* GetWorkerThread() override { return nullptr; }
  bool GetKeyPair(int32_t Length, TEncKeyOut& PublicKey, TEncKeyOut& PrivateKey, int32_t Iterations) override;
  // The padded length; decryption keeps the padding spaces.
  int32_t Encrypt(TEncBlock& DestData, const void* SourceData, uint32_t Size, const TEncKey& Key) override;
  int32_t Decrypt(TEncBlock& DestData, const void* SourceData, uint32_t Size, const TEncKey& Key) override;
  void AsyncEncrypt(TEncBlock&, const void*, uint32_t, const TEncKey&) override;
  void AsyncDecrypt(TEncBlock&, const void*, uint32_t, const TEncKey&) override;
};

// A new symmetric key of `bytes` random bytes; null when the random source fails.
TEncKeyOut MakeRandomKey(TEncAlgorithm algorithm, uint16_t bytes);

}  // namespace pvpad
