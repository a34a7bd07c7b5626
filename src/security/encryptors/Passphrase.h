#pragma once
// The Blowfish key text of a passphrase: the passphrase, extended by its own
// characters from the first on until its length is a multiple of 4. Header
// only, so the build-time resource tool enciphers with the very same rule.
#include <string>

namespace pvpad {

inline std::string ExtendPassphrase(const std::string& Passphrase) {
  std::string key = Passphrase;
  for (size_t i = 0; key.size() % 4 != 0; ++i) key += Passphrase[i];
  return key;
}

}  // namespace pvpad
