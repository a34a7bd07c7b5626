/*
 * Converts between host length-prefixed byte buffers and std::string, cutting to both the buffer's
 * capacity and 255 characters, and formats numbers and addresses as hexadecimal text for the log.
 */
#include "base/ShortString.h"

#include <algorithm>
#include <cstring>

#include "platform/Codepage.h"

namespace pvpad {

std::string FromShortString(const unsigned char* s) {
  if (!s) return {};
  // The length byte alone decides how many bytes are read.
  return std::string(reinterpret_cast<const char*>(s + 1), s[0]);
}

void ToShortString(std::string_view text, unsigned char* out) {
  if (!out) return;
  const size_t n = std::min<size_t>(text.size(), kShortStringMax);
  out[0] = static_cast<unsigned char>(n);
  if (n) std::memcpy(out + 1, text.data(), n);
}

std::string FromCapacityString(const unsigned char* buffer, int32_t capacity) {
  if (!buffer || capacity <= 0) return {};
  // E.g. a length byte of 200 with capacity 50 gives 50 characters; a capacity of 300 with a
  // length byte of 200 gives 200.
  const size_t n = std::min<size_t>({buffer[0], size_t(capacity), size_t(kShortStringMax)});
  return std::string(reinterpret_cast<const char*>(buffer + 1), n);
}

void ToCapacityString(std::string_view text, unsigned char* buffer, int32_t capacity) {
  if (!buffer || capacity < 0) return;
  const size_t n = std::min<size_t>({text.size(), size_t(capacity), size_t(kShortStringMax)});
  // Capacity 0 still writes a length byte of 0, since the buffer has capacity + 1 bytes.
  buffer[0] = static_cast<unsigned char>(n);
  if (n) std::memcpy(buffer + 1, text.data(), n);
}

std::string HexText(uint64_t value, int digits) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string out;
  // A do-while, so zero still gives one digit: HexText(0, 0) is "0", and HexText(0x1F, 4) builds
  // "1F" and pads it to "001F".
  do {
    out.insert(out.begin(), kDigits[value & 0xF]);
    value >>= 4;
  } while (value);
  // Digits are never cut: a value wider than `digits` keeps all of its digits.
  if (int(out.size()) < digits) out.insert(0, size_t(digits) - out.size(), '0');
  return out;
}

std::string PointerText(const void* p) {
  return HexText(reinterpret_cast<uintptr_t>(p), int(sizeof(void*) * 2));
}

bool IsNoPadSettings(std::string_view settings) {
  if (settings.size() < 24) return false;
  // Indices 18 to 23, compared after lower-casing, so "No Pad" matches too; strings shorter than
  // 24 never count as no-pad.
  return platform::AnsiLowerCase(settings.substr(18, 6)) == "no pad";
}

}  // namespace pvpad
