#pragma once
// The exported API's string forms (see include/PVPad.h): a length-prefixed
// 8-bit string is a length byte and up to 255 characters; a string "with
// capacity" is a buffer of capacity + 1 bytes in the same form. Host buffers
// are outside input: null pointers, negative capacities and length bytes
// beyond the capacity are handled here, once.
#include <cstdint>
#include <string>
#include <string_view>

namespace pvpad {

inline constexpr int kShortStringMax = 255;

// The text of a length-prefixed string; null is the empty text.
std::string FromShortString(const unsigned char* s);
// Writes text cut to 255 characters; a null buffer is left alone.
void ToShortString(std::string_view text, unsigned char* out);
// The text of a string with capacity: at most min(capacity, 255) characters.
std::string FromCapacityString(const unsigned char* buffer, int32_t capacity);
// Writes at most min(capacity, 255) characters; null or negative capacity writes nothing.
void ToCapacityString(std::string_view text, unsigned char* buffer, int32_t capacity);

// "True" / "False" as the log writes Booleans.
inline const char* BoolText(bool value) { return value ? "True" : "False"; }
// Upper-case hexadecimal with at least `digits` digits.
std::string HexText(uint64_t value, int digits);
// An address at full pointer width.
std::string PointerText(const void* p);

// Characters 19 to 24 of a settings string, lower case, read "no pad".
bool IsNoPadSettings(std::string_view settings);

}  // namespace pvpad
