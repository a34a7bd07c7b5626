/*
 * Hashes the encrypted pad's public key with SHA-256 and writes the 32-byte digest as 64
 * upper-case hex digits; no pad or an empty key gives an empty string.
 */
#include "driver/PadPublicKey.h"

#include <cstdint>

#include "devices/hid/HidOpenHelper.h"
#include "security/crypto/Hash.h"

namespace pvpad {

std::string PadPublicKeyHash() {
  THidOpenHelperVGEncrypted pad;
  if (!pad.Instance()) return {};
  const std::string key = pad.Instance()->ReadPublicKey();
  if (key.empty()) return {};
  crypto::TDCP_sha256 hash;
  hash.Init();
  hash.UpdateStr(key);
  uint8_t digest[32];
  hash.Final(digest);
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string text;
  for (const uint8_t b : digest) {
    // The high nibble comes first: byte 0xA7 gives 'A' then '7'.
    text += kDigits[b >> 4];
    text += kDigits[b & 0x0F];
  }
  return text;
}

}  // namespace pvpad
