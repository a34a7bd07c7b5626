/*
 * Deciphers a built-in resource with the given passphrase, or with the generated build passphrase
 * when none is given. An exception from the decryption becomes false, and the local passphrase
 * copy is wiped before returning.
 */
#include "security/encryptors/ResourceDecipher.h"

#include <exception>

#include "ResourcePassphrase.h"  // generated from the build setting
#include "security/encryptors/Encryptors.h"

namespace pvpad {

bool DecipherResource(std::string_view enciphered, std::string_view passphrase, std::string& plain) {
  plain.clear();
  std::string key = passphrase.empty()
                        ? std::string(generated::kResourcePassphrase, generated::kResourcePassphraseLength)
                        : std::string(passphrase);
  bool ok = false;
  try {
    ok = DecryptWithPassphrase(std::string(enciphered), key, plain);
  } catch (const std::exception&) {
    // A partly filled plain text from a throwing decryption is not handed back.
    plain.clear();
    ok = false;
  }
  WipeBytes(key.data(), key.size());
  return ok;
}

}  // namespace pvpad
