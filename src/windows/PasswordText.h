#pragma once
// Password text from an edit (UTF-8) as the 8-bit Windows-1252 text that is
// hashed and used as key material.
#include <optional>
#include <string>
#include <string_view>

namespace pvpad {

// The Windows-1252 bytes of `utf8`; none when a character has no place in that
// code page (a lossy mapping would let different passwords collide).
// Intermediate copies are wiped.
std::optional<std::string> PasswordToAnsi(std::string_view utf8);

// Raw SHA-256 (32 bytes) of the 8-bit password.
std::string PasswordHash(std::string_view ansi);

}  // namespace pvpad
