// pvpad_encipher PASSPHRASE_FILE INPUT OUTPUT
// pvpad_encipher --aes-sk KEY_FILE INPUT OUTPUT
// Build-time tool: enciphers a resource file with the build's passphrase the
// way the driver deciphers its built-in resources (Blowfish in CBC, the
// extended passphrase as key), or, with --aes-sk, with a 32-character key text
// as AES-256 in CBC from a zero IV, padded with spaces (the emulation's
// "public1.enc"). The passphrase or key comes from a file, so it never shows
// on a command line.
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include "security/crypto/Aes.h"
#include "security/crypto/BlockCipher.h"
#include "security/crypto/HexFields.h"
#include "security/encryptors/Passphrase.h"

namespace {

bool ReadFile(const char* path, std::string& data) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  data.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !in.bad();
}

constexpr size_t kAesSkKeyLength = 32;

}  // namespace

int main(int argc, char** argv) {
  const bool aesSk = argc == 5 && std::string(argv[1]) == "--aes-sk";
  if (aesSk) {
    ++argv;
    --argc;
  }
  if (argc != 4) {
    std::fprintf(stderr, "usage: pvpad_encipher [--aes-sk] PASSPHRASE_OR_KEY_FILE INPUT OUTPUT\n");
    return 2;
  }
  std::string passphrase, data;
  if (!ReadFile(argv[1], passphrase) || !ReadFile(argv[2], data)) {
    std::fprintf(stderr, "pvpad_encipher: cannot read %s or %s\n", argv[1], argv[2]);
    return 1;
  }
  if (aesSk && passphrase.size() != kAesSkKeyLength) {
    std::fprintf(stderr, "pvpad_encipher: the key text must have %zu characters\n", kAesSkKeyLength);
    return 1;
  }
  try {
    std::string out;
    if (aesSk) {
      out = pvpad::crypto::AesEncryptString(data, pvpad::crypto::StringToHex(passphrase));
    } else {
      const std::string key = pvpad::ExtendPassphrase(passphrase);
      pvpad::crypto::TDCP_blowfish cipher;
      // The key size in bits is the key's byte count, as the driver's rule has it.
      cipher.Init(key.data(), static_cast<uint32_t>(key.size()), nullptr);
      out.assign(data.size(), '\0');
      cipher.Encrypt(data.data(), out.data(), static_cast<uint32_t>(data.size()));
      cipher.Burn();
    }
    std::ofstream file(argv[3], std::ios::binary | std::ios::trunc);
    file.write(out.data(), static_cast<std::streamsize>(out.size()));
    if (!file.flush()) {
      std::fprintf(stderr, "pvpad_encipher: cannot write %s\n", argv[3]);
      return 1;
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "pvpad_encipher: %s\n", e.what());
    return 1;
  }
  return 0;
}
