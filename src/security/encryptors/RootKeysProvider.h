#pragma once
// The root certificate and root private key the device certificates are
// issued under: the library's enciphered resources ("IDR_ROOT_PUBLIC",
// "IDR_ROOT_PRIVATE", made at build time), or the keys a host handed in with
// OverrideKey. PEM or PKCS#12 bytes either way.
#include <cstdint>
#include <mutex>
#include <string>

#include "security/encryptors/OpenSsl.h"

namespace pvpad {

class TRootKeysProvider {
 public:
  TRootKeysProvider() = default;
  ~TRootKeysProvider();
  TRootKeysProvider(const TRootKeysProvider&) = delete;
  TRootKeysProvider& operator=(const TRootKeysProvider&) = delete;

  // Drops the earlier override; with a key and a non-zero size keeps a copy of
  // it with the password and the alias (null texts are empty).
  void OverridePublicKey(const void* Key, uint32_t Size, const char* Password, const char* Alias);
  void OverridePrivateKey(const void* Key, uint32_t Size, const char* Password, const char* Alias);

  // Fresh objects each call; null (logged) when none can be read.
  TX509Ptr GetRootCertificate();
  TRsaPtr GetPrivateKey();
  // "D" without overrides, else the raw SHA-256 of the overrides' bytes,
  // passwords and aliases (public first).
  std::string GetKeysHash();

 private:
  struct TKeyOverride {
    bool Set = false;
    std::string Key, Password, Alias;
  };
  static void Replace(TKeyOverride& target, const void* Key, uint32_t Size, const char* Password, const char* Alias);
  // The override's bytes and password, else the resource's bytes.
  bool Source(bool privateKey, std::string& bytes, std::string& password);

  // The host's copies: key bytes (and so their size), password, alias. A leaf
  // lock: a host may hand a key in while another thread signs.
  std::mutex FLock;
  TKeyOverride FPublic;
  TKeyOverride FPrivate;
};

// The process's provider, made on first use; its overrides last until the
// library unloads (FinalizeDLL keeps them).
TRootKeysProvider& GetRootKeysProvider();

}  // namespace pvpad
