/*
 * Binds libcrypto at run time through a binding object that holds the search folders, an
 * extra-folder callback and a loader. InitOpenSsl finds and loads the library, resolves every
 * entry point into a typed table, refuses it when a required entry is missing or the version is
 * too old, and only then publishes the table through an atomic flag. The free functions forward to
 * one process-wide binding. Deleters and helpers call through the table only while it is loaded.
 * LoadLegacyOpenSslProviders loads providers once per process.
 */
#include "security/encryptors/OpenSsl.h"

#include <climits>

#include "base/FileFinder.h"
#include "base/FileLog.h"
#include "base/Helpers.h"
#include "platform/Paths.h"
#include "security/encryptors/OpenSslSearch.h"

namespace pvpad {
namespace {

// The table's member type comes from OpenSSL's declaration, so this cast gives the symbol that
// exact signature; a missing symbol leaves the entry null.
template <class Fn>
void Resolve(const platform::DynamicLibrary& library, const char* name, Fn& entry) {
  entry = reinterpret_cast<Fn>(library.Symbol(name));
}

}  // namespace

TOpenSslBinding::TOpenSslBinding(std::vector<std::string> folders, TFolders extraFolders, TLoader loader)
    : FFolders(std::move(folders)), FExtraFolders(std::move(extraFolders)), FLoader(std::move(loader)) {}

// A library still loaded at destruction stays mapped, as UnloadOpenSsl arranges.
TOpenSslBinding::~TOpenSslBinding() { UnloadOpenSsl(); }

// Built lazily under the lock, with the fixed folders added in their given order.
TFileFinder& TOpenSslBinding::Finder() {
  std::scoped_lock lock(FLock);
  if (!FFinder) {
    FFinder = std::make_unique<TFileFinder>(kOpenSslFileName);
    for (const std::string& folder : FFolders) FFinder->FolderAddBack(folder);
  }
  return *FFinder;
}

bool TOpenSslBinding::InitOpenSsl() {
  // A lock-free fast path that reads the atomic flag.
  if (IsOpenSslLoaded()) return true;
  TFileLogBase& log = GetFileLog();
  // The search runs before the lock is taken, because Finder locks the same non-recursive mutex.
  std::string path = Finder().GetFilePath();
  if (path.empty() && FExtraFolders) {
    for (const std::string& folder : FExtraFolders()) {
      const std::string candidate = AddTrailingBackslash(folder) + kOpenSslFileName;
      if (platform::FileExists(candidate)) {
        path = candidate;
        break;
      }
    }
  }
  // Nothing in our folders: the system's OpenSSL, by the loader's own search.
  if (path.empty()) path = kOpenSslFileName;
  std::scoped_lock lock(FLock);
  // Checked again under the lock, since another thread may have finished loading during the
  // search.
  if (IsOpenSslLoaded()) return true;
  log.AddLine("InitOpenSsl: loading " + path);
  // Without a loader the handle is null, and loading fails.
  FLibrary = FLoader ? FLoader(path) : nullptr;
  if (!FLibrary) {
    log.AddLine("InitOpenSsl: cannot load library.");
    return false;
  }
  TOpenSslApi api;
  // Only the required entries count toward completeness; optional ones may stay null.
  bool complete = true;
#define PVPAD_RESOLVE_REQUIRED(name)          \
  Resolve(*FLibrary, #name, api.name);        \
  complete = complete && api.name != nullptr;
#define PVPAD_RESOLVE_OPTIONAL(name) Resolve(*FLibrary, #name, api.name);
  PVPAD_OPENSSL_REQUIRED(PVPAD_RESOLVE_REQUIRED)
  PVPAD_OPENSSL_OPTIONAL(PVPAD_RESOLVE_OPTIONAL)
  PVPAD_OPENSSL_CERTIFICATES(PVPAD_RESOLVE_OPTIONAL)
#undef PVPAD_RESOLVE_REQUIRED
#undef PVPAD_RESOLVE_OPTIONAL
  if (!complete || api.OpenSSL_version_num() < 0x30000000UL) {
    log.AddLine("InitOpenSsl: wrong library version.");
    // Nothing was initialised, so the library is unmapped and not kept.
    Release(false);
    return false;
  }
  // The table is filled before the release store, and IsOpenSslLoaded reads with acquire, so a
  // thread that sees true sees the whole table.
  FApi = api;
  FApi.OPENSSL_init_crypto(OPENSSL_INIT_ADD_ALL_CIPHERS | OPENSSL_INIT_ADD_ALL_DIGESTS, nullptr);
  // Reset so that the first error logged after this load loads the error strings.
  FErrorStringsLoaded.store(false);
  FLoaded.store(true, std::memory_order_release);
  return true;
}

void TOpenSslBinding::Release(bool keepMapped) {
  // The flag is cleared before the table is emptied, so readers stop using the entries first.
  FLoaded.store(false, std::memory_order_release);
  FApi = TOpenSslApi{};
  if (FLibrary && keepMapped) FLibrary->KeepLoaded();
  FLibrary.reset();
}

void TOpenSslBinding::UnloadOpenSsl() {
  std::scoped_lock lock(FLock);
  // Passing the loaded state keeps a fully initialised library mapped.
  Release(IsOpenSslLoaded());
}

void TOpenSslBinding::LogOpenSslError(std::string_view text) {
  std::string message(text);
  message += " OpenSSL error: ";
  if (IsOpenSslLoaded()) {
    // exchange lets exactly one caller load the error strings.
    if (!FErrorStringsLoaded.exchange(true)) FApi.OPENSSL_init_crypto(OPENSSL_INIT_LOAD_CRYPTO_STRINGS, nullptr);
    char buffer[256] = {};
    // The newest error is the failure's own; older ones are what earlier
    // calls left behind. The queue is emptied, so none is told twice.
    const unsigned long code = FApi.ERR_peek_last_error ? FApi.ERR_peek_last_error() : FApi.ERR_get_error();
    // The text is truncated to fit the 256-byte buffer.
    FApi.ERR_error_string_n(code, buffer, sizeof buffer);
    message += buffer;
    ClearOpenSslErrors();
  }
  // When the library is not loaded, the log still gets the text and the prefix.
  GetFileLog().AddLine(message);
}

void TOpenSslBinding::ClearOpenSslErrors() {
  if (!IsOpenSslLoaded()) return;
  if (FApi.ERR_clear_error) {
    FApi.ERR_clear_error();
  } else {
    // Without ERR_clear_error, the queue is drained one entry at a time until it reports zero.
    while (FApi.ERR_get_error() != 0) {
    }
  }
}

TOpenSslBinding& OpenSslBinding() {
  // A function-local static: built on first call and destroyed at process exit.
  static TOpenSslBinding binding(
      // No folder of the current directory: a host started in a downloads
      // folder would load and run whatever libcrypto.so.3 lies there.
      {GetLibraryFolder() + "encrypt/", GetHostExeFolder() + "encrypt/", GetSigningAppFolder() + "encrypt/"},
      [] {
        // Folders added by the start-up; none outside the library's lifetime.
        try {
          // An exception becomes an empty list, so the search falls back to the loader's own.
          return GetOpenSslSearchFolders().Folders();
        } catch (const std::exception&) {
          return std::vector<std::string>{};
        }
      },
      [](const std::string& path) { return platform::DynamicLibrary::Open(path); });
  return binding;
}

TFileFinder& GetOpenSslFinder() { return OpenSslBinding().Finder(); }
bool InitOpenSsl() { return OpenSslBinding().InitOpenSsl(); }
bool IsOpenSslLoaded() { return OpenSslBinding().IsOpenSslLoaded(); }
void UnloadOpenSsl() { OpenSslBinding().UnloadOpenSsl(); }
const TOpenSslApi& OpenSsl() { return OpenSslBinding().Api(); }

long GetBioMemData(BIO* bio, char** data) {
  // On a memory BIO, BIO_CTRL_INFO stores the data pointer and returns the length.
  return OpenSsl().BIO_ctrl(bio, BIO_CTRL_INFO, 0, reinterpret_cast<char*>(data));
}

void LogOpenSslError(std::string_view text) { OpenSslBinding().LogOpenSslError(text); }
void LogLastOpenSslError() { LogOpenSslError({}); }
void ClearOpenSslErrors() { OpenSslBinding().ClearOpenSslErrors(); }

int RefusePemPassword(char* /*buf*/, int /*size*/, int /*rwflag*/, void* /*userdata*/) { return -1; }

void TBioFree::operator()(BIO* bio) const {
  // With the library gone, the handle is dropped without a call.
  if (bio && IsOpenSslLoaded()) OpenSsl().BIO_free(bio);
}

void TRsaFree::operator()(RSA* rsa) const {
  if (rsa && IsOpenSslLoaded()) OpenSsl().RSA_free(rsa);
}

TRsaPtr ReadRsaKey(const void* data, size_t size, bool privateKey, bool derToo) {
  // Sizes above INT_MAX are refused because BIO_new_mem_buf takes an int length.
  if (!IsOpenSslLoaded() || data == nullptr || size == 0 || size > INT_MAX) return nullptr;
  const TOpenSslApi& ssl = OpenSsl();
  ClearOpenSslErrors();  // what earlier calls left is not this key's fault
  TRsaPtr rsa;
  {
    // The BIO is scoped to this block, so it is freed before the DER attempt.
    TBioPtr bio(ssl.BIO_new_mem_buf(data, static_cast<int>(size)));
    if (!bio) return nullptr;
    rsa.reset(privateKey ? ssl.PEM_read_bio_RSAPrivateKey(bio.get(), nullptr, RefusePemPassword, nullptr)
                         : ssl.PEM_read_bio_RSAPublicKey(bio.get(), nullptr, RefusePemPassword, nullptr));
  }
  // The DER readers are optional; when one is null, only PEM is tried.
  auto d2i = privateKey ? ssl.d2i_RSAPrivateKey : ssl.d2i_RSAPublicKey;
  if (!rsa && derToo && d2i) {
    const auto* p = static_cast<const unsigned char*>(data);
    // d2i advances its pointer, so it gets a copy and the caller's pointer stays put.
    rsa.reset(d2i(nullptr, &p, static_cast<long>(size)));
    // Clears the errors left by the failed PEM read once DER succeeds.
    if (rsa) ClearOpenSslErrors();
  }
  return rsa;
}

// ---- certificates ----

void TX509Free::operator()(X509* x) const {
  // X509_free is optional, so it is tested before the call.
  if (x && IsOpenSslLoaded() && OpenSsl().X509_free) OpenSsl().X509_free(x);
}

void TEvpPkeyFree::operator()(EVP_PKEY* key) const {
  if (key && IsOpenSslLoaded() && OpenSsl().EVP_PKEY_free) OpenSsl().EVP_PKEY_free(key);
}

void TPkcs12Free::operator()(PKCS12* p12) const {
  if (p12 && IsOpenSslLoaded() && OpenSsl().PKCS12_free) OpenSsl().PKCS12_free(p12);
}

std::string BioMemString(BIO* bio) {
  char* data = nullptr;
  const long size = bio ? GetBioMemData(bio, &data) : 0;
  // A null BIO or an empty buffer gives an empty string.
  return size > 0 && data ? std::string(data, size_t(size)) : std::string();
}

bool LoadLegacyOpenSslProviders() {
  // Once a process: the providers stay loaded in the host's default context.
  static std::mutex lock;
  static bool tried = false;
  std::scoped_lock hold(lock);
  // A call made before the library loads does not set tried, so a later call can still load the
  // providers.
  if (tried || !IsOpenSslLoaded()) return false;
  const TOpenSslApi& ssl = OpenSsl();
  if (!ssl.OSSL_PROVIDER_load) return false;
  tried = true;
  // Kept for the process, as the providers are: held here, they stay reachable.
  static void* legacyProvider = nullptr;
  static void* defaultProvider = nullptr;
  legacyProvider = ssl.OSSL_PROVIDER_load(nullptr, "legacy");
  defaultProvider = ssl.OSSL_PROVIDER_load(nullptr, "default");
  const bool legacy = legacyProvider != nullptr;
  const bool standard = defaultProvider != nullptr;
  GetFileLog().AddLine(std::string("OpenSSL: providers loaded for legacy PKCS#12: legacy ") +
                       (legacy ? "yes" : "no") + ", default " + (standard ? "yes" : "no") + ".");
  // Only the legacy result is returned; a failed default load is merely logged.
  return legacy;
}

}  // namespace pvpad
