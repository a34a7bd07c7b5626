#pragma once
// The stored form of a device private key: the encrypted PEM key, whether a
// password protects it and the raw SHA-256 of that password.
#include <string>

namespace pvpad {

class TPrivateKey2 {
 public:
  TPrivateKey2() = default;
  ~TPrivateKey2();
  TPrivateKey2(const TPrivateKey2&) = delete;
  TPrivateKey2& operator=(const TPrivateKey2&) = delete;

  // "v01", then a binary record: 16-bit length (low byte first) and the
  // encrypted key, one byte HasPassword, 16-bit length and the hash.
  std::string GetAsString() const;
  // False unless the text begins with "v01" (that case) and holds all three
  // fields; bytes after them are ignored.
  bool FromString(const std::string& Value);

  std::string EncryptedKey;  // 8-bit
  bool HasPassword = false;
  std::string PasswordHash;  // raw SHA-256 of the password, or empty
};

}  // namespace pvpad
