#pragma once
// Real-time decryption of an encrypting pad's pen reports. At a capture start
// the pad wraps its data key under a zero preliminary hash (AES) and the
// host's public key 1 (RSA); the host's private key 1 unwraps it, and from then
// on bytes 2 to 17 of every pen report (one AES block) are decrypted as the
// report arrives, with one key schedule for the whole capture.
//
// Threads: Reset, MarkPending and PrepareDecryption run on the thread that
// starts the capture; the pen-data handler asks PenReportAction and decrypts
// on the pad library's thread. FActive and FPending are atomic; the key and its
// schedule are guarded by FKeyLock, a leaf (nothing is called while it is
// held; never taken with BioDataLock held).
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "devices/hid/HidPenDecryption.h"
#include "security/encryptors/AesEncryptors.h"
#include "security/keys/EncKey.h"

namespace pvpad {

class THidInputVGEncrypted;

class TRealTimeDecryptor final : public THidPenDecryption {
 public:
  static constexpr uint32_t kHashSize = 32;  // the zero preliminary hash, the wrapping AES-256 key

  TRealTimeDecryptor() = default;
  ~TRealTimeDecryptor() { TRealTimeDecryptor::Reset(); }
  TRealTimeDecryptor(const TRealTimeDecryptor&) = delete;
  TRealTimeDecryptor& operator=(const TRealTimeDecryptor&) = delete;

  // Inactive, not pending; the key and its schedule wiped.
  void Reset() override;
  // Pen reports are held from now on, until a key is in place or Reset: the
  // capture start marks it before the pad goes into sign mode.
  void MarkPending() override { FPending.store(true); }
  // Makes the open pad wrap its data key under a zero preliminary hash and
  // unwraps it with the host's RSA private key 1 (PEM text). True: active.
  // False leaves it inactive (still pending when it was: the caller drops
  // what was held and resets).
  bool PrepareDecryption(THidInputVGEncrypted& ADevice, const std::string& PrivateKey1) override;
  // Fills the second 64-byte report from the first, bytes 2 to 17 decrypted
  // when a key is in place; never fails (a report it cannot decrypt is copied
  // unchanged). True when it decrypted.
  bool DecryptReport(const uint8_t* pEncryptedReport, uint8_t* pDecryptedReport);

  bool Active() const { return FActive.load(); }
  bool Pending() const { return FPending.load(); }

  THidPenAction PenReportAction() const noexcept override;
  bool DecryptPenReport(const uint8_t* report, uint8_t* decrypted) noexcept override;

 private:
  // Puts the unwrapped key in place and makes its schedule; false for a
  // length AES does not take as it stands.
  bool StoreKey(const std::string& keyBytes);

  std::atomic<bool> FActive{false};
  std::atomic<bool> FPending{false};
  std::mutex FKeyLock;  // FAesKey, FSchedule
  std::unique_ptr<TEncKey> FAesKey;
  TBlockAESPreparedKey FSchedule;
  TBlockAESEncryptor FDecryptor;
};

// The library's one decryptor, from load to unload (kept by the library root).
TRealTimeDecryptor& GetRealTimeDecryptor();

}  // namespace pvpad
