#pragma once
// The key pair in two files of <application data>/Pennavox/Driver/: made 0700
// when missing, files 0600. Without an application-data folder of the user's
// own nothing is read or written.
#include "security/encryptors/KeyPairStorageBase.h"

namespace pvpad {

class TKeyPairStorageDisk final : public TKeyPairStorageBase {
 public:
  TKeyPairStorageDisk(PKeyPairStorageId PStorageId, bool PasswordRequired);

 protected:
  // A file that cannot be written is skipped; the caller is not told.
  void WriteData(const std::string& Name, const std::string& Data) override;
  bool ReadData(const std::string& Name, std::string& Data) override;

 private:
  std::string FFolder;  // with trailing "/"; empty: no folder
};

}  // namespace pvpad
