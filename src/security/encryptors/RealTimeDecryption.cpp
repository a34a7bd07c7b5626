#include "security/encryptors/RealTimeDecryption.h"

#include <cstring>
#include <exception>

#include "base/FileLog.h"
#include "base/Log.h"
#include "devices/hid/HidInputVGEncrypted.h"
#include "security/crypto/Aes.h"
#include "security/encryptors/Encryptors.h"

namespace pvpad {
namespace {


constexpr uint32_t kBlockAt = 2;     // the two samples: bytes 2 to 17
using crypto::kBlockSize;

// Wipes an 8-bit string holding key bytes when it goes.
struct TWipedText {
  std::string Text;
  TWipedText() = default;
  TWipedText(const TWipedText&) = delete;
  TWipedText& operator=(const TWipedText&) = delete;
  ~TWipedText() { WipeBytes(Text.data(), Text.size()); }
};

}  // namespace

void TRealTimeDecryptor::Reset() {
  FPending.store(false);
  // Inactive before the key goes, so the handler stops asking for it.
  FActive.store(false);
  std::scoped_lock hold(FKeyLock);
  FSchedule.Clear();
  FAesKey.reset();
}

THidPenAction TRealTimeDecryptor::PenReportAction() const noexcept {
  if (FActive.load(std::memory_order_acquire)) return THidPenAction::Decrypt;
  return FPending.load(std::memory_order_acquire) ? THidPenAction::Hold : THidPenAction::Pass;
}

bool TRealTimeDecryptor::DecryptPenReport(const uint8_t* report, uint8_t* decrypted) noexcept {
  return DecryptReport(report, decrypted);
}

bool TRealTimeDecryptor::DecryptReport(const uint8_t* pEncryptedReport, uint8_t* pDecryptedReport) {
  if (pEncryptedReport == nullptr || pDecryptedReport == nullptr) return false;
  std::memmove(pDecryptedReport, pEncryptedReport, kReportSize);
  if (!FActive.load(std::memory_order_acquire)) return false;
  uint8_t block[kBlockSize];
  std::scoped_lock hold(FKeyLock);
  if (!FAesKey || FDecryptor.Decrypt(block, pEncryptedReport + kBlockAt, kBlockSize, FSchedule) != int32_t(kBlockSize))
    return false;
  std::memcpy(pDecryptedReport + kBlockAt, block, kBlockSize);
  return true;
}

bool TRealTimeDecryptor::StoreKey(const std::string& keyBytes) {
  if (keyBytes.size() != 16 && keyBytes.size() != 24 && keyBytes.size() != 32) return false;
  auto key = std::make_unique<TEncKey>();
  key->Algorithm = eaAES;
  key->KeyType = ektPublic;
  key->Purpose = ekpBiodata;
  key->Size = static_cast<uint16_t>(keyBytes.size() * 8);
  key->SetData1(keyBytes.data(), static_cast<uint16_t>(keyBytes.size()));
  std::scoped_lock hold(FKeyLock);
  FSchedule.Prepare(*key, false);
  FAesKey = std::move(key);
  return true;
}

bool TRealTimeDecryptor::PrepareDecryption(THidInputVGEncrypted& ADevice, const std::string& PrivateKey1) {
  FActive.store(false);
  {
    // No key of an earlier capture survives, whatever this one gives.
    std::scoped_lock hold(FKeyLock);
    FSchedule.Clear();
    FAesKey.reset();
  }
  try {
    // The pad wraps its data key under the preliminary hash; a hash it did not
    // take would leave a key that unwraps to garbage, which ECB cannot tell.
    const uint8_t zeroHash[kHashSize] = {};
    if (!ADevice.SetPreliminaryDocumentHash(zeroHash, kHashSize)) {
      Log("TRealTimeDecryptor.PrepareDecryption: the pad did not take the preliminary hash.");
      return false;
    }
    const std::string wrapped = ADevice.GetEncryptedAesKey();
    if (wrapped.empty()) {
      Log("TRealTimeDecryptor.PrepareDecryption: the pad gave no data key.");
      return false;
    }
    if (PrivateKey1.empty() || PrivateKey1.size() > 0xFFFF) {
      Log("TRealTimeDecryptor.PrepareDecryption: private key 1 is missing or too long.");
      return false;
    }
    TEncKey privateKey;
    privateKey.KeyType = ektPrivate;
    privateKey.Algorithm = eaRsaOpenSsl;
    privateKey.SetData1(PrivateKey1.data(), static_cast<uint16_t>(PrivateKey1.size()));
    TWipedText aesWrapped, keyBytes;
    if (!DecryptStringWithKey({}, privateKey, wrapped, aesWrapped.Text) || aesWrapped.Text.empty()) {
      Log("TRealTimeDecryptor.PrepareDecryption: the data key cannot be unwrapped with private key 1.");
      return false;
    }
    const std::string zeroKey(kHashSize, '\0');
    if (!BlockAESDecryptString({}, zeroKey, aesWrapped.Text, keyBytes.Text) || keyBytes.Text.empty()) {
      Log("TRealTimeDecryptor.PrepareDecryption: the unwrapped data key is no whole AES block.");
      return false;
    }
    // A length the hex-key rule would cut or pad is no key of the pad's.
    if (!StoreKey(keyBytes.Text)) {
      Log("TRealTimeDecryptor.PrepareDecryption: an unwrapped data key of " + std::to_string(keyBytes.Text.size()) +
            " bytes is refused.");
      return false;
    }
  } catch (const std::exception& e) {
    Log(std::string("TRealTimeDecryptor.PrepareDecryption: exception. ") + e.what());
    return false;
  }
  // Active before no longer pending: the handler never sees a gap that passes
  // encrypted reports on.
  FActive.store(true, std::memory_order_release);
  FPending.store(false, std::memory_order_release);
  return true;
}

}  // namespace pvpad
