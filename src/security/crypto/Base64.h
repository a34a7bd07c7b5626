#pragma once
// Base64 of RFC 4648 section 4 with "=" padding and no line breaks.
#include <cstddef>
#include <cstdint>
#include <string>

namespace pvpad::crypto {

// The longest input whose text length still counts in 32 bits: 0xBFFFFFFD
// bytes give 0xFFFFFFFC characters, one byte more would give 2^32.
inline constexpr uint32_t kBase64MaxEncodeInput = 0xBFFFFFFDu;

// Writes (Size + 2) / 3 * 4 characters to Out and returns that count. A Size
// above kBase64MaxEncodeInput throws std::length_error before anything is read
// or written.
uint32_t EncodeBase64Buffer(const void* In, void* Out, uint32_t Size);
std::string EncodeBase64String(const std::string& S);
// Decodes Length / 4 whole groups; Out holds Length / 4 * 3 bytes. Returns the bytes
// written. Characters outside the alphabet count as 0; trailing characters after
// the last whole group are ignored.
uint32_t DecodeBase64Buffer(const void* In, void* Out, uint32_t Length);
std::string DecodeBase64String(const std::string& S);

}  // namespace pvpad::crypto
