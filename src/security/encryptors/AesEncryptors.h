#pragma once
// The two AES encryptors: independent 16-byte blocks (ECB), and a whole buffer
// in CBC from a zero IV, padded with spaces. Neither has asynchronous forms.
#include "security/crypto/Aes.h"
#include "security/encryptors/EncryptorBase.h"

namespace pvpad {

// A block-AES key's schedule made once for many blocks (the real-time
// decryption decrypts one block a pen report): the bytes TBlockAESEncryptor
// gives for the same key, without a schedule and an allocation per call.
class TBlockAESPreparedKey {
 public:
  TBlockAESPreparedKey() = default;
  ~TBlockAESPreparedKey() { Clear(); }
  TBlockAESPreparedKey(const TBlockAESPreparedKey&) = delete;
  TBlockAESPreparedKey& operator=(const TBlockAESPreparedKey&) = delete;

  // The schedule of Key for one direction, by the encryptor's key rule.
  void Prepare(const TEncKey& Key, bool encrypt);
  // Wipes the schedule.
  void Clear() noexcept;
  bool Ready() const { return FReady; }
  // Size a non-zero multiple of 16 and a key ready for that direction, else
  // false and nothing written.
  bool Crypt(const uint8_t* in, uint32_t Size, uint8_t* out, bool encrypt) const noexcept;
  // The encryption round keys, rounds + 1 blocks of 16 bytes in byte order,
  // for a caller that runs the rounds itself; null unless ready to encrypt.
  const uint8_t* EncryptionRoundKeys(int& rounds) const noexcept;

 private:
  crypto::TAesKeyInstance FKey;
  bool FReady = false;
  bool FEncrypt = false;
};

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
  // Decrypt with a schedule made before (decrypting), into the caller's
  // buffer of Size bytes: Size, or 0 and nothing written.
  int32_t Decrypt(uint8_t* DestData, const void* SourceData, uint32_t Size, const TBlockAESPreparedKey& Key) const;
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
