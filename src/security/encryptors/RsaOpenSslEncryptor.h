#pragma once
// RSA through OpenSSL (PKCS#1 v1.5 padding), keys as PEM text (a public key
// may also be DER). Never raises: failures are logged and give 0 or -1.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "security/encryptors/EncryptorBase.h"

namespace pvpad {

class TRsaOpenSslThread;

class TRsaOpenSslEncryptor final : public TEncryptorBase {
 public:
  // A seed (SeedLen > 0) goes to OpenSSL's random generator.
  TRsaOpenSslEncryptor(const TEncryptorParent& AParent = {}, const void* SeedPtr = nullptr, int32_t SeedLen = 0);
  ~TRsaOpenSslEncryptor() override;
  using TEncryptorBase::GetKeyPair;
  TEncryptorThreadBase* GetWorkerThread() override;
  bool GetKeyPair(int32_t Length, TEncKeyOut& PublicKey, TEncKeyOut& PrivateKey, int32_t Iterations) override;
  // Public key: encryption; private key: a raw PKCS#1 v1.5 signature block.
  int32_t Encrypt(TEncBlock& DestData, const void* SourceData, uint32_t Size, const TEncKey& Key) override;
  int32_t Decrypt(TEncBlock& DestData, const void* SourceData, uint32_t Size, const TEncKey& Key) override;
  // Does nothing.
  void AsyncEncrypt(TEncBlock& DestData, const void* SourceData, uint32_t Size, const TEncKey& Key) override;
  // The output block (the key's size) is made before the worker starts; a key
  // that cannot be read starts no worker and leaves DestData empty.
  void AsyncDecrypt(TEncBlock& DestData, const void* SourceData, uint32_t Size, const TEncKey& Key) override;

 private:
  std::unique_ptr<TRsaOpenSslThread> Thread;
};

}  // namespace pvpad
