#pragma once
// Blowfish in CBC from the cipher's derived IV. The key schedule takes the
// key's byte count as its size in bits, so a 56-byte key acts with 7 bytes:
// stored data (HID key file, built-in resources) depends on that rule.
#include <memory>
#include <vector>

#include "security/crypto/BlockCipher.h"
#include "security/encryptors/EncryptorBase.h"

namespace pvpad {

class TBlowfishThread;

class TBlowfishEncryptor final : public TEncryptorBase {
 public:
  explicit TBlowfishEncryptor(const TEncryptorParent& AParent = {});
  ~TBlowfishEncryptor() override;
  using TEncryptorBase::GetKeyPair;
  TEncryptorThreadBase* GetWorkerThread() override;
  // 56 random bytes; no private key.
  bool GetKeyPair(int32_t Length, TEncKeyOut& PublicKey, TEncKeyOut& PrivateKey, int32_t Iterations) override;
  // "Invalid key size" from the cipher passes to the caller.
  int32_t Encrypt(TEncBlock& DestData, const void* SourceData, uint32_t Size, const TEncKey& Key) override;
  int32_t Decrypt(TEncBlock& DestData, const void* SourceData, uint32_t Size, const TEncKey& Key) override;
  void AsyncEncrypt(TEncBlock& DestData, const void* SourceData, uint32_t Size, const TEncKey& Key) override;
  void AsyncDecrypt(TEncBlock& DestData, const void* SourceData, uint32_t Size, const TEncKey& Key) override;

 private:
  int32_t Run(TEncBlock& DestData, const void* SourceData, uint32_t Size, const TEncKey& Key, TOperationKind kind);
  void Start(TEncBlock& DestData, const void* SourceData, uint32_t Size, const TEncKey& Key, TOperationKind kind);
  std::unique_ptr<TBlowfishThread> Thread;
  std::unique_ptr<crypto::TDCP_blowfish> be;
};

// The cipher keyed by the rule above.
void InitBlowfishKey(crypto::TDCP_blowfish& cipher, const TEncKey& Key);

}  // namespace pvpad
