#include "security/encryptors/KeyPairStorageDisk.h"

#include "base/FileLog.h"
#include "platform/FileIo.h"
#include "platform/Paths.h"
#include "platform/PrivateFile.h"

namespace pvpad {
namespace {

// A certificate and a key record are a few kilobytes; a key record holds at
// most two 64 KiB fields.
constexpr size_t kMaxKeyPairFile = 256 * 1024;

}  // namespace

TKeyPairStorageDisk::TKeyPairStorageDisk(PKeyPairStorageId PStorageId, bool PasswordRequired)
    : TKeyPairStorageBase(PStorageId, PasswordRequired) {
  const std::string appData = platform::EnvironmentAppDataFolder();
  if (appData.empty()) {
    // Never the file-system root: the pair is handed out and not kept.
    GetFileLog().AddLine("TKeyPairStorageDisk: no application data folder; the key pair is not stored.");
    return;
  }
  FFolder = appData + "/Pennavox/Driver/";
  FCertFileName = FFolder + FCertFileName;
  FKeyFileName = FFolder + FKeyFileName;
}

void TKeyPairStorageDisk::WriteData(const std::string& Name, const std::string& Data) {
  if (FFolder.empty() || !platform::CreatePrivateFolders(FFolder)) return;
  platform::WritePrivateFileAtomic(Name, Data);
}

bool TKeyPairStorageDisk::ReadData(const std::string& Name, std::string& Data) {
  Data.clear();
  if (FFolder.empty() || !platform::FileExists(Name)) return false;
  return platform::ReadRegularFile(Name, kMaxKeyPairFile, Data);
}

}  // namespace pvpad
