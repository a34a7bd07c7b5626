// Stored device-key records from a file anyone may have altered: reading never
// goes out of bounds, and an accepted record writes out to one that reads back
// to the same fields.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "security/encryptors/PrivateKey2.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);
  pvpad::TPrivateKey2 key;
  if (!key.FromString(input)) return 0;
  pvpad::TPrivateKey2 back;
  if (!back.FromString(key.GetAsString()) || back.EncryptedKey != key.EncryptedKey ||
      back.HasPassword != key.HasPassword || back.PasswordHash != key.PasswordHash)
    std::abort();
  return 0;
}
