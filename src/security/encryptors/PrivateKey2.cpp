/*
 * Turns a stored device private key into text and back: "v01", then a hex-built record of the
 * encrypted key, the password flag and the hash. Parsing and destruction wipe the key bytes they
 * drop.
 */
#include "security/encryptors/PrivateKey2.h"

#include "security/crypto/HexFields.h"
#include "security/keys/EncKey.h"

namespace pvpad {

namespace {
constexpr char kPrivateKey2Version[] = "v01";
}  // namespace

TPrivateKey2::~TPrivateKey2() { WipeBytes(EncryptedKey.data(), EncryptedKey.size()); }

std::string TPrivateKey2::GetAsString() const {
  // Built as the field codec's hex text and turned back into bytes.
  std::string hex = crypto::HexAppendLenString({}, EncryptedKey);
  hex = crypto::HexAppendByte(hex, HasPassword ? 1 : 0);
  hex = crypto::HexAppendLenString(hex, PasswordHash);
  return kPrivateKey2Version + crypto::HexToString(hex);
}

bool TPrivateKey2::FromString(const std::string& Value) {
  // A shorter text compares fewer characters and so differs; anything without the exact prefix is
  // refused before decoding.
  if (Value.compare(0, 3, kPrivateKey2Version) != 0) return false;
  std::string hex = crypto::StringToHex(Value.substr(3));
  std::string key, hash;
  uint8_t flag = 0;
  // The three reads run in record order and stop at the first failure; the fields change only when
  // all three succeed, so a failed parse leaves the object as it was.
  const bool ok = crypto::HexReadLenString(hex, key) && crypto::HexReadByte(hex, flag) &&
                  crypto::HexReadLenString(hex, hash);
  if (ok) {
    EncryptedKey.swap(key);
    HasPassword = flag != 0;
    PasswordHash.swap(hash);
  }
  // After a successful swap, `key` holds the previous encrypted key. Either way, its bytes are
  // wiped here.
  WipeBytes(key.data(), key.size());
  return ok;
}

}  // namespace pvpad
