#pragma once
// The raw values' Windows-1252 bytes as text; UTF-8 and UTF-16 go through
// the side libraries' converter (sidelib/Utf.h); text a dialog reads must not hold
// unpaired surrogates.
#include <cstdint>
#include <span>
#include <string>

#include "sidelib/Utf.h"

namespace vgui {

inline std::optional<std::string> Utf16ToUtf8(std::u16string_view text) {
  return pvpad::sidelib::Utf16ToUtf8Strict(text);
}
using pvpad::sidelib::Utf8ToUtf16;

// Every byte is one character of the code page; the five bytes it leaves
// undefined stay the C1 controls of the same value, as Windows converts them.
std::u16string Windows1252ToUtf16(std::span<const uint8_t> bytes);

}  // namespace vgui
