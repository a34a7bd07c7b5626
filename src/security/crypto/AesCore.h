#pragma once
// The AES rounds behind the block layer: a table-driven portable path and one
// on the AES instructions. Round keys are (rounds + 1) x 16 bytes.
#include <cstddef>
#include <cstdint>

namespace pvpad::crypto::detail {

// hw: use the AES instructions (the caller has asked the processor).
void AesExpandEncKey(const uint8_t* key, int keyBits, uint8_t* rk, bool hw);
void AesMakeDecKey(const uint8_t* enc, int rounds, uint8_t* dec, bool hw);

void AesEcbEncrypt(const uint8_t* rk, int rounds, const uint8_t* in, uint8_t* out, size_t blocks, bool hw);
void AesEcbDecrypt(const uint8_t* dk, int rounds, const uint8_t* in, uint8_t* out, size_t blocks, bool hw);
void AesCbcEncrypt(const uint8_t* rk, int rounds, const uint8_t* iv, const uint8_t* in, uint8_t* out, size_t blocks,
                   bool hw);
// In and out may be the same buffer.
void AesCbcDecrypt(const uint8_t* dk, int rounds, const uint8_t* iv, const uint8_t* in, uint8_t* out, size_t blocks,
                   bool hw);

}  // namespace pvpad::crypto::detail
