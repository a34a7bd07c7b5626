// pvpad_encipher PASSPHRASE_FILE INPUT OUTPUT
// Build-time tool: enciphers a resource file with the build's passphrase the
// way the driver deciphers its built-in resources (Blowfish in CBC, the
// extended passphrase as key). The passphrase comes from a file, so it never
// shows on a command line.
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include "security/crypto/BlockCipher.h"
#include "security/encryptors/Passphrase.h"

namespace {

bool ReadFile(const char* path, std::string& data) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  data.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !in.bad();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: pvpad_encipher PASSPHRASE_FILE INPUT OUTPUT\n");
    return 2;
  }
  std::string passphrase, data;
  if (!ReadFile(argv[1], passphrase) || !ReadFile(argv[2], data)) {
    std::fprintf(stderr, "pvpad_encipher: cannot read %s or %s\n", argv[1], argv[2]);
    return 1;
  }
  try {
    const std::string key = pvpad::ExtendPassphrase(passphrase);
    pvpad::crypto::TDCP_blowfish cipher;
    // The key size in bits is the key's byte count, as the driver's rule has it.
    cipher.Init(key.data(), static_cast<uint32_t>(key.size()), nullptr);
    std::string out(data.size(), '\0');
    cipher.Encrypt(data.data(), out.data(), static_cast<uint32_t>(data.size()));
    cipher.Burn();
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
