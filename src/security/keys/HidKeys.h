#pragma once
// The HID pad keys store: the AES keys of the first-generation pads per
// serial number in "hidkeys.ini" of the driver data folder, Blowfish-enciphered
// under the key passphrase (a build setting) and written as upper-case hex;
// import files "hidkeys.imp" (the data folder's, deleted once merged, and the
// library folder's, merged once per file date) bring keys from other PCs.
//
//   [Import]  GlobalTimestamp=<file date of the last global import merged>
//   [Keys]    <serial>=<hex>      (a serial may have several lines)
//
// The key file is mode 0600; its writers are serialised across threads and
// processes by "hidkeys.ini.lock", waited for at most 5 s (a hung second host
// must not stall a capture start). A merge that wrote the file drops the
// cache, so imported keys reach pads already read. A serial number that an INI line cannot
// hold is neither stored nor looked up.
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/PrivateFile.h"
#include "security/keys/HidKeysCache.h"

namespace pvpad {

class THIDKeysStorage {
 public:
  // How long a store or a merge waits for another holder of the key file's lock.
  static constexpr uint32_t kLockTimeoutMs = 5000;

  // The key file in the driver data folder; the import files there and in
  // the library's folder.
  THIDKeysStorage();
  THIDKeysStorage(std::string dataFolder, std::string libraryFolder);

  // True when the key file holds the key afterwards. Refused: an empty or
  // unusable serial number or key, a folder that cannot be written, a lock
  // held beyond kLockTimeoutMs, a failed write.
  bool StoreKey(const std::string& DeviceID, const std::string& Key);
  // The key file's lock, taken ahead of a key change (waited for up to
  // kLockTimeoutMs; null then, logged) and held until StoreKeyLocked wrote
  // the key: a pad is given no key the store cannot write.
  std::unique_ptr<platform::FileLock> LockForStore();
  // StoreKey with the lock LockForStore gave, held by the caller.
  bool StoreKeyLocked(const platform::FileLock& lock, const std::string& DeviceID, const std::string& Key);
  // Whether StoreKey could take a key for this serial number now (checked
  // before a key goes to a pad, so that the pad is not given a key the
  // store then loses).
  bool CanStoreKey(const std::string& DeviceID) const;
  // Forgets every cached key: the next retrievals read the file.
  void ClearCache();
  // The distinct keys, in byte order.
  std::vector<std::string> RetrieveKeys(const std::string& DeviceID);
  bool IsKeyStored(const std::string& DeviceID);
  void DeleteKey(const std::string& DeviceID);
  void ImportKeys();

  const std::string& StorageFileName() const { return FStorageFileName; }
  // Key bytes as a key file holds them, and back (empty for an odd length).
  static std::string EncipherKey(const std::string& Key);
  static std::string DecipherValue(const std::string& Value);
  // The serial can be a key name of an INI line.
  static bool IsUsableDeviceID(const std::string& DeviceID);

 private:
  std::string LockFileName() const { return FStorageFileName + ".lock"; }
  // Writes the key line; the file's lock is held.
  bool WriteKey(const std::string& DeviceID, const std::string& Key);
  std::string FDataFolder;
  std::string FLibraryFolder;
  std::string FStorageFileName;
  std::mutex FLock;  // guards the cache
  THidKeysCache FStorageCache;
};

// The shared storage, made on first use.
THIDKeysStorage& GetHidKeysStorage();
std::vector<std::string> RetrieveHidKeys(const std::string& DeviceID);
// Writes the key through the shared storage, whose cache then holds what the
// file holds, so the next capture of the pad finds it. True when stored.
bool StoreHidKey(const std::string& DeviceID, const std::string& Key);
bool CanStoreHidKey(const std::string& DeviceID);
// Empties the shared storage's cache (FinalizeDLL).
void ClearHidKeysCache();
// Merges waiting import files; called at start-up, startCapture and configurePad.
void ImportHidKeys();
// The first-generation pads' built-in key (a build setting), or empty.
std::string BuiltinHidV1Key();

}  // namespace pvpad
