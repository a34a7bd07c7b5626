/*
 * Supplies the root certificate and root RSA private key, from host overrides kept under a leaf
 * lock or else from the library's built-in resources. Bytes containing a PEM "-----begin" marker
 * are read as PEM, with a callback that refuses passwords. Any other bytes are parsed as PKCS#12
 * with the override's password, retried once after the legacy OpenSSL providers load. Override
 * copies and passwords are wiped when replaced or destroyed. GetKeysHash condenses the overrides
 * into a value that tells key sets apart.
 */
#include "security/encryptors/RootKeysProvider.h"

#include <climits>
#include <cstring>

#include "base/FileLog.h"
#include "base/ResourceOverrides.h"
#include "platform/Codepage.h"
#include "security/crypto/Hash.h"
#include "security/keys/EncKey.h"

namespace pvpad {
namespace {

constexpr char kRootPublicResource[] = "IDR_ROOT_PUBLIC";
constexpr char kRootPrivateResource[] = "IDR_ROOT_PRIVATE";

// The opening of a PEM marker line, in any case.
bool LooksLikePem(const std::string& bytes) {
  // Lowercase marker, compared against each byte lowered, so "-----BEGIN CERTIFICATE" matches at
  // offset 0. The marker may sit anywhere in the bytes.
  static constexpr char kMarker[] = "-----begin";
  // sizeof counts the terminating NUL, so n is the 10 marker characters.
  const size_t n = sizeof kMarker - 1;
  for (size_t i = 0; i + n <= bytes.size(); ++i) {
    size_t k = 0;
    while (k < n && platform::AnsiLowerChar(bytes[i + k]) == kMarker[k]) ++k;
    if (k == n) return true;
  }
  return false;
}

// Wipes the bytes before clearing, since clear leaves the old contents in the buffer.
void WipeString(std::string& s) {
  WipeBytes(s.data(), s.size());
  s.clear();
}

// The container's certificate or key (the other part freed), with the legacy
// providers loaded once when OpenSSL 3 refuses the container's old cipher.
struct TPkcs12Parts {
  TX509Ptr Certificate;
  TEvpPkeyPtr Key;
};

bool ReadPkcs12(const std::string& bytes, const std::string& password, const std::string& logPrefix,
                TPkcs12Parts& parts) {
  const TOpenSslApi& ssl = OpenSsl();
  // Functions absent from the loaded OpenSSL table make the read fail quietly, without a log line.
  if (!ssl.d2i_PKCS12_bio || !ssl.PKCS12_parse) return false;
  // Callers keep the size within INT_MAX, so the int cast for the memory BIO cannot wrap.
  TBioPtr bio(ssl.BIO_new_mem_buf(bytes.data(), int(bytes.size())));
  TPkcs12Ptr p12(bio ? ssl.d2i_PKCS12_bio(bio.get(), nullptr) : nullptr);
  if (!p12) {
    GetFileLog().AddLine(logPrefix + "d2i_PKCS12_bio failed.");
    ClearOpenSslErrors();
    return false;
  }
  // Each call resets both parts from what PKCS12_parse returned, so a retry replaces anything left
  // by the first attempt. Only a return of 1 counts as success.
  auto parse = [&] {
    EVP_PKEY* key = nullptr;
    X509* cert = nullptr;
    const bool ok = ssl.PKCS12_parse(p12.get(), password.c_str(), &key, &cert, nullptr) == 1;
    parts.Key.reset(key);
    parts.Certificate.reset(cert);
    return ok;
  };
  bool ok = parse();
  // The retry happens only when the legacy providers can be loaded. The first attempt's errors are
  // cleared so the log shows only the retry's error.
  if (!ok && LoadLegacyOpenSslProviders()) {
    ClearOpenSslErrors();
    ok = parse();
  }
  if (!ok) {
    LogOpenSslError(logPrefix + "PKCS12_parse failed.");
    ClearOpenSslErrors();
  }
  return ok;
}

}  // namespace

TRootKeysProvider::~TRootKeysProvider() {
  // Wipes the key bytes and passwords of both overrides.
  for (TKeyOverride* o : {&FPublic, &FPrivate}) {
    WipeString(o->Key);
    WipeString(o->Password);
  }
}

void TRootKeysProvider::Replace(TKeyOverride& target, const void* Key, uint32_t Size, const char* Password,
                                const char* Alias) {
  WipeString(target.Key);
  WipeString(target.Password);
  target.Alias.clear();
  // A null key or a zero size leaves the override unset, so Source falls back to the built-in
  // resource.
  target.Set = Key != nullptr && Size != 0;
  if (!target.Set) return;
  target.Key.assign(static_cast<const char*>(Key), Size);
  if (Password) target.Password = Password;
  if (Alias) target.Alias = Alias;
}

void TRootKeysProvider::OverridePublicKey(const void* Key, uint32_t Size, const char* Password, const char* Alias) {
  std::scoped_lock hold(FLock);
  Replace(FPublic, Key, Size, Password, Alias);
}

void TRootKeysProvider::OverridePrivateKey(const void* Key, uint32_t Size, const char* Password, const char* Alias) {
  std::scoped_lock hold(FLock);
  Replace(FPrivate, Key, Size, Password, Alias);
}

bool TRootKeysProvider::Source(bool privateKey, std::string& bytes, std::string& password) {
  {
    std::scoped_lock hold(FLock);
    const TKeyOverride& o = privateKey ? FPrivate : FPublic;
    // The override is copied out under the lock. The lock is released before any resource is read,
    // keeping it a leaf lock.
    if (o.Set) {
      bytes = o.Key;
      password = o.Password;
      return true;
    }
  }
  // Built-in resources carry no password, so a PKCS#12 resource is parsed with an empty one.
  password.clear();
  // The build's passphrase ("" below) deciphers the built-in resources.
  return GetResource(privateKey ? kRootPrivateResource : kRootPublicResource, "", bytes) && !bytes.empty();
}

TX509Ptr TRootKeysProvider::GetRootCertificate() {
  if (!IsOpenSslLoaded()) return nullptr;
  std::string bytes, password;
  TX509Ptr result;
  // BIO_new_mem_buf takes an int length, so larger sources give null.
  if (Source(false, bytes, password) && bytes.size() <= INT_MAX) {
    const TOpenSslApi& ssl = OpenSsl();
    if (LooksLikePem(bytes)) {
      TBioPtr bio(ssl.BIO_new_mem_buf(bytes.data(), int(bytes.size())));
      if (bio && ssl.PEM_read_bio_X509) result.reset(ssl.PEM_read_bio_X509(bio.get(), nullptr, RefusePemPassword, nullptr));
      if (!result) ClearOpenSslErrors();
    } else {
      TPkcs12Parts parts;
      // Only the certificate is kept; the parsed key is freed with `parts`.
      if (ReadPkcs12(bytes, password, "TRootKeysProvider.GetRootCertificate: ", parts))
        result = std::move(parts.Certificate);
    }
  }
  WipeString(password);
  return result;
}

TRsaPtr TRootKeysProvider::GetPrivateKey() {
  if (!IsOpenSslLoaded()) return nullptr;
  std::string bytes, password;
  TRsaPtr result;
  if (Source(true, bytes, password) && bytes.size() <= INT_MAX) {
    const TOpenSslApi& ssl = OpenSsl();
    if (LooksLikePem(bytes)) {
      TBioPtr bio(ssl.BIO_new_mem_buf(bytes.data(), int(bytes.size())));
      if (bio) result.reset(ssl.PEM_read_bio_RSAPrivateKey(bio.get(), nullptr, RefusePemPassword, nullptr));
      if (!result) ClearOpenSslErrors();
    } else {
      TPkcs12Parts parts;
      if (ReadPkcs12(bytes, password, "TRootKeysProvider.GetPrivateKey: ", parts) && parts.Key &&
          ssl.EVP_PKEY_get1_RSA) {
        result.reset(ssl.EVP_PKEY_get1_RSA(parts.Key.get()));
        if (!result) ClearOpenSslErrors();
      }
    }
  }
  // Unlike the certificate path, the private key's source bytes are wiped as well as the password.
  WipeString(bytes);
  WipeString(password);
  return result;
}

std::string TRootKeysProvider::GetKeysHash() {
  std::scoped_lock hold(FLock);
  // The one-character "D" can never equal a 32-byte digest, so the default keys and any override
  // set hash differently.
  if (!FPublic.Set && !FPrivate.Set) return "D";
  crypto::TDCP_sha256 sha;
  sha.Init();
  for (const TKeyOverride* o : {&FPublic, &FPrivate}) {
    if (!o->Set) continue;
    // Empty parts feed nothing to the hash; an override with no password or alias hashes only its
    // key bytes.
    for (const std::string* part : {&o->Key, &o->Password, &o->Alias})
      if (!part->empty()) sha.Update(part->data(), uint32_t(part->size()));
  }
  std::string digest(32, '\0');
  sha.Final(digest.data());
  return digest;
}

TRootKeysProvider& GetRootKeysProvider() {
  // A function-local static, created once on first call even when threads race, and destroyed at
  // process exit.
  static TRootKeysProvider provider;
  return provider;
}

}  // namespace pvpad
