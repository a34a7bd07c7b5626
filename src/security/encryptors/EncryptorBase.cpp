/*
 * Runs an encryptor's operation on its own thread and publishes its result, stamps generated key
 * pairs with owner names and one shared GUID, and makes random version-4 GUIDs. Start sets
 * BusyEvent before the thread exists, so a caller checking right after Start already sees it busy.
 * Run clears BusyEvent only once AsyncResult holds the final size, and the destructor joins the
 * thread.
 */
#include "security/encryptors/EncryptorBase.h"

#include "platform/Random.h"
#include "platform/ThreadTop.h"

namespace pvpad {

TEncryptorThreadBase::~TEncryptorThreadBase() { WaitFor(); }

void TEncryptorThreadBase::Start() {
  BusyEvent.Set();
  FThread = std::thread([this] { Run(); });
}

void TEncryptorThreadBase::WaitFor() {
  // The worker's own Done callback may reach this; a std::thread joining itself throws, so a call
  // from the worker returns at once.
  if (FThread.joinable() && FThread.get_id() != std::this_thread::get_id()) FThread.join();
}

void TEncryptorThreadBase::Run() noexcept {
  // Readers see 0 while the operation runs, because BusyEvent is reset only after the result is
  // stored.
  AsyncResult.store(0);
  int32_t result = 0;
  // A failed run answers 0; what it threw is reported, as on every thread's top.
  platform::RunThreadTop("TEncryptorThread.Execute", [&] { result = Execute(); });
  AsyncResult.store(result);
  BusyEvent.Reset();
  if (Parent.Done) platform::RunThreadTop("TEncryptorThread.Execute", [&] { Parent.Done(Parent.User); });
}

bool TEncryptorBase::GetKeyPair(int32_t Length, TEncKeyOut& PublicKey, TEncKeyOut& PrivateKey,
                                const std::string& FirstName, const std::string& LastName,
                                const std::string& Company, const std::string& Annotation, int32_t Iterations) {
  const bool result = GetKeyPair(Length, PublicKey, PrivateKey, Iterations);
  const TEncGuid guid = NewRandomGuid();
  // Both keys are stamped whenever they are present, even when the pair call returned false.
  for (TEncKeyOut* key : {&PublicKey, &PrivateKey}) {
    if (!*key) continue;
    (*key)->Version = 2;
    (*key)->FirstName = FirstName;
    (*key)->LastName = LastName;
    (*key)->Company = Company;
    (*key)->Annotation = Annotation;
    (*key)->GUID = guid;
  }
  return result;
}

int32_t TEncryptorBase::GetAsyncResult() {
  TEncryptorThreadBase* worker = GetWorkerThread();
  return worker ? worker->AsyncResult.load() : 0;
}

TEncGuid NewRandomGuid() {
  uint8_t bytes[16] = {};
  try {
    platform::RandomBytes(bytes, sizeof bytes);
  } catch (const std::exception&) {
    return {};
  }
  // D3 takes bytes 6 and 7 low byte first, so byte 7's high nibble is D3's top nibble: 0xA5
  // becomes 0x45. Byte 8 is D4[0]: 0xFF becomes 0xBF.
  bytes[7] = static_cast<uint8_t>((bytes[7] & 0x0F) | 0x40);  // D3's high nibble: version 4
  bytes[8] = static_cast<uint8_t>((bytes[8] & 0x3F) | 0x80);  // variant 1
  TEncGuid g;
  g.D1 = uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 | uint32_t(bytes[3]) << 24;
  g.D2 = static_cast<uint16_t>(bytes[4] | bytes[5] << 8);
  g.D3 = static_cast<uint16_t>(bytes[6] | bytes[7] << 8);
  for (int i = 0; i < 8; ++i) g.D4[i] = bytes[8 + i];
  return g;
}

}  // namespace pvpad
