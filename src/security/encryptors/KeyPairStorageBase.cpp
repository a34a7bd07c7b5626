/*
 * Keeps one device key pair per pad identity through two named items that subclasses read and
 * write. The constructor derives the item names from a hash of the identity and the root keys, and
 * a key source from a build prefix, the PC id and the user. ReadKeyPair reads both items, parses
 * the key record, adds a password when the record has one, and decrypts the private key with AES
 * under the SHA-256 of the source. BuildKeyPair takes the key generator's pair, encrypts it the
 * same way and writes both items. TSecret copies hold every key source and password so they are
 * wiped on each return.
 */
#include "security/encryptors/KeyPairStorageBase.h"

#include <exception>
#include <memory>

#include "KeyPairPrefix.h"  // generated from the build setting
#include "base/FileLog.h"
#include "platform/SystemInfo.h"
#include "security/crypto/Hash.h"
#include "security/crypto/HexFields.h"
#include "security/encryptors/AdobeKeyGen.h"
#include "security/encryptors/Encryptors.h"
#include "security/encryptors/PrivateKey2.h"
#include "security/encryptors/RootKeysProvider.h"
#include "security/keys/EncKey.h"

namespace pvpad {
namespace {

// Every line carries the BuildKeyPair prefix, as only BuildKeyPair logs through this helper.
void StorageLog(const std::string& text) { GetFileLog().AddLine("TKeyPairStorageBase.BuildKeyPair: " + text); }

// Returns the raw 32-byte digest, not hex, because it serves both as the AES-256 key and as the
// stored password hash compared byte for byte.
std::string Sha256Raw(std::string_view data) {
  crypto::TDCP_sha256 sha;
  sha.Init();
  sha.Update(data.data(), uint32_t(data.size()));
  std::string digest(32, '\0');
  sha.Final(digest.data());
  return digest;
}

// Wiped on every way out: key sources, passwords, plain keys.
class TSecret {
 public:
  TSecret() = default;
  explicit TSecret(std::string value) : FValue(std::move(value)) {}
  // Wiping in the destructor means an early return or a thrown exception still clears the value.
  ~TSecret() { Wipe(); }
  // Copying is deleted so no second, unwiped holder of the secret can be made.
  TSecret(const TSecret&) = delete;
  TSecret& operator=(const TSecret&) = delete;
  std::string& operator*() { return FValue; }
  // Overwriting comes before clear() because clear() alone leaves the old bytes in the buffer.
  void Wipe() {
    WipeBytes(FValue.data(), FValue.size());
    FValue.clear();
  }

