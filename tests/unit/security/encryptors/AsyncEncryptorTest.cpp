// The asynchronous encryptors: the completion callback comes after the result,
// on the worker; destroying an encryptor mid-run waits; a worker's exception
// gives 0.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>

#include "KeyTestSupport.h"
#include "SanitizerBuild.h"
#include "../crypto/OracleSupport.h"
#include "security/encryptors/BlowfishEncryptor.h"
#include "security/encryptors/OpenSsl.h"
#include "security/encryptors/RsaEncryptor.h"
#include "security/encryptors/RsaOpenSslEncryptor.h"

namespace pvpad {
namespace {

// Seeded bytes as a std::string, for APIs that take char data.
std::string Seeded(size_t n, uint32_t seed) {
  const auto v = test::SeededBytes(n, seed);
  return std::string(v.begin(), v.end());
}

// What the callback saw when it was called.
struct TCompletion {
  // Must be set before the worker finishes, because Done reads the result through it.
  TEncryptorBase* encryptor = nullptr;
  std::atomic<int> calls{0};
  // These start values differ from any expected outcome, so a callback that never ran cannot pass
  // the checks.
  std::atomic<int32_t> resultSeen{-5};
  std::atomic<bool> busySeen{true};
  std::atomic<bool> onWorker{false};
  std::thread::id caller = std::this_thread::get_id();
  platform::Event done{true, false};

  // Runs on the worker. It records the result and whether BusyEvent was still set, compares the
  // thread with the creating thread, and then signals done.
  static void Done(void* user) {
    auto* c = static_cast<TCompletion*>(user);
    c->resultSeen = c->encryptor->GetAsyncResult();
    c->busySeen = c->encryptor->GetWorkerThread()->BusyEvent.IsSet();
    c->onWorker = std::this_thread::get_id() != c->caller;
    c->calls++;
    c->done.Set();
  }
  // Passes this object as the callback's user pointer, so it must outlive the encryptor.
  TEncryptorParent Parent() { return {&TCompletion::Done, this}; }
};

TEncKey Key(TEncAlgorithm algorithm, const std::string& bytes) {
  TEncKey key;
  key.Algorithm = algorithm;
  key.SetData1(bytes.data(), uint16_t(bytes.size()));
  return key;
}

TEST(AsyncEncryptor, BlowfishResultComesBeforeTheCallbackOnTheWorker) {
  TCompletion c;
  TBlowfishEncryptor bf(c.Parent());
  c.encryptor = &bf;
  const TEncKey key = Key(eaBlowfish, Seeded(16, 1));
  std::string data = Seeded(1000, 2);
  TEncBlock async;
  bf.AsyncEncrypt(async, data.data(), uint32_t(data.size()), key);
  ASSERT_NE(async, nullptr);  // the block exists before the worker runs
  // The source is overwritten right after the call; the result still matches a synchronous
  // encryption of the original, so the worker cannot be reading this buffer.
  data.assign(data.size(), 'x');  // the worker has its own copy of the source
  ASSERT_TRUE(c.done.Wait(10000));
  // Wait(0) returning false means the busy event is already cleared.
  ASSERT_TRUE(bf.GetWorkerThread()->BusyEvent.Wait(0) == false);
  EXPECT_EQ(c.calls.load(), 1);
  EXPECT_EQ(c.resultSeen.load(), 1000);
  EXPECT_FALSE(c.busySeen.load());
  EXPECT_TRUE(c.onWorker.load());
  EXPECT_EQ(bf.GetAsyncResult(), 1000);

  TBlowfishEncryptor sync;
  TEncBlock expected;
  const std::string original = Seeded(1000, 2);
  ASSERT_EQ(sync.Encrypt(expected, original.data(), uint32_t(original.size()), key), 1000);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(async.get()), 1000),
            std::string(reinterpret_cast<char*>(expected.get()), 1000));
}

