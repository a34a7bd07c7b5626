/*
 * Parses decimal and hexadecimal text by hand and returns 0 on any malformed or out-of-range input
 * instead of throwing.
 */
#include "base/NumberText.h"

namespace pvpad {

int32_t DecimalOr0(std::string_view t) {
  size_t i = 0;
  while (i < t.size() && t[i] == ' ') ++i;
  bool negative = false;
  if (i < t.size() && (t[i] == '+' || t[i] == '-')) negative = t[i++] == '-';
  // Blanks only, or a lone sign, gives 0.
  if (i == t.size()) return 0;
  int64_t v = 0;
  for (; i < t.size(); ++i) {
    const char c = t[i];
    if (c < '0' || c > '9') return 0;
    v = v * 10 + (c - '0');
    // Stopping at 2^31 lets "-2147483648" reach INT32_MIN and keeps the int64 from overflowing on
    // long inputs; "2147483648" passes this check but fails the range test after the sign is
    // applied.
    if (v > 2147483648LL) return 0;
  }
  if (negative) v = -v;
  if (v > INT32_MAX || v < INT32_MIN) return 0;
  return static_cast<int32_t>(v);
}

uint32_t HexOr0(std::string_view t) {
  size_t i = 0;
  while (i < t.size() && t[i] == ' ') ++i;
  // More than eight digits is rejected up front, so the shifts never drop bits; "FFFFFFFF" gives
  // 0xFFFFFFFF.
  if (i == t.size() || t.size() - i > 8) return 0;
  uint32_t v = 0;
  for (; i < t.size(); ++i) {
    const char c = t[i];
    uint32_t d;
    if (c >= '0' && c <= '9') d = c - '0';
    else if (c >= 'a' && c <= 'f') d = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F') d = c - 'A' + 10;
    else return 0;
    v = v << 4 | d;
  }
  return v;
}

}  // namespace pvpad
