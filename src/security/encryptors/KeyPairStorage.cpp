/*
 * Picks the key-pair store from the driver option word: the in-memory flag wins over the disk
 * default, and the password flag passes unchanged to either store.
 */
#include "security/encryptors/KeyPairStorage.h"

#include "PVPad.h"
#include "security/encryptors/KeyPairStorageDisk.h"
#include "security/encryptors/KeyPairStorageMemory.h"

namespace pvpad {

std::unique_ptr<TKeyPairStorageBase> CreateKeyPairStorage(PKeyPairStorageId PStorageId, uint32_t DriverOptions) {
  const bool password = (DriverOptions & PVPAD_OPT_KEY_PAIR_PASSWORD) != 0;
  if (DriverOptions & PVPAD_OPT_KEY_PAIRS_IN_MEMORY) return std::make_unique<TKeyPairStorageMemory>(PStorageId, password);
  return std::make_unique<TKeyPairStorageDisk>(PStorageId, password);
}

}  // namespace pvpad
