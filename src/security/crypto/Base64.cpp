/*
 * Converts bytes to standard Base64 text and back, using the alphabet and a 256-entry decode table
 * built at compile time. The buffer functions do the work on memory the caller sizes. The string
 * functions size a std::string for the largest result, call the buffer function and shrink the
 * string to the count it returns.
 */
#include "security/crypto/Base64.h"

#include <array>
#include <stdexcept>

namespace pvpad::crypto {
namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
// Decode-table marker for '='. Bytes outside the alphabet keep the table's zero, which is the
// value of 'A'.
constexpr int kPad = -1;

constexpr std::array<int8_t, 256> MakeDecodeTable() {
  std::array<int8_t, 256> t{};
  for (int i = 0; i < 64; ++i) t[static_cast<uint8_t>(kAlphabet[i])] = static_cast<int8_t>(i);
  t['='] = kPad;
  return t;
}
constexpr std::array<int8_t, 256> kDecode = MakeDecodeTable();

}  // namespace

uint32_t EncodeBase64Buffer(const void* In, void* Out, uint32_t Size) {
  if (Size > kBase64MaxEncodeInput) throw std::length_error("Base64 input too long");
  const auto* in = static_cast<const uint8_t*>(In);
  auto* out = static_cast<char*>(Out);
  uint32_t i = 0, o = 0;
  for (; i + 3 <= Size; i += 3) {
    // Three bytes make 24 bits, split into four 6-bit indexes: "Man" is 0x4D616E, giving 19, 22, 5
    // and 46, so "TWFu".
    uint32_t v = (uint32_t{in[i]} << 16) | (uint32_t{in[i + 1]} << 8) | in[i + 2];
    out[o++] = kAlphabet[v >> 18];
    out[o++] = kAlphabet[(v >> 12) & 63];
    out[o++] = kAlphabet[(v >> 6) & 63];
    out[o++] = kAlphabet[v & 63];
  }
  uint32_t rest = Size - i;
  // One leftover byte fills two characters, its low two bits shifted up, and two '=' complete the
  // group.
  if (rest == 1) {
    out[o++] = kAlphabet[in[i] >> 2];
    out[o++] = kAlphabet[(in[i] & 3) << 4];
    out[o++] = '=';
    out[o++] = '=';
  } else if (rest == 2) {
    out[o++] = kAlphabet[in[i] >> 2];
    out[o++] = kAlphabet[((in[i] & 3) << 4) | (in[i + 1] >> 4)];
    out[o++] = kAlphabet[(in[i + 1] & 15) << 2];
    out[o++] = '=';
  }
  return o;
}

std::string EncodeBase64String(const std::string& S) {
  // The text length counts in 32 bits: a longer input would come back empty.
  if (S.size() > kBase64MaxEncodeInput) throw std::length_error("Base64 input too long");
  std::string r((S.size() + 2) / 3 * 4, '\0');
  uint32_t n = EncodeBase64Buffer(S.data(), r.data(), static_cast<uint32_t>(S.size()));
  r.resize(n);
  return r;
}

uint32_t DecodeBase64Buffer(const void* In, void* Out, uint32_t Length) {
  const auto* in = static_cast<const uint8_t*>(In);
  auto* out = static_cast<uint8_t*>(Out);
  uint32_t o = 0;
  for (uint32_t g = 0; g < Length / 4; ++g) {
    int c[4];
    for (int k = 0; k < 4; ++k) c[k] = kDecode[in[4 * g + k]];
    // A padding character reads as 0 so the shifts stay in range; only the checks below decide
    // which bytes are written.
    auto val = [&](int k) { return static_cast<uint32_t>(c[k] < 0 ? 0 : c[k]); };
    out[o++] = static_cast<uint8_t>((val(0) << 2) | (val(1) >> 4));
    // '=' in the third place means the group held one byte; '=' in the fourth place means it held
    // two.
    if (c[2] != kPad) {
      out[o++] = static_cast<uint8_t>(((val(1) & 15) << 4) | (val(2) >> 2));
      if (c[3] != kPad) out[o++] = static_cast<uint8_t>(((val(2) & 3) << 6) | val(3));
    }
  }
  return o;
}

std::string DecodeBase64String(const std::string& S) {
  if (S.size() > 0xFFFFFFFFu) throw std::length_error("Base64 input too long");
  // Padding makes the written count smaller than this bound, hence the resize.
  std::string r(S.size() / 4 * 3, '\0');
  uint32_t n = DecodeBase64Buffer(S.data(), r.data(), static_cast<uint32_t>(S.size()));
  r.resize(n);
  return r;
}

}  // namespace pvpad::crypto
