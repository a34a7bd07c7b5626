/*
 * Builds encryptors either from a TEncAlgorithm or from a name, and wraps their buffer operations
 * in string forms. Each string form copies the output block into the result and then wipes the
 * block. Passphrase operations run Blowfish under an extended key that is wiped on every exit. RSA
 * encryptors built over OpenSSL are seeded from a SHA-512 digest of the shared seed pool.
 * Name-based calls create a fresh encryptor and key per call; unknown names fall back to Blowfish
 * and report that in AlgorithmName.
 */
#include "security/encryptors/Encryptors.h"

#include <algorithm>
#include <climits>
#include <cstring>

#include "platform/Codepage.h"
#include "security/crypto/HashByName.h"
#include "security/encryptors/AesEncryptors.h"
#include "security/encryptors/BlowfishEncryptor.h"
#include "security/encryptors/OpenSslSearch.h"
#include "security/encryptors/RsaEncryptor.h"
#include "security/encryptors/RsaOpenSslEncryptor.h"

namespace pvpad {
namespace {

// This fits inside one SHA-512 digest, since GetBackgroundSeed gives at most 64 bytes.
constexpr int32_t kSeedBytes = 56;

// Key lengths are stored in 16 bits; a 65536-byte key would wrap to 0, so it throws instead.
uint16_t KeyLength(const std::string& bytes) {
  if (bytes.size() > 0xFFFF) throw std::length_error("Key too long");
  return static_cast<uint16_t>(bytes.size());
}

// The string form of an operation: the result holds the output when there is any.
bool RunOnString(TEncryptorBase& encryptor, const TEncKey& Key, const std::string& Data, std::string& Result,
                 bool Encrypt) {
  // Encrypt and Decrypt report sizes as int32_t, so larger input is refused before the cast to
  // uint32_t.
  if (Data.size() > INT32_MAX) throw std::length_error("Data too long");
  TEncBlock out;
  const auto size = static_cast<uint32_t>(Data.size());
  const int32_t n = Encrypt ? encryptor.Encrypt(out, Data.data(), size, Key)
                            : encryptor.Decrypt(out, Data.data(), size, Key);
  // Both a positive size and a block are needed. Zero or negative means failure, and Result is
  // cleared so no earlier output remains.
  if (n > 0 && out) {
    Result.assign(reinterpret_cast<const char*>(out.get()), static_cast<size_t>(n));
    WipeBytes(out.get(), static_cast<size_t>(n));
    return true;
  }
  Result.clear();
  return false;
}

// CreateEncryptorByName may rewrite AlgorithmName. The key gets the raw bytes as given, with no
// derivation.
int32_t BufferByName(TEncBlock& Output, const void* Source, uint32_t Size, const TEncryptorParent& AParent,
                     const std::string& KeyBytes, std::string& AlgorithmName, bool encrypt) {
  std::unique_ptr<TEncryptorBase> encryptor;
  std::unique_ptr<TEncKey> key;
  CreateEncryptorByName(AlgorithmName, encryptor, key, AParent);
  AssignKeyBytes(*key, KeyBytes);
  return encrypt ? encryptor->Encrypt(Output, Source, Size, *key) : encryptor->Decrypt(Output, Source, Size, *key);
}

void StringByName(std::string& Result, const std::string& Data, std::string& AlgorithmName,
                  const TEncryptorParent& AParent, const std::string& KeyBytes, bool encrypt) {
  if (Data.size() > INT32_MAX) throw std::length_error("Data too long");
  TEncBlock out;
  const int32_t n = BufferByName(out, Data.data(), static_cast<uint32_t>(Data.size()), AParent, KeyBytes,
                                 AlgorithmName, encrypt);
  if (n > 0 && out) {
    Result.assign(reinterpret_cast<const char*>(out.get()), static_cast<size_t>(n));
    WipeBytes(out.get(), static_cast<size_t>(n));
  } else {
    Result.clear();
  }
}

}  // namespace

// An unknown enum value gives null, which CryptString turns into false.
std::unique_ptr<TEncryptorBase> CreateEncryptor(const TEncryptorParent& AParent, TEncAlgorithm Algorithm) {
  switch (Algorithm) {
    case eaBlowfish: return std::make_unique<TBlowfishEncryptor>(AParent);
    case eaAES: return std::make_unique<TAESskEncryptor>(AParent);
    case eaBlockAES: return std::make_unique<TBlockAESEncryptor>(AParent);
    case eaRSA:
    case eaRsaOpenSsl: return CreateRsaEncryptor(AParent, Algorithm);
  }
  return nullptr;
}

std::unique_ptr<TEncryptorBase> CreateRsaEncryptor(const TEncryptorParent& AParent, TEncAlgorithm Algorithm) {
  if (Algorithm == eaRSA) return std::make_unique<TRSAEncryptor>(AParent);
  if (Algorithm != eaRsaOpenSsl) return nullptr;
  // The seed is wiped once the constructor has returned.
  uint8_t seed[kSeedBytes] = {};
  GetBackgroundSeed(seed, kSeedBytes);
  auto encryptor = std::make_unique<TRsaOpenSslEncryptor>(AParent, seed, kSeedBytes);
  WipeBytes(seed, sizeof seed);
  return encryptor;
}

// Hashes the whole pool and copies the first min(n, 64) digest bytes; n = 56 gives 56 and n = 100
// gives 64. A null destination or n <= 0 gives 0.
int32_t GetBackgroundSeed(void* dest, int32_t n) {
  if (dest == nullptr || n <= 0) return 0;
  TRsaSeedPool& pool = GetRsaSeedPool();
  uint8_t digest[64];
  {
    // The pool is held only while it is hashed, so the digest comes from one consistent state of
    // its bytes.
    std::scoped_lock lock(pool.Lock);
    std::string name = "SHA-512";
    crypto::HashBuffer(digest, pool.Bytes.data(), static_cast<uint32_t>(pool.Bytes.size()), name);
  }
  const int32_t count = std::min<int32_t>(n, 64);
  std::memcpy(dest, digest, static_cast<size_t>(count));
  WipeBytes(digest, sizeof digest);
  return count;
}

bool CryptString(const TEncryptorParent& AParent, TEncAlgorithm Algorithm, const TEncKey& Key,
                 const std::string& Data, std::string& Result, bool Encrypt) {
  std::unique_ptr<TEncryptorBase> encryptor = CreateEncryptor(AParent, Algorithm);
  if (!encryptor) return false;
  return RunOnString(*encryptor, Key, Data, Result, Encrypt);
}

bool CryptStringWithKeyBytes(const TEncryptorParent& AParent, TEncAlgorithm Algorithm, const std::string& Data,
                             const std::string& KeyBytes, bool Encrypt, std::string& Result) {
  // A key built for this one call, carrying the raw bytes and the algorithm used to pick the
  // encryptor.
  TEncKey key;
  key.Algorithm = Algorithm;
  key.SetData1(KeyBytes.data(), KeyLength(KeyBytes));
  return CryptString(AParent, Algorithm, key, Data, Result, Encrypt);
}

bool CryptWithPassphrase(const std::string& Data, const std::string& Passphrase, bool Encrypt,
                         std::string& Result) {
  // TWipe clears the extended key on every exit, including a length_error from KeyLength or an
  // exception from the encryptor.
  std::string key = ExtendPassphrase(Passphrase);
  struct TWipe {
    std::string& s;
    ~TWipe() { WipeBytes(s.data(), s.size()); }
  } wipe{key};
  // The empty parent means no completion callback is set.
  return CryptStringWithKeyBytes({}, eaBlowfish, Data, key, Encrypt, Result);
}

bool DecryptWithPassphrase(const std::string& Data, const std::string& Passphrase, std::string& Result) {
  return CryptWithPassphrase(Data, Passphrase, false, Result);
}

bool DecryptStringWithKey(const TEncryptorParent& AParent, const TEncKey& Key, const std::string& Data,
                          std::string& Result) {
  // The encryptor is chosen from the key's own Algorithm.
  return CryptString(AParent, Key.Algorithm, Key, Data, Result, false);
}

bool BlockAESDecryptString(const TEncryptorParent& AParent, const std::string& KeyBytes, const std::string& Data,
                           std::string& Result) {
  return CryptStringWithKeyBytes(AParent, eaBlockAES, Data, KeyBytes, false, Result);
}

bool AESskEncryptString(const TEncryptorParent& AParent, const std::string& KeyBytes, const std::string& Data,
                        std::string& Result) {
  return CryptStringWithKeyBytes(AParent, eaAES, Data, KeyBytes, true, Result);
}

bool AESskDecryptString(const TEncryptorParent& AParent, const std::string& KeyBytes, const std::string& Data,
                        std::string& Result) {
  return CryptStringWithKeyBytes(AParent, eaAES, Data, KeyBytes, false, Result);
}

void CreateEncryptorByName(std::string& AlgorithmName, std::unique_ptr<TEncryptorBase>& Encryptor,
                           std::unique_ptr<TEncKey>& Key, const TEncryptorParent& AParent) {
  // Matching ignores case: "AES" and "aessk" give AESsk, and "BlockAES" gives block AES. Any other
  // name gives Blowfish and is rewritten to "Blowfish", so the caller learns which cipher ran.
  const std::string name = platform::AnsiLowerCase(AlgorithmName);
  TEncAlgorithm algorithm = eaBlowfish;
  if (name == "aes" || name == "aessk") {
    Encryptor = std::make_unique<TAESskEncryptor>(AParent);
    algorithm = eaAES;
  } else if (name == "blockaes") {
    Encryptor = std::make_unique<TBlockAESEncryptor>(AParent);
    algorithm = eaBlockAES;
  } else {
    Encryptor = std::make_unique<TBlowfishEncryptor>(AParent);
    AlgorithmName = "Blowfish";
  }
  // A new public-type key for the chosen algorithm; its bytes come later from AssignKeyBytes.
  Key = std::make_unique<TEncKey>();
  Key->KeyType = ektPublic;
  Key->Algorithm = algorithm;
}

// Uses the same 16-bit length limit as KeyLength, throwing rather than truncating.
void AssignKeyBytes(TEncKey& Key, const std::string& KeyBytes) { Key.SetData1(KeyBytes.data(), KeyLength(KeyBytes)); }

int32_t EncryptBufferByName(TEncBlock& Output, const void* Source, uint32_t Size, const TEncryptorParent& AParent,
                            const std::string& KeyBytes, std::string& AlgorithmName) {
  return BufferByName(Output, Source, Size, AParent, KeyBytes, AlgorithmName, true);
}

int32_t DecryptBufferByName(TEncBlock& Output, const void* Source, uint32_t Size, const TEncryptorParent& AParent,
                            const std::string& KeyBytes, std::string& AlgorithmName) {
  return BufferByName(Output, Source, Size, AParent, KeyBytes, AlgorithmName, false);
}

void EncryptStringByName(std::string& Result, const std::string& Data, std::string& AlgorithmName,
                         const TEncryptorParent& AParent, const std::string& KeyBytes) {
  // Encrypt and decrypt differ only in the flag passed to StringByName.
  StringByName(Result, Data, AlgorithmName, AParent, KeyBytes, true);
}

void DecryptStringByName(std::string& Result, const std::string& Data, std::string& AlgorithmName,
                         const TEncryptorParent& AParent, const std::string& KeyBytes) {
  StringByName(Result, Data, AlgorithmName, AParent, KeyBytes, false);
}

}  // namespace pvpad
