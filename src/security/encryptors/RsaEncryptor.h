#pragma once
// RSA with PKCS#1 v1.5 block padding on the big-integer engine. Key parts are
// the engine's byte buffers (least significant byte first): Data1 the modulus,
// Data2 the exponent.
#include <memory>

#include "security/crypto/Rsa.h"
#include "security/encryptors/EncryptorBase.h"

namespace pvpad {

class TRSAThread;

class TRSAEncryptor final : public TEncryptorBase {
 public:
  explicit TRSAEncryptor(const TEncryptorParent& AParent = {});
  ~TRSAEncryptor() override;
  using TEncryptorBase::GetKeyPair;
  TEncryptorThreadBase* GetWorkerThread() override;
  // Length 128, 256, 512, 768, 1024, 2048 or 4096; else False and no keys.
  bool GetKeyPair(int32_t Length, TEncKeyOut& PublicKey, TEncKeyOut& PrivateKey, int32_t Iterations) override;
  // A key Size outside the list gives 0; the engine's exceptions pass.
  int32_t Encrypt(TEncBlock& DestData, const void* SourceData, uint32_t Size, const TEncKey& Key) override;
  int32_t Decrypt(TEncBlock& DestData, const void* SourceData, uint32_t Size, const TEncKey& Key) override;
  void AsyncEncrypt(TEncBlock& DestData, const void* SourceData, uint32_t Size, const TEncKey& Key) override;
  void AsyncDecrypt(TEncBlock& DestData, const void* SourceData, uint32_t Size, const TEncKey& Key) override;

 private:
  // The engine's key of the operation from `Key`; false for a size outside the list.
  bool LoadKey(const TEncKey& Key, TOperationKind kind);
  std::unique_ptr<TRSAThread> Thread;
  std::unique_ptr<crypto::TLbRSA> LbRSA;
};

}  // namespace pvpad
