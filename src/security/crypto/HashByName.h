#pragma once
// Hashes chosen by name: "SHA-512", "SHA-384", "RIPEMD-128", "RIPEMD-160", "Tiger"
// and "MD5" exactly; every other name means SHA-256 and is replaced by "SHA-256".
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "security/crypto/Hash.h"

namespace pvpad::crypto {

std::unique_ptr<TDCP_hash> CreateHashByName(std::string& AlgorithmName);
uint16_t GetHashSizeByName(std::string& AlgorithmName);  // bytes
void HashBuffer(void* Digest, const void* Buffer, uint32_t Size, std::string& AlgorithmName);
std::string HashStringToHex(const std::string& S, std::string AlgorithmName);
// The by-reference form: the caller sees the name replaced.
std::string HashStringToHexRef(const std::string& S, std::string& AlgorithmName);
std::string HashStringsToHex(const std::vector<std::string>& Strings, std::string& AlgorithmName);

}  // namespace pvpad::crypto
