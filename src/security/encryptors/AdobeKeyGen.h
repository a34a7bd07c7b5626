#pragma once
// The device key pair of an emulated pad: an RSA-2048 key and an X.509 v3
// device certificate issued under the root (TRootKeysProvider).
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "model/ParamStrParser.h"
#include "platform/Time.h"
#include "security/encryptors/OpenSsl.h"

namespace pvpad {

// Validity of a device certificate from its time stamp.
constexpr int kDeviceCertificateDays = 12731;
// X.520's upper bound of a common name, in characters.
constexpr size_t kCommonNameMaxLength = 64;

class TAdobeKeyGen {
 public:
  TAdobeKeyGen() = default;
  ~TAdobeKeyGen();
  TAdobeKeyGen(const TAdobeKeyGen&) = delete;
  TAdobeKeyGen& operator=(const TAdobeKeyGen&) = delete;

  // On True PublicKey() is the new certificate (DER) and PrivateKey() the new
  // device key (PEM, no password). `CertTimeStamp` is local time.
  bool GenerateDeviceKeyPair(const TParamStrParser& PSP, const std::string& DeviceName, uint32_t HddId,
                             const std::string& UserName, const platform::LocalTime& CertTimeStamp,
                             const std::string& SignerOverride);
  const std::string& PublicKey() const { return FPublicKey; }
  const std::string& PrivateKey() const { return FPrivateKey; }

 private:
  TRsaPtr TakeDeviceKey();

  std::string FPublicKey;
  std::string FPrivateKey;
  std::mutex FGenerateCS;  // leaf: pre-generation and taking the key
  TRsaPtr FPreGeneratedPRSA;
};

// The current generator, made when there is none; it lives while a caller
// holds it, and each caller lets it go after one build.
std::shared_ptr<TAdobeKeyGen> GetAdobeKeyGen();

// The certificate's common name (Windows-1252, at most 64 characters).
std::string DeviceCommonName(const std::string& UniqueID, uint32_t HddId, const std::string& UserName,
                             const std::string& SignerOverride);
// "YYYYMMDDHHMMSSZ" of the time `days` days after `utc`.
std::string CertificateTimeText(const platform::LocalTime& utc, int days);

}  // namespace pvpad
