#pragma once
// The stored device key pair of an emulated pad, one per pad, PC and user:
// the certificate (DER) and the private key (PEM), the key AES-encrypted under
// a key derived from the pad, the PC, the user and, optionally, a password.
// Subclasses say where the two items live.
#include <cstdint>
#include <string>

#include "model/ParamStrParser.h"
#include "platform/Time.h"
#include "security/encryptors/DevicePassword.h"

namespace pvpad {

struct TKeyPairStorageId {
  std::string DeviceSerial;  // the pad's UniqueID, 8-bit
  uint32_t HddId = 0;        // the PC's identity
  std::string UserName;      // 8-bit
};
using PKeyPairStorageId = const TKeyPairStorageId*;

// The PC's 32-bit identity (the machine id) and the user's name.
uint32_t GetMachineHddId();
std::string GetWindowsUserName();
void FillKeyPairStorageId(TKeyPairStorageId& Id, const std::string& PadSerial);

class TKeyPairStorageBase {
 public:
  // `PasswordRequired`: option 0x400 (PVPAD_OPT_KEY_PAIR_PASSWORD).
  TKeyPairStorageBase(PKeyPairStorageId PStorageId, bool PasswordRequired);
  virtual ~TKeyPairStorageBase();
  TKeyPairStorageBase(const TKeyPairStorageBase&) = delete;
  TKeyPairStorageBase& operator=(const TKeyPairStorageBase&) = delete;

  // The stored pair; sprCancelled when the password prompt was cancelled.
  TSignProcessResult ReadKeyPair(std::string& DeviceCert, std::string& PrivateKey);
  // Generates a pair, asks a new password under option 0x400, stores it and
  // hands it out. A stored password-protected pair is never replaced while
  // option 0x400 is clear.
  TSignProcessResult BuildKeyPair(const TParamStrParser& PSP, const std::string& DeviceName,
                                  const platform::LocalTime& CertTimeStamp, std::string& DeviceCert,
                                  std::string& PrivateKey);

  const std::string& CertFileName() const { return FCertFileName; }
  const std::string& KeyFileName() const { return FKeyFileName; }

 protected:
  virtual void WriteData(const std::string& Name, const std::string& Data) = 0;
  virtual bool ReadData(const std::string& Name, std::string& Data) = 0;

  std::string FCertFileName;
  std::string FKeyFileName;

 private:
  PKeyPairStorageId FPStorageId;
  std::string FStorageIdHash;            // raw SHA-256 of the identity
  std::string FMainEncryptionKeySource;  // prefix, HddId in decimal, user
  bool FPasswordRequired;
};

}  // namespace pvpad
