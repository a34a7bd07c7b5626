/*
 * Blowfish runs on one cipher object owned by the encryptor, either inline (Run) or on a worker
 * thread (Start). Both paths first release any previous worker, so no thread still uses the cipher
 * when InitBlowfishKey keys it again. The worker keeps its own copy of the source, writes straight
 * into the DestData buffer that Start allocated, and burns the cipher when it is done. The
 * destructor releases the worker before burning the cipher the worker refers to.
 */
#include "security/encryptors/BlowfishEncryptor.h"

#include <cstring>

#include "security/encryptors/AesEncryptors.h"

namespace pvpad {

// Runs the encryptor's own (already keyed) cipher on a copy of the source.
class TBlowfishThread final : public TEncryptorThreadBase {
 public:
  // be is a reference to the encryptor's cipher, not a copy. The encryptor re-keys it only after
  // releasing this thread.
  TBlowfishThread(TOperationKind kind, const TEncryptorParent& parent, crypto::TDCP_blowfish& cipher,
                  const void* source, uint32_t size, uint8_t* dest)
      : TEncryptorThreadBase(kind, parent),
        be(cipher),
        SourceData(static_cast<const uint8_t*>(source), static_cast<const uint8_t*>(source) + size),
        DestData(dest),
        Size(size) {}
  // Waits for Execute to finish before wiping the copy, so the thread never reads wiped bytes.
  ~TBlowfishThread() override {
    WaitFor();
    WipeBytes(SourceData.data(), SourceData.size());
  }

 protected:
  int32_t Execute() override {
    if (Operation == okEncrypt)
      be.Encrypt(SourceData.data(), DestData, Size);
    else
      be.Decrypt(SourceData.data(), DestData, Size);
    // The key state is burned after each operation, so every call keys the cipher again.
    be.Burn();
    return static_cast<int32_t>(Size);
  }

 private:
  crypto::TDCP_blowfish& be;
  std::vector<uint8_t> SourceData;
  uint8_t* DestData;
  uint32_t Size;
};

void InitBlowfishKey(crypto::TDCP_blowfish& cipher, const TEncKey& Key) {
  cipher.Init(Key.Data1(), Key.Data1Size(), nullptr);
}

TBlowfishEncryptor::TBlowfishEncryptor(const TEncryptorParent& AParent)
    : TEncryptorBase(AParent), be(std::make_unique<crypto::TDCP_blowfish>()) {}

TBlowfishEncryptor::~TBlowfishEncryptor() {
  // The worker is stopped before the cipher it refers to is burned and freed with be.
  ReleaseWorker(Thread);
  be->Burn();
}

TEncryptorThreadBase* TBlowfishEncryptor::GetWorkerThread() { return Thread.get(); }

bool TBlowfishEncryptor::GetKeyPair(int32_t, TEncKeyOut& PublicKey, TEncKeyOut& PrivateKey, int32_t) {
  PrivateKey.reset();
  PublicKey = MakeRandomKey(eaBlowfish, 56);
  return PublicKey != nullptr;
}

int32_t TBlowfishEncryptor::Run(TEncBlock& DestData, const void* SourceData, uint32_t Size, const TEncKey& Key,
                                TOperationKind kind) {
  DestData.reset();
  // A null source with Size 0 is accepted: an empty run that returns 0 with a one-byte buffer.
  if (Size > INT32_MAX || (SourceData == nullptr && Size > 0)) return 0;
  // A previous asynchronous run must end before the shared cipher is re-keyed.
  ReleaseWorker(Thread);
  InitBlowfishKey(*be, Key);
  // At least one byte is allocated, so Size 0 still yields a non-null DestData.
  TEncBlock out(new uint8_t[Size > 0 ? Size : 1]);
  if (kind == okEncrypt)
    be->Encrypt(SourceData, out.get(), Size);
  else
    be->Decrypt(SourceData, out.get(), Size);
  // Burning right after the run leaves no key schedule in the object between calls.
  be->Burn();
  DestData = std::move(out);
  return static_cast<int32_t>(Size);
}

int32_t TBlowfishEncryptor::Encrypt(TEncBlock& DestData, const void* SourceData, uint32_t Size, const TEncKey& Key) {
  return Run(DestData, SourceData, Size, Key, okEncrypt);
}

int32_t TBlowfishEncryptor::Decrypt(TEncBlock& DestData, const void* SourceData, uint32_t Size, const TEncKey& Key) {
  return Run(DestData, SourceData, Size, Key, okDecrypt);
}

void TBlowfishEncryptor::Start(TEncBlock& DestData, const void* SourceData, uint32_t Size, const TEncKey& Key,
                               TOperationKind kind) {
  ReleaseWorker(Thread);
  DestData.reset();
  // The same checks as Run, but Start throws instead of returning 0.
  if (Size > INT32_MAX || (SourceData == nullptr && Size > 0)) throw std::invalid_argument("Blowfish: no data");
  InitBlowfishKey(*be, Key);
  DestData.reset(new uint8_t[Size > 0 ? Size : 1]);
  // The thread writes through a raw pointer into DestData's buffer. The caller must keep that
  // block alive until the worker has finished.
  Thread = std::make_unique<TBlowfishThread>(kind, FParent, *be, SourceData, Size, DestData.get());
  Thread->Start();
}

void TBlowfishEncryptor::AsyncEncrypt(TEncBlock& DestData, const void* SourceData, uint32_t Size,
                                      const TEncKey& Key) {
  Start(DestData, SourceData, Size, Key, okEncrypt);
}

void TBlowfishEncryptor::AsyncDecrypt(TEncBlock& DestData, const void* SourceData, uint32_t Size,
                                      const TEncKey& Key) {
  Start(DestData, SourceData, Size, Key, okDecrypt);
}

}  // namespace pvpad
