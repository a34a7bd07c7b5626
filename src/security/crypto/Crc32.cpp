/*
 * Builds the 256-entry reflected CRC-32 table at compile time and advances a running CRC by one
 * table lookup per byte, so a buffer split across several calls gives the same value as one call.
 */
#include "security/crypto/Crc32.h"

#include <array>

namespace pvpad::crypto {
namespace {

constexpr std::array<uint32_t, 256> MakeTable() {
  std::array<uint32_t, 256> t{};
  for (uint32_t i = 0; i < 256; ++i) {
    uint32_t c = i;
    for (int k = 0; k < 8; ++k) c = (c & 1) ? (c >> 1) ^ 0xEDB88320u : c >> 1;
    t[i] = c;
  }
  return t;
}

constexpr std::array<uint32_t, 256> kTable = MakeTable();

}  // namespace

uint32_t Crc32Update(uint8_t B, uint32_t Crc) { return kTable[(Crc ^ B) & 0xFF] ^ (Crc >> 8); }

uint32_t Crc32UpdateBuffer(const void* Buf, size_t Size, uint32_t Crc) {
  const auto* p = static_cast<const uint8_t*>(Buf);
  for (size_t i = 0; i < Size; ++i) Crc = Crc32Update(p[i], Crc);
  return Crc;
}

}  // namespace pvpad::crypto