TEST(AsyncEncryptor, DestroyingMidRunWaitsForTheWorker) {
  // Long enough for the destructor to come while the worker still decrypts.
  const std::string data = Seeded(test::kAddressSanitizer ? 1 << 20 : 8 << 20, 3);
  const TEncKey key = Key(eaBlowfish, Seeded(56, 4));
  TCompletion c;
  TEncBlock async;
  {
    TBlowfishEncryptor bf(c.Parent());
    c.encryptor = &bf;
    bf.AsyncDecrypt(async, data.data(), uint32_t(data.size()), key);
  }  // waits here
  // Exactly one callback with the full length right after the scope shows the destructor waited
  // for the worker.
  EXPECT_EQ(c.calls.load(), 1);
  EXPECT_EQ(c.resultSeen.load(), int32_t(data.size()));
  TBlowfishEncryptor sync;
  TEncBlock expected;
  ASSERT_EQ(sync.Decrypt(expected, data.data(), uint32_t(data.size()), key), int32_t(data.size()));
  EXPECT_EQ(memcmp(async.get(), expected.get(), data.size()), 0);
}

TEST(AsyncEncryptor, RsaEngineWorkerExceptionGivesZero) {
  TCompletion c;
  TRSAEncryptor rsa(c.Parent());
  c.encryptor = &rsa;
  TEncKeyOut pub, priv;
  ASSERT_TRUE(rsa.GetKeyPair(512, pub, priv));
  // A good round trip first.
  TEncBlock enc;
  rsa.AsyncEncrypt(enc, "async rsa", 9, *pub);
  ASSERT_TRUE(c.done.Wait(10000));
  // A 512-bit key gives one 64-byte block for the 9-byte message.
  ASSERT_EQ(c.resultSeen.load(), 64);
  // Resetting before each run makes Wait see only that run's callback.
  c.done.Reset();
  TEncBlock dec;
  rsa.AsyncDecrypt(dec, enc.get(), 64, *priv);
  ASSERT_TRUE(c.done.Wait(10000));
  ASSERT_EQ(rsa.GetAsyncResult(), 9);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(dec.get()), 9), "async rsa");
  // 64 bytes of zeros are no PKCS#1 block: the engine raises inside the worker.
  c.done.Reset();
  const std::string zeros(64, '\0');
  rsa.AsyncDecrypt(dec, zeros.data(), 64, *priv);
  ASSERT_TRUE(c.done.Wait(10000));
  // The engine's exception ends as result 0, and the callback still runs, which makes three calls
  // in total.
  EXPECT_EQ(c.resultSeen.load(), 0);
  EXPECT_EQ(rsa.GetAsyncResult(), 0);
  EXPECT_EQ(c.calls.load(), 3);
}

TEST(AsyncEncryptor, OpenSslDecryptionWritesOnlyTheBlockMadeBeforeItStarted) {
  ASSERT_TRUE(InitOpenSsl());
  TCompletion c;
  TRsaOpenSslEncryptor rsa(c.Parent());
  c.encryptor = &rsa;
  TEncKeyOut pub, priv;
  ASSERT_TRUE(rsa.GetKeyPair(1024, pub, priv));
  TEncBlock enc;
  ASSERT_EQ(rsa.Encrypt(enc, "openssl async", 13, *pub), 128);
  TEncBlock dec;
  // The output block is allocated before the worker starts; its pointer is kept to show the worker
  // writes into that same block.
  rsa.AsyncDecrypt(dec, enc.get(), 128, *priv);
  ASSERT_NE(dec, nullptr);
  uint8_t* block = dec.get();
  ASSERT_TRUE(c.done.Wait(10000));
  EXPECT_EQ(dec.get(), block);
  EXPECT_EQ(c.resultSeen.load(), 13);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(dec.get()), 13), "openssl async");
  // Encryption has no asynchronous form; an unreadable key starts no worker.
  TEncBlock none;
  // Encryption starts no worker, so the block stays null.
  rsa.AsyncEncrypt(none, "x", 1, *pub);
  EXPECT_EQ(none, nullptr);
  TEncKey garbage = Key(eaRsaOpenSsl, "garbage");
  garbage.KeyType = ektPrivate;
  rsa.AsyncDecrypt(none, enc.get(), 128, garbage);
  EXPECT_EQ(none, nullptr);
  // The unreadable key is refused before any worker thread is created, and the result stays 0.
  EXPECT_EQ(rsa.GetWorkerThread(), nullptr);
  EXPECT_EQ(rsa.GetAsyncResult(), 0);
}

}  // namespace
}  // namespace pvpad
