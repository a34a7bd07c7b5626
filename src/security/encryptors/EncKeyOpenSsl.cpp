// TEncKey's constructor from OpenSSL key text lives with the OpenSSL binding,
// so the key container itself needs no OpenSSL.
#include "security/encryptors/OpenSsl.h"
#include "security/keys/EncKey.h"

namespace pvpad {
namespace {

// {F99984D2-9D20-486F-9650-EC9457C7D699}
constexpr TEncGuid kOpenSslKeyGuid{0xF99984D2, 0x9D20, 0x486F, {0x96, 0x50, 0xEC, 0x94, 0x57, 0xC7, 0xD6, 0x99}};

}  // namespace

bool TEncKey::FromOpenSslString(const std::string& OpenSslKey, TEncKeyType AKeyType) {
  Purpose = ekpBiodata;
  if (OpenSslKey.empty() || OpenSslKey.size() > 0xFFFF) return false;
  TRsaPtr rsa = ReadRsaKey(OpenSslKey.data(), OpenSslKey.size(), AKeyType == ektPrivate, true);
  ClearOpenSslErrors();  // a refused key leaves nothing for a later failure's line
  const int bits = rsa ? OpenSsl().RSA_size(rsa.get()) * 8 : 0;
  if (bits <= 0 || bits > 0xFFFF) return false;
  Size = static_cast<uint16_t>(bits);
  KeyType = AKeyType;
  Algorithm = eaRsaOpenSsl;
  FirstName.clear();
  LastName.clear();
  Annotation.clear();
  Company = "Pennavox GmbH";
  GUID = kOpenSslKeyGuid;
  SetData1(OpenSslKey.data(), static_cast<uint16_t>(OpenSslKey.size()));
  return true;
}

}  // namespace pvpad
