#pragma once
// The library's root object: everything that lives from load to unload (the
// load-time objects and the driver globals). The library's entry code owns the
// one instance (a unique_ptr made by the library constructor, freed by the
// library destructor); unit tests own theirs. The accessors of the load-time
// objects and Globals() reach the installed root.
#include <atomic>
#include <memory>
#include <mutex>
#include <thread>

#include "bindings/VgUiDriver.h"
#include "driver/Startup.h"
#include "security/encryptors/OpenSslSearch.h"
#include "security/encryptors/RealTimeDecryption.h"
#include "state/DriverGlobals.h"

namespace pvpad {

// Serialises the start-up: the first caller runs it to the end; a nested call
// on that thread returns at once; callers on other threads wait for it.
struct TStartupGate {
  std::mutex StartupMutex;
  std::atomic<std::thread::id> Runner{};  // thread running start-up or shut-down
  std::atomic<bool> Started{false};       // start-up finished, shut-down not yet freeing
};

class TLibraryRoot {
 public:
  TLibraryRoot();
  ~TLibraryRoot();
  TLibraryRoot(const TLibraryRoot&) = delete;
  TLibraryRoot& operator=(const TLibraryRoot&) = delete;

  // Load-time objects, made before anything else and freed last.
  TVgUiDriverLog UiDriverLog;  // log sink handed to the dialog binding
  TOpenSslSearchFolders OpenSslSearchFolders;
  TRsaSeedPool RsaSeedPool;
  TStreamCipherProgress StreamCipherProgress;
  // Outlives the globals, so no pad object of theirs ever points at a freed one.
  TRealTimeDecryptor RealTimeDecryptor;
  std::atomic<bool> ConfigWindowCancelled{false};
  TStartupGate StartupGate;
  TStartupRoutines StartupRoutines;  // written before the first start-up

  // Freed first.
  DriverGlobals Globals;
};

// Makes `root` the one the accessors reach (nullptr uninstalls).
void InstallLibraryRoot(TLibraryRoot* root);
// The installed root; throws std::logic_error when there is none.
TLibraryRoot& LibraryRoot();
bool LibraryRootInstalled();

}  // namespace pvpad
