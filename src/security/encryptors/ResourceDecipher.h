#pragma once
// The decipher of the library's built-in resources, installed at load.
#include <string>
#include <string_view>

namespace pvpad {

// DecryptWithPassphrase with `passphrase`, or with the build's passphrase when
// it is empty. A cipher error gives false.
bool DecipherResource(std::string_view enciphered, std::string_view passphrase, std::string& plain);

}  // namespace pvpad
