#pragma once
// Text conversions of the dialog library: the host's UTF-16, the parser's
// UTF-8 and the raw values' Windows-1252 bytes.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace vgui {

// Nothing when the text holds an unpaired surrogate.
std::optional<std::string> Utf16ToUtf8(std::u16string_view text);
// The input is well-formed UTF-8 (the parser checked it); a malformed
// sequence becomes U+FFFD.
std::u16string Utf8ToUtf16(std::string_view text);
// Every byte is one character of the code page; the five bytes it leaves
// undefined stay the C1 controls of the same value, as Windows converts them.
std::u16string Windows1252ToUtf16(std::span<const uint8_t> bytes);

}  // namespace vgui
