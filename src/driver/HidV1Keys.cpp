/*
 * Gives first-generation pads their key services: the keys for a serial number and a one-block
 * decrypt. RetrieveKeys returns the key store's keys and adds the built-in key last when it is
 * missing. DecryptBlock decrypts 16 bytes by the cipher name "AES" and writes them back over the
 * input.
 */
#include "driver/HidV1Keys.h"

#include <algorithm>
#include <cstring>

#include "security/encryptors/Encryptors.h"
#include "security/keys/HidKeys.h"

namespace pvpad {

THidV1KeyServices DriverHidV1KeyServices() {
  THidV1KeyServices services;
  services.RetrieveKeys = [](const std::string& serial) {
    std::vector<std::string> keys = RetrieveHidKeys(serial);
    // The built-in key is added only when the store returned keys; an empty list stays empty.
    if (!keys.empty()) {
      const std::string builtin = BuiltinHidV1Key();
      if (!builtin.empty() && std::find(keys.begin(), keys.end(), builtin) == keys.end()) keys.push_back(builtin);
    }
    return keys;
  };
  services.DecryptBlock = [](const std::string& key, uint8_t* block) {
    TEncBlock out;
    std::string name = "AES";
    try {
      // Anything other than exactly 16 decrypted bytes, or no output, is a failure, and the block
      // is left unchanged.
      if (DecryptBufferByName(out, block, 16, {}, key, name) != 16 || !out) return false;
    } catch (const std::exception&) {
      return false;  // a key of a size AES does not take
    }
    // Decrypts in place: the 16 plain bytes overwrite the caller's block.
    std::memcpy(block, out.get(), 16);
    return true;
  };
  return services;
}

}  // namespace pvpad
