#pragma once
// AES (FIPS-197) with a status-code block layer and two string functions that
// take the key as hexadecimal text. Blocks are 128 bits; the wider Rijndael
// blocks are not offered.
#include <cstddef>
#include <cstdint>
#include <string>

namespace pvpad::crypto {

// Bytes in one AES block.
inline constexpr uint32_t kBlockSize = 16;

constexpr int AES_DIR_ENCRYPT = 0;
constexpr int AES_DIR_DECRYPT = 1;
constexpr int AES_MODE_ECB = 1;
constexpr int AES_MODE_CBC = 2;
constexpr int AES_MODE_CFB1 = 3;

constexpr int AES_TRUE = 1;
constexpr int AES_BAD_KEY_DIR = -1;
constexpr int AES_BAD_KEY_MAT = -2;
constexpr int AES_BAD_KEY_INSTANCE = -3;
constexpr int AES_BAD_CIPHER_STATE = -5;

struct TAesKeyInstance {
  uint8_t Direction = 0;
  int32_t KeyLen = 0;  // bits
  char KeyMaterial[65] = {};
  int32_t BlockLen = 128;
  // Round keys in byte order: for encryption as FIPS-197 expands them, for
  // decryption those of the equivalent inverse cipher.
  uint8_t KeySchedule[15][16] = {};
};

struct TAesCipherInstance {
  uint8_t Mode = AES_MODE_ECB;
  uint8_t IV[16] = {};
  int32_t BlockLen = 128;
};

int AesMakeKey(TAesKeyInstance* Key, int Direction, int KeyLen, const char* KeyMaterial);
// Both return the number of bits processed (whole blocks only) or a negative status.
int64_t AesBlockEncrypt(const TAesCipherInstance* Cipher, const TAesKeyInstance* Key, const uint8_t* Input,
                        int64_t InputLen, uint8_t* Output);
int64_t AesBlockDecrypt(const TAesCipherInstance* Cipher, const TAesKeyInstance* Key, const uint8_t* Input,
                        int64_t InputLen, uint8_t* Output);

int GetAesKeyBits(const std::string& KeyHex);
// The schedule the string functions' key rule makes from the hex text of
// `size` key bytes (128 bits up to 16 bytes, 192 up to 24, else 256; the first
// bytes kept, zero-filled), straight from the bytes.
void AesMakeKeyOfBytes(TAesKeyInstance& Key, int Direction, const uint8_t* bytes, size_t size);
std::string NormalizeAesKeyHex(const std::string& KeyHex, int Bits);
// CBC from a zero IV, data padded with spaces to whole blocks.
std::string AesEncryptString(const std::string& Data, const std::string& KeyHex);
std::string AesDecryptString(const std::string& Data, const std::string& KeyHex);

namespace detail {
// Whether the block layer takes the AES instructions right now.
bool AesUsesHardware();
}  // namespace detail

}  // namespace pvpad::crypto
