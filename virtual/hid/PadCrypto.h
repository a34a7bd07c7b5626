#pragma once
// The encrypting pads' own ciphers, through libcrypto's EVP: AES-ECB of whole
// blocks (the pen samples, the wrapping of the data key) and RSA PKCS#1 v1.5
// under the host's public key 1.
#include <cstdint>
#include <vector>

namespace padcom {

// Key of 16, 24 or 32 bytes, data of whole 16-byte blocks; false otherwise.
bool PadAesEcbEncrypt(const std::vector<uint8_t>& key, const uint8_t* data, std::size_t size, uint8_t* out);
// Whether the text is an RSA public key in PEM, as `openssl rsa -pubout`
// (SubjectPublicKeyInfo) or `-RSAPublicKey_out` (PKCS#1) writes it.
bool PadRsaPublicKeyValid(const std::vector<uint8_t>& pem);
// RSA PKCS#1 v1.5 encryption under that key; false when it fails.
bool PadRsaEncrypt(const std::vector<uint8_t>& pem, const std::vector<uint8_t>& data, std::vector<uint8_t>& out);

}  // namespace padcom
