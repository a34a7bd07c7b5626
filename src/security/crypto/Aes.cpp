/*
 * Turns hexadecimal key text into AES round-key schedules and runs whole 128-bit blocks through
 * ECB or CBC, reporting failures as the header's negative status codes. AesMakeKey and the two
 * block functions form the status-code layer, which measures data lengths in bits. The string
 * functions sit on top of it. They take the key size from the text length through GetAesKeyBits,
 * normalise the key bytes, build the schedule with AesMakeKeyOfBytes, and then call the block
 * functions in place, throwing std::runtime_error on failure. Every key path goes through
 * ScheduleKey, and each temporary key buffer is cleared with explicit_bzero once the schedule
 * exists.
 */
#include "security/crypto/Aes.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "platform/CpuFeatures.h"
#include "security/crypto/AesCore.h"
#include "security/crypto/HexFields.h"

namespace pvpad::crypto {
namespace {

bool ValidKeyLen(int32_t bits) { return bits == 128 || bits == 192 || bits == 256; }
// Nk + 6 rounds from the key length in bits: 128 gives 10, 192 gives 12 and 256 gives 14. The
// result only has meaning after ValidKeyLen has passed.
int Rounds(int32_t keyBits) { return keyBits / 32 + 6; }

// Clears the whole instance, including the key text and the round keys, so a key that leaves scope
// leaves no schedule on the stack.
void Wipe(TAesKeyInstance& k) { explicit_bzero(&k, sizeof k); }

// The key bytes from the key text, the schedule from them.
void ScheduleKey(TAesKeyInstance& Key, int Direction, int KeyLen, const uint8_t* key) {
  const int rounds = Rounds(KeyLen);
  const bool hw = detail::AesUsesHardware();
  // Any direction other than AES_DIR_ENCRYPT gets the decryption schedule.
  if (Direction == AES_DIR_ENCRYPT) {
    detail::AesExpandEncKey(key, KeyLen, Key.KeySchedule[0], hw);
  } else {
    // Fifteen rows hold the 14 rounds plus the initial key of AES-256. The encryption schedule is
    // only a scratch step that decryption converts, so it is zeroed before returning.
    uint8_t enc[15][16];
    detail::AesExpandEncKey(key, KeyLen, enc[0], hw);
    detail::AesMakeDecKey(enc[0], rounds, Key.KeySchedule[0], hw);
    explicit_bzero(enc, sizeof enc);
  }
}

// NormalizeAesKeyHex as bytes: zero-filled, cut at the first pair that is no number.
void NormalizedKeyBytes(const std::string& KeyHex, int Bits, uint8_t* bytes) {
  std::memset(bytes, 0, 32);
  // Bits below 8, including zero and negative values, keep no bytes. Anything above 256 is held at
  // 32 bytes so the fixed buffer is never overrun.
  size_t want = Bits <= 0 ? 0 : static_cast<size_t>(Bits / 8);
  if (want > 32) want = 32;
  size_t pairs = (KeyHex.size() + 1) / 2;  // an odd text gets a "0" appended
  for (size_t i = 0; i < pairs && i < want; ++i) {
    // i < pairs keeps 2*i inside the text. The last digit of an odd text pairs with 0: "abc" at
    // 128 bits gives ab, c0 and fourteen zero bytes.
    int hi = HexDigitValue(KeyHex[2 * i]);
    int lo = 2 * i + 1 < KeyHex.size() ? HexDigitValue(KeyHex[2 * i + 1]) : 0;
    // Stopping at the first bad pair leaves that byte and all later ones at zero.
    if (hi < 0 || lo < 0) break;
    bytes[i] = static_cast<uint8_t>(hi * 16 + lo);
  }
}

}  // namespace

namespace detail {
// Callers ask on each key schedule and block call, so the choice follows the CPU check at that
// moment.
bool AesUsesHardware() { return platform::CpuHasAesExtensions(); }
}  // namespace detail

int AesMakeKey(TAesKeyInstance* Key, int Direction, int KeyLen, const char* KeyMaterial) {
  if (Key == nullptr) return AES_BAD_KEY_INSTANCE;
  if (Direction != AES_DIR_ENCRYPT && Direction != AES_DIR_DECRYPT) return AES_BAD_KEY_DIR;
  // Direction is stored before the key length is checked, so an instance that returns
  // AES_BAD_KEY_MAT already holds it.
  Key->Direction = static_cast<uint8_t>(Direction);
  if (!ValidKeyLen(KeyLen)) return AES_BAD_KEY_MAT;
  Key->KeyLen = KeyLen;
  // Null or empty material keeps whatever text the instance already holds, and that text is then
  // parsed below.
  if (KeyMaterial != nullptr && KeyMaterial[0] != '\0') {
    // KeyLen/4 is the number of hex digits the key needs (64 for 256 bits). With the terminator
    // this fits the 65-byte field, and longer text is cut there.
    size_t n = strnlen(KeyMaterial, static_cast<size_t>(KeyLen / 4));
    std::memcpy(Key->KeyMaterial, KeyMaterial, n);
    Key->KeyMaterial[n] = '\0';
  }
  uint8_t key[32];
  // Two digits make each key byte, so 128 bits need 32 digits. A 30-digit text fails at i == 15.
  for (int i = 0; i < KeyLen / 8; ++i) {
    // A short text meets its terminating zero here, which is no digit.
    int hi = HexDigitValue(Key->KeyMaterial[2 * i]);
    // Skipping the low digit after a bad high one keeps the scan from reading past a terminator
    // that sits at 2*i.
    int lo = hi < 0 ? -1 : HexDigitValue(Key->KeyMaterial[2 * i + 1]);
    if (hi < 0 || lo < 0) return AES_BAD_KEY_MAT;
    key[i] = static_cast<uint8_t>(hi * 16 + lo);
  }
  ScheduleKey(*Key, Direction, KeyLen, key);
  explicit_bzero(key, sizeof key);
  return AES_TRUE;
}

int64_t AesBlockEncrypt(const TAesCipherInstance* Cipher, const TAesKeyInstance* Key, const uint8_t* Input,
                        int64_t InputLen, uint8_t* Output) {
  // Key faults are checked before cipher faults, so an instance failing both reports
  // AES_BAD_KEY_MAT.
  if (Key == nullptr || Key->Direction != AES_DIR_ENCRYPT || !ValidKeyLen(Key->KeyLen)) return AES_BAD_KEY_MAT;
  if (Cipher == nullptr || Cipher->Mode < AES_MODE_ECB || Cipher->Mode > AES_MODE_CFB1 || Cipher->BlockLen != 128 ||
      Key->BlockLen != 128)
    return AES_BAD_CIPHER_STATE;
  // CFB1 passes the range check above, but no block routine exists for it, so it is turned away.
  if (Cipher->Mode == AES_MODE_CFB1) return AES_BAD_CIPHER_STATE;
  if (InputLen <= 0) return 0;
  // Only whole 128-bit blocks are processed. For example, 300 bits give 2 blocks and a return of
  // 256, and the tail of Output is left untouched.
  size_t blocks = static_cast<size_t>(InputLen / 128);
  const bool hw = detail::AesUsesHardware();
  if (Cipher->Mode == AES_MODE_ECB)
    detail::AesEcbEncrypt(Key->KeySchedule[0], Rounds(Key->KeyLen), Input, Output, blocks, hw);
  else
    detail::AesCbcEncrypt(Key->KeySchedule[0], Rounds(Key->KeyLen), Cipher->IV, Input, Output, blocks, hw);
  return static_cast<int64_t>(blocks) * 128;
}

int64_t AesBlockDecrypt(const TAesCipherInstance* Cipher, const TAesKeyInstance* Key, const uint8_t* Input,
                        int64_t InputLen, uint8_t* Output) {
  // Here an encryption key or unequal block lengths count as cipher state, before the key checks
  // on the next line.
  if (Cipher == nullptr || Key == nullptr || Key->Direction == AES_DIR_ENCRYPT || Cipher->BlockLen != Key->BlockLen)
    return AES_BAD_CIPHER_STATE;
  if (Key->Direction != AES_DIR_DECRYPT || !ValidKeyLen(Key->KeyLen)) return AES_BAD_KEY_MAT;
  if ((Cipher->Mode != AES_MODE_ECB && Cipher->Mode != AES_MODE_CBC) || Cipher->BlockLen != 128)
    return AES_BAD_CIPHER_STATE;
  if (InputLen <= 0) return 0;
  size_t blocks = static_cast<size_t>(InputLen / 128);
  const bool hw = detail::AesUsesHardware();
  if (Cipher->Mode == AES_MODE_ECB)
    detail::AesEcbDecrypt(Key->KeySchedule[0], Rounds(Key->KeyLen), Input, Output, blocks, hw);
  else
    detail::AesCbcDecrypt(Key->KeySchedule[0], Rounds(Key->KeyLen), Cipher->IV, Input, Output, blocks, hw);
  return static_cast<int64_t>(blocks) * 128;
}

int GetAesKeyBits(const std::string& KeyHex) {
  // The size comes from the text length alone. Up to 32 digits (including empty) gives 128, 33 to
  // 48 gives 192, and longer gives 256. A 40-digit key gives 192 and is zero-filled.
  if (KeyHex.size() <= 32) return 128;
  if (KeyHex.size() <= 48) return 192;
  return 256;
}

std::string NormalizeAesKeyHex(const std::string& KeyHex, int Bits) {
  uint8_t bytes[32];
  NormalizedKeyBytes(KeyHex, Bits, bytes);
  // The same clamp as NormalizedKeyBytes: Bits 100 yields 12 bytes (24 digits), and Bits 512
  // yields 32 bytes.
  int want = Bits <= 0 ? 0 : Bits / 8 > 32 ? 32 : Bits / 8;
  std::string r = BytesToHex(bytes, want);
  explicit_bzero(bytes, sizeof bytes);
  return r;
}

namespace {

// The normalised key goes straight to the schedule: the same key AesMakeKey
// would read back from NormalizeAesKeyHex's text, without the text round trip.
void MakeStringKey(TAesKeyInstance& key, int direction, const std::string& KeyHex) {
  const int bits = GetAesKeyBits(KeyHex);
  if (!ValidKeyLen(bits)) throw std::runtime_error("Key error.");
  uint8_t bytes[32];
  NormalizedKeyBytes(KeyHex, bits, bytes);
  // Passing bits/8 as the size makes AesMakeKeyOfBytes choose the same key length again.
  AesMakeKeyOfBytes(key, direction, bytes, size_t(bits / 8));
  explicit_bzero(bytes, sizeof bytes);
}

}  // namespace

void AesMakeKeyOfBytes(TAesKeyInstance& Key, int Direction, const uint8_t* bytes, size_t size) {
  // For example, 20 bytes give 192 bits, and 40 bytes give 256 bits with only the first 32 bytes
  // kept.
  const int bits = size <= 16 ? 128 : size <= 24 ? 192 : 256;
  uint8_t key[32] = {};
  if (bytes != nullptr) std::memcpy(key, bytes, std::min(size, size_t(bits / 8)));
  // The reset sets BlockLen back to 128 and empties KeyMaterial, discarding anything from earlier
  // use.
  Key = TAesKeyInstance{};
  Key.Direction = static_cast<uint8_t>(Direction);
  Key.KeyLen = bits;
  // Direction is not checked, so any value other than AES_DIR_ENCRYPT produces a decryption
  // schedule.
  ScheduleKey(Key, Direction, bits, key);
  explicit_bzero(key, sizeof key);
}

std::string AesEncryptString(const std::string& Data, const std::string& KeyHex) {
  TAesKeyInstance key;
  MakeStringKey(key, AES_DIR_ENCRYPT, KeyHex);
  // A default cipher instance has a zero IV and a 128-bit block length.
  TAesCipherInstance cipher;
  cipher.Mode = AES_MODE_CBC;
  std::string buf = Data;
  // A 20-byte message gets 12 spaces, making 32 bytes. Data already in whole blocks is not
  // extended, and empty data stays empty, encrypts nothing and returns an empty string.
  if (buf.size() % 16 != 0) buf.append(16 - buf.size() % 16, ' ');
  auto* p = reinterpret_cast<uint8_t*>(buf.data());
  int64_t bits = static_cast<int64_t>(buf.size()) * 8;
  // Input and output share one buffer, which works because each block is read before its
  // ciphertext is written.
  int64_t done = AesBlockEncrypt(&cipher, &key, p, bits, p);
  // The key is wiped before the result check so the throw leaves no schedule behind.
  Wipe(key);
  if (done != bits) throw std::runtime_error("EnCrypt error.");
  return buf;
}

std::string AesDecryptString(const std::string& Data, const std::string& KeyHex) {
  TAesKeyInstance key;
  MakeStringKey(key, AES_DIR_DECRYPT, KeyHex);
  // The key is built first, so key errors are thrown before length errors, and the key is wiped
  // before this throw.
  if (Data.empty() || Data.size() % 16 != 0) {
    Wipe(key);
    throw std::runtime_error("Wrong message length.");
  }
  TAesCipherInstance cipher;
  cipher.Mode = AES_MODE_CBC;
  std::string buf = Data;
  auto* p = reinterpret_cast<uint8_t*>(buf.data());
  int64_t bits = static_cast<int64_t>(buf.size()) * 8;
  // Decrypting in place relies on CBC loading each ciphertext block before writing its plaintext,
  // since the next block chains on it.
  int64_t done = AesBlockDecrypt(&cipher, &key, p, bits, p);
  Wipe(key);
  if (done != bits) throw std::runtime_error("DeCrypt error.");
  // The padding spaces are not removed, so trailing spaces of the original text and padding look
  // alike.
  return buf;
}

}  // namespace pvpad::crypto
