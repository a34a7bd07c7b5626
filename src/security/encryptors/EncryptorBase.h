#pragma once
// The one interface every encryption goes through, and the worker thread of
// its asynchronous forms. An encryptor belongs to one thread; while a worker
// runs (BusyEvent signalled) no other operation may run on the encryptor.
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>

#include "platform/Event.h"
#include "security/keys/EncKey.h"

namespace pvpad {

enum TOperationKind : uint8_t { okEncrypt = 0, okDecrypt = 1 };

// An operation's output block; the caller owns it.
using TEncBlock = std::unique_ptr<uint8_t[]>;
using TEncKeyOut = std::unique_ptr<TEncKey>;

// Told on the worker thread when an asynchronous operation has finished and
// BusyEvent is reset. Called with `User` only; null `Done` means nobody is told.
struct TEncryptorParent {
  void (*Done)(void* user) = nullptr;
  void* User = nullptr;
};

class TEncryptorThreadBase {
 public:
  explicit TEncryptorThreadBase(TOperationKind operation, const TEncryptorParent& parent)
      : Operation(operation), Parent(parent) {}
  virtual ~TEncryptorThreadBase();
  TEncryptorThreadBase(const TEncryptorThreadBase&) = delete;
  TEncryptorThreadBase& operator=(const TEncryptorThreadBase&) = delete;

  // Signals BusyEvent and runs Execute on a new thread.
  void Start();
  // Waits for the thread to end (at once when it never started or has been joined).
  void WaitFor();

  const TOperationKind Operation;
  platform::Event BusyEvent{true, false};
  std::atomic<int32_t> AsyncResult{0};
  const TEncryptorParent Parent;

 protected:
  // The operation; its output size is the result. An exception gives 0.
  virtual int32_t Execute() = 0;

 private:
  void Run() noexcept;
  std::thread FThread;
};

class TEncryptorBase {
 public:
  explicit TEncryptorBase(const TEncryptorParent& AParent = {}) : FParent(AParent) {}
  virtual ~TEncryptorBase() = default;
  TEncryptorBase(const TEncryptorBase&) = delete;
  TEncryptorBase& operator=(const TEncryptorBase&) = delete;

  // The worker of the last asynchronous operation, or null.
  virtual TEncryptorThreadBase* GetWorkerThread() = 0;
  virtual bool GetKeyPair(int32_t Length, TEncKeyOut& PublicKey, TEncKeyOut& PrivateKey, int32_t Iterations) = 0;
  bool GetKeyPair(int32_t Length, TEncKeyOut& PublicKey, TEncKeyOut& PrivateKey) {
    return GetKeyPair(Length, PublicKey, PrivateKey, 20);
  }
  bool GetKeyPair(int32_t Length, TEncKeyOut& PublicKey, TEncKeyOut& PrivateKey, const std::string& FirstName,
                  const std::string& LastName, const std::string& Company, const std::string& Annotation) {
    return GetKeyPair(Length, PublicKey, PrivateKey, FirstName, LastName, Company, Annotation, 20);
  }
  // The pair of the 4-argument form, both keys stamped with the names, Version 2
  // and one new GUID.
  virtual bool GetKeyPair(int32_t Length, TEncKeyOut& PublicKey, TEncKeyOut& PrivateKey,
                          const std::string& FirstName, const std::string& LastName, const std::string& Company,
                          const std::string& Annotation, int32_t Iterations);

  // The output goes to a new block in DestData; the result is its valid size,
  // 0 (or negative) on failure.
  virtual int32_t Encrypt(TEncBlock& DestData, const void* SourceData, uint32_t Size, const TEncKey& Key) = 0;
  virtual int32_t Decrypt(TEncBlock& DestData, const void* SourceData, uint32_t Size, const TEncKey& Key) = 0;
  // DestData gets its block before the worker starts; it must outlive the
  // worker (see GetWorkerThread()->BusyEvent).
  virtual void AsyncEncrypt(TEncBlock& DestData, const void* SourceData, uint32_t Size, const TEncKey& Key) = 0;
  virtual void AsyncDecrypt(TEncBlock& DestData, const void* SourceData, uint32_t Size, const TEncKey& Key) = 0;

  // The last worker's result; 0 without one.
  int32_t GetAsyncResult();

 protected:
  TEncryptorParent FParent;
};

// Waits for the worker (whose completion call may still ask the encryptor for
// it), then frees it.
template <class TWorker>
void ReleaseWorker(std::unique_ptr<TWorker>& worker) {
  if (worker) worker->WaitFor();
  worker.reset();
}

// A random GUID (version 4); all zero when the random source fails.
TEncGuid NewRandomGuid();

}  // namespace pvpad
