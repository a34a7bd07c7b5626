#pragma once
// What the key and encryptor tests share: the openssl command, RSA keys it
// made, OpenSSL ciphers in this process as oracles, and a log that records.
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/provider.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <mutex>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "LogRecorder.h"
#include "TestEnvironment.h"
#include "base/FileLog.h"
#include "base/FileLogCore.h"
#include "platform/Codepage.h"

namespace pvpad::test {

// In one block copy: the tests read whole programs, which byte by byte takes
// half a minute in the sanitizer build.
inline std::string ReadFileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  if (in) bytes << in.rdbuf();
  return std::move(bytes).str();
}

inline void WriteFileBytes(const std::string& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Runs the openssl command with these arguments (stdin closed); true on exit 0.
inline bool OpenSslCommand(const std::string& arguments) {
  const std::string command = "openssl " + arguments + " </dev/null >/dev/null 2>&1";
  return std::system(command.c_str()) == 0;
}

// RSA keys from the openssl command in one folder: PKCS#1 PEM and DER forms.
struct TOpenSslKeyFiles {
  std::string folder;
  std::string privatePem, privateDer, publicPem, publicDer, encryptedPem;
  int bits = 0;
};

inline TOpenSslKeyFiles MakeOpenSslKeys(int bits) {
  TOpenSslKeyFiles k;
  k.bits = bits;
  k.folder = MakeTempFolder("rsa" + std::to_string(bits));
  const std::string f = k.folder + "/";
  const std::string b = std::to_string(bits);
  EXPECT_TRUE(OpenSslCommand("genrsa -traditional -out " + f + "priv.pem " + b));
  EXPECT_TRUE(OpenSslCommand("rsa -traditional -in " + f + "priv.pem -outform DER -out " + f + "priv.der"));
  EXPECT_TRUE(OpenSslCommand("rsa -in " + f + "priv.pem -RSAPublicKey_out -out " + f + "pub.pem"));
  EXPECT_TRUE(OpenSslCommand("rsa -in " + f + "priv.pem -RSAPublicKey_out -outform DER -out " + f + "pub.der"));
  EXPECT_TRUE(OpenSslCommand("genrsa -traditional -aes256 -passout pass:secret1234 -out " + f + "enc.pem " + b));
  k.privatePem = ReadFileBytes(f + "priv.pem");
  k.privateDer = ReadFileBytes(f + "priv.der");
  k.publicPem = ReadFileBytes(f + "pub.pem");
  k.publicDer = ReadFileBytes(f + "pub.der");
  k.encryptedPem = ReadFileBytes(f + "enc.pem");
  return k;
}

// One symmetric cipher run of OpenSSL, no padding.
inline std::string EvpCipher(const char* name, const std::string& key, const std::string& iv,
                             const std::string& data, bool encrypt, OSSL_LIB_CTX* libctx = nullptr) {
  EVP_CIPHER* cipher = EVP_CIPHER_fetch(libctx, name, nullptr);
  EXPECT_NE(cipher, nullptr) << name;
  if (!cipher) return {};
  EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
  std::string out(data.size() + 32, '\0');
  int n = 0, tail = 0;
  EVP_CipherInit_ex2(ctx, cipher, nullptr, nullptr, encrypt ? 1 : 0, nullptr);
  EVP_CIPHER_CTX_set_key_length(ctx, static_cast<int>(key.size()));
  EVP_CipherInit_ex2(ctx, nullptr, reinterpret_cast<const unsigned char*>(key.data()),
                     iv.empty() ? nullptr : reinterpret_cast<const unsigned char*>(iv.data()), encrypt ? 1 : 0,
                     nullptr);
  EVP_CIPHER_CTX_set_padding(ctx, 0);
  EVP_CipherUpdate(ctx, reinterpret_cast<unsigned char*>(out.data()), &n,
                   reinterpret_cast<const unsigned char*>(data.data()), static_cast<int>(data.size()));
  EVP_CipherFinal_ex(ctx, reinterpret_cast<unsigned char*>(out.data()) + n, &tail);
  EVP_CIPHER_CTX_free(ctx);
  EVP_CIPHER_free(cipher);
  out.resize(static_cast<size_t>(n + tail));
  return out;
}

// Blowfish lives in OpenSSL 3's legacy provider: a library context of its own.
class TLegacyProvider {
 public:
  TLegacyProvider() : ctx_(OSSL_LIB_CTX_new()) {
    legacy_ = OSSL_PROVIDER_load(ctx_, "legacy");
    default_ = OSSL_PROVIDER_load(ctx_, "default");
  }
  ~TLegacyProvider() {
    if (legacy_) OSSL_PROVIDER_unload(legacy_);
    if (default_) OSSL_PROVIDER_unload(default_);
    OSSL_LIB_CTX_free(ctx_);
  }
  TLegacyProvider(const TLegacyProvider&) = delete;
  TLegacyProvider& operator=(const TLegacyProvider&) = delete;
  bool Loaded() const { return legacy_ != nullptr; }
  OSSL_LIB_CTX* Context() const { return ctx_; }

 private:
  OSSL_LIB_CTX* ctx_;
  OSSL_PROVIDER* legacy_ = nullptr;
  OSSL_PROVIDER* default_ = nullptr;
};

// Blowfish as the driver's rule has it, from OpenSSL: only the first
// keyBytes/8 bytes act, CBC from IV = BF-ECB(0), a partial tail XORed with the
// encipherment of the last cipher block.
inline std::string OpenSslBlowfishCbc(const TLegacyProvider& p, const std::string& keyBytes,
                                      const std::string& data, bool encrypt) {
  const std::string acting = keyBytes.substr(0, keyBytes.size() / 8);
  const std::string iv = EvpCipher("BF-ECB", acting, {}, std::string(8, '\0'), true, p.Context());
  const size_t whole = data.size() / 8 * 8;
  std::string out = EvpCipher("BF-CBC", acting, iv, data.substr(0, whole), encrypt, p.Context());
  if (whole < data.size()) {
    const std::string last = whole == 0 ? iv : (encrypt ? out : data).substr(whole - 8, 8);
    const std::string pad = EvpCipher("BF-ECB", acting, {}, last, true, p.Context());
    for (size_t i = whole; i < data.size(); ++i) out += static_cast<char>(data[i] ^ pad[i - whole]);
  }
  return out;
}

// A thread-safe log that records its texts (UTF-8), installed for its lifetime.
using TLogRecorder = ScopedLogRecorder;

}  // namespace pvpad::test
