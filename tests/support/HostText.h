#pragma once
// Length-prefixed 8-bit strings as a host builds and reads them.
#include <array>
#include <cstring>
#include <string>

namespace pvpad::test {

using Text = std::array<unsigned char, 256>;

// At most 255 characters, as the length byte holds.
inline Text Short(const std::string& s) {
  Text t{};
  const size_t n = s.size() < 255 ? s.size() : 255;
  t[0] = static_cast<unsigned char>(n);
  std::memcpy(t.data() + 1, s.data(), n);
  return t;
}

inline std::string Str(const unsigned char* t) { return std::string(reinterpret_cast<const char*>(t + 1), t[0]); }

}  // namespace pvpad::test
