#pragma once
// Reflected CRC-32 (polynomial 0xEDB88320), one byte per step. The key files run
// it from 0 with no final inversion, so its check value is not the common one.
#include <cstddef>
#include <cstdint>

namespace pvpad::crypto {

uint32_t Crc32Update(uint8_t B, uint32_t Crc);
// Crc32Update over a buffer, in order.
uint32_t Crc32UpdateBuffer(const void* Buf, size_t Size, uint32_t Crc);

}  // namespace pvpad::crypto
