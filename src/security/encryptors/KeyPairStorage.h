#pragma once
// The store the option word chooses for a key pair.
#include <cstdint>
#include <memory>

#include "security/encryptors/KeyPairStorageBase.h"

namespace pvpad {

// A memory store under option 0x4000, else a disk store; option 0x400 asks
// for a password. The identity must outlive the store.
std::unique_ptr<TKeyPairStorageBase> CreateKeyPairStorage(PKeyPairStorageId PStorageId, uint32_t DriverOptions);

}  // namespace pvpad
