#include "driver/LibraryRoot.h"

#include <stdexcept>

#include "base/ResourceOverrides.h"
#include "security/encryptors/ResourceDecipher.h"
#include "windows/ConfigWindow.h"

namespace pvpad {
namespace {
// Observer only: the owner is the library's entry code (or a test). A plain
// atomic pointer is constant-initialised and has nothing to destroy, so it is
// valid in every constructor and destructor of the library.
std::atomic<TLibraryRoot*> g_root{nullptr};
}  // namespace

// Built-in resources are stored enciphered; from load to unload they are read
// through the security code's decipher.
TLibraryRoot::TLibraryRoot() { SetResourceDecipher(&DecipherResource); }
TLibraryRoot::~TLibraryRoot() { SetResourceDecipher(nullptr); }

void InstallLibraryRoot(TLibraryRoot* root) { g_root.store(root); }

TLibraryRoot& LibraryRoot() {
  TLibraryRoot* root = g_root.load();
  if (!root) throw std::logic_error("PVPad: library state used outside the library's lifetime");
  return *root;
}

bool LibraryRootInstalled() { return g_root.load() != nullptr; }

DriverGlobals& Globals() { return LibraryRoot().Globals; }

DriverGlobals* InstalledGlobals() {
  TLibraryRoot* root = g_root.load();
  return root ? &root->Globals : nullptr;
}
TOpenSslSearchFolders& GetOpenSslSearchFolders() { return LibraryRoot().OpenSslSearchFolders; }
TRsaSeedPool& GetRsaSeedPool() { return LibraryRoot().RsaSeedPool; }
TStreamCipherProgress& GetStreamCipherProgress() { return LibraryRoot().StreamCipherProgress; }
TRealTimeDecryptor& GetRealTimeDecryptor() { return LibraryRoot().RealTimeDecryptor; }
std::atomic<bool>& ConfigWindowCancelled() { return LibraryRoot().ConfigWindowCancelled; }

}  // namespace pvpad