 private:
  std::string FValue;
};

// AES-256 CBC under the raw SHA-256 of the key source; false on any cipher error.
bool CryptWithKeySource(const std::string& keySource, const std::string& data, bool encrypt, std::string& out) {
  // Hashing gives a 32-byte AES key from a source of any length; the key sits in a TSecret so it
  // is wiped on return or throw.
  TSecret key(Sha256Raw(keySource));
  // Clearing the output on entry and on an exception leaves no partial result after a failure.
  out.clear();
  try {
    // The AES functions may throw; catching here reduces every cipher failure to false for the
    // callers.
    return encrypt ? AESskEncryptString({}, *key, data, out) : AESskDecryptString({}, *key, data, out);
  } catch (const std::exception&) {
    out.clear();
    return false;
  }
}

// A decryption under the wrong key gives bytes, not an error: only text that
// opens as PEM is a key.
bool IsPemText(const std::string& text) { return text.rfind("-----BEGIN ", 0) == 0; }

}  // namespace

uint32_t GetMachineHddId() { return platform::MachineId32(); }

std::string GetWindowsUserName() {
  std::string name = platform::UserName();
  // Truncating to 256 bytes bounds the user name, which goes into both the identity hash and the
  // key source.
  if (name.size() > 256) name.resize(256);
  return name;
}

// The store keeps only a pointer to this identity, so the caller keeps the filled object alive.
void FillKeyPairStorageId(TKeyPairStorageId& Id, const std::string& PadSerial) {
  Id.DeviceSerial = PadSerial;
  Id.HddId = GetMachineHddId();
  Id.UserName = GetWindowsUserName();
}

TKeyPairStorageBase::TKeyPairStorageBase(PKeyPairStorageId PStorageId, bool PasswordRequired)
    : FPStorageId(PStorageId), FPasswordRequired(PasswordRequired) {
  static const TKeyPairStorageId kNone;
  // A null identity is replaced by a static empty one, so the hash and names are still defined.
  if (!FPStorageId) FPStorageId = &kNone;
  const TKeyPairStorageId& id = *FPStorageId;
  // The id is split low byte first, so the hash does not depend on host byte order: 0x11223344
  // gives 44 33 22 11.
  const uint8_t hdd[4] = {uint8_t(id.HddId), uint8_t(id.HddId >> 8), uint8_t(id.HddId >> 16),
                          uint8_t(id.HddId >> 24)};
  crypto::TDCP_sha256 sha;
  sha.Init();
  // Serial, id bytes and user name are hashed back to back with no separator.
  sha.Update(id.DeviceSerial.data(), uint32_t(id.DeviceSerial.size()));
  sha.Update(hdd, sizeof hdd);
  sha.Update(id.UserName.data(), uint32_t(id.UserName.size()));
  FStorageIdHash.assign(32, '\0');
  sha.Final(FStorageIdHash.data());
  // The source is the prefix, then the decimal id, then the user: id 1234 and user "ann" append
  // "1234ann".
  FMainEncryptionKeySource.assign(generated::kKeyPairPrefix, generated::kKeyPairPrefixLength);
  FMainEncryptionKeySource += std::to_string(id.HddId) + id.UserName;
  // Both names join the hex of the identity hash and the hex of the root-keys hash, so new root
  // keys point at new items and the old pair is not found.
  const std::string keysHash = GetRootKeysProvider().GetKeysHash();
  const std::string base = crypto::StringToHex(FStorageIdHash) + crypto::StringToHex(keysHash);
  FCertFileName = base + ".der";
  FKeyFileName = base + ".pem";
}

TKeyPairStorageBase::~TKeyPairStorageBase() {
  // Wipes the key source, which the member holds in plain form for the whole life of the store.
  WipeBytes(FMainEncryptionKeySource.data(), FMainEncryptionKeySource.size());
}

TSignProcessResult TKeyPairStorageBase::ReadKeyPair(std::string& DeviceCert, std::string& PrivateKey) {
  // Clearing the outputs first means that every failure path returns them empty.
  DeviceCert.clear();
  PrivateKey.clear();
  std::string cert, keyText;
  // Both items must read, and the certificate must be non-empty; otherwise the result is sprError.
  if (!ReadData(FCertFileName, cert) || !ReadData(FKeyFileName, keyText) || cert.empty()) return sprError;
  TPrivateKey2 key;
  if (!key.FromString(keyText)) return sprError;
  // A record whose password flag differs from the option is refused in both directions.
  if (key.HasPassword != FPasswordRequired) return sprError;
  // Works on a copy, so appending the password never changes the member source.
  TSecret keySource(FMainEncryptionKeySource);
  if (key.HasPassword) {
    TSecret cached(SigDevPasswordCache());
    // A cached password whose hash matches is used without a prompt.
    if (!(*cached).empty() && Sha256Raw(*cached) == key.PasswordHash) {
      *keySource += *cached;
    } else {
      // The prompt gets the stored hash; an empty optional means the user cancelled.
      std::optional<std::string> entered = PromptDevicePassword(key.PasswordHash);
      if (!entered) return sprCancelled;
      TSecret password(*entered);
      // TSecret holds its own copy, so the optional's bytes are wiped here.
      WipeBytes(entered->data(), entered->size());
      // A prompt hands back only the password of this hash; anything else
      // would decrypt to noise.
      if (Sha256Raw(*password) != key.PasswordHash) return sprError;
      *keySource += *password;
      // Cached only after the hash matched, so the next read opens without a prompt.
      SetSigDevPasswordCache(*password);
    }
  }
  std::string plain;
  // A wrong key decrypts to noise rather than failing, so the PEM test is what rejects it.
  if (!CryptWithKeySource(*keySource, key.EncryptedKey, false, plain) || !IsPemText(plain)) {
    WipeBytes(plain.data(), plain.size());
    return sprError;
  }
  // The outputs are set only once every check has passed.
  DeviceCert = std::move(cert);
  PrivateKey = std::move(plain);
  return sprOk;
}

TSignProcessResult TKeyPairStorageBase::BuildKeyPair(const TParamStrParser& PSP, const std::string& DeviceName,
                                                     const platform::LocalTime& CertTimeStamp,
                                                     std::string& DeviceCert, std::string& PrivateKey) {
  StorageLog("entering.");
  DeviceCert.clear();
  PrivateKey.clear();
  // The result stays sprError unless the prompt is cancelled or the whole store succeeds.
  TSignProcessResult result = sprError;
  // Replacing a protected pair because the option is off would give a valid
  // certificate without its password.
  bool protectedPairStored = false;
  // With the option on, any stored pair is replaced, so the check runs only with the option off.
  if (!FPasswordRequired) {
    std::string stored;
    TPrivateKey2 old;
    // A read or parse failure counts as no protected pair, and generation goes ahead.
    protectedPairStored = ReadData(FKeyFileName, stored) && old.FromString(stored) && old.HasPassword;
  }
  if (protectedPairStored) {
    StorageLog("a password-protected key pair is stored and is not replaced.");
  } else {
    std::shared_ptr<TAdobeKeyGen> gen = GetAdobeKeyGen();
    const TKeyPairStorageId& id = *FPStorageId;
    // If generation fails, nothing is written and the result stays sprError.
    if (gen->GenerateDeviceKeyPair(PSP, DeviceName, id.HddId, id.UserName, CertTimeStamp, {})) {
      TPrivateKey2 key;
      TSecret keySource(FMainEncryptionKeySource);
      TSecret password;
      if (FPasswordRequired) {
        std::optional<std::string> entered = PromptNewDevicePassword();
        if (entered) {
          *password = *entered;
          WipeBytes(entered->data(), entered->size());
          // The record keeps only the password hash; the password itself is appended to the key
          // source.
          key.HasPassword = true;
          key.PasswordHash = Sha256Raw(*password);
          *keySource += *password;
        } else {
          // Wiping the source makes the empty test below skip encryption and writing, leaving
          // sprCancelled.
          keySource.Wipe();
          result = sprCancelled;
        }
      }
      // The encrypted key must be at most 65535 bytes to fit a field of the key record.
      if (!(*keySource).empty() && CryptWithKeySource(*keySource, gen->PrivateKey(), true, key.EncryptedKey) &&
          key.EncryptedKey.size() <= 0xFFFF) {
        // The password is cached before writing, so a ReadKeyPair that follows does not prompt.
        if (key.HasPassword) SetSigDevPasswordCache(*password);
        // WriteData reports nothing, so sprOk stands even when a store skipped the write.
        WriteData(FCertFileName, gen->PublicKey());
        WriteData(FKeyFileName, key.GetAsString());
        DeviceCert = gen->PublicKey();
        PrivateKey = gen->PrivateKey();
        result = sprOk;
      }
    }
  }
  StorageLog("exiting.");
  return result;
}

}  // namespace pvpad
