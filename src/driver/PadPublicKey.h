#pragma once
// The public key of the configured encrypted pad, as string 5 reports it and
// the allow list of key hashes checks it.
#include <string>

namespace pvpad {

// Upper-case hexadecimal SHA-256 of the pad's public key; empty when no
// encrypted pad answers or its key cannot be read.
std::string PadPublicKeyHash();

}  // namespace pvpad
