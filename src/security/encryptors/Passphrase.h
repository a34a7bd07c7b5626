#pragma once
// The Blowfish key text of a passphrase: the passphrase, extended by its own
// characters from the first on until its length is a multiple of 4 (taken from
// the growing key, so a one-character passphrase repeats itself). Header
// only, so the build-time resource tool enciphers with the very same rule.
#include <string>

namespace pvpad {

inline std::string ExtendPassphrase(const std::string& Passphrase) {
  std::string key = Passphrase;
  for (size_t i = 0; key.size() % 4 != 0; ++i) key += key[i];
  return key;
}

}  // namespace pvpad
