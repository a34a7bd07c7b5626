#pragma once
// The handles of the UID_ exports: table entries from a counter, never
// pointers and never handed out twice. The table is open from the end of
// start-up to the start of shut-down; while it is closed every call fails.
// Each call keeps its dialog alive while another thread releases it, and
// shut-down waits for the calls in progress before the dialog library goes.
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>

#include "bindings/DialogRunner.h"

namespace pvpad {

class TDeviceDialog;
class TVgUiDriver;

class TDialogTable {
 public:
  // The table of this library, from its load to its unload.
  static TDialogTable& Instance();

  // One call on the table; while it lives, shut-down waits.
  class TCall {
   public:
    explicit TCall(TDialogTable& table);
    ~TCall();
    TCall(const TCall&) = delete;
    TCall& operator=(const TCall&) = delete;
    // False before start-up and after shut-down began.
    bool Open() const { return FDriver != nullptr; }
    TVgUiDriver& Driver() const { return *FDriver; }

   private:
    TDialogTable& FTable;
    TVgUiDriver* FDriver;
  };

  void OpenFor(TVgUiDriver& driver);
  // Stops every runner and frees every dialog, after the calls in progress
  // have ended; at process exit each wait ends after `timeoutMs` (what did
  // not end is left running and its libraries stay loaded), unless
  // `codeUnmapped` (dlclose): then the waits go on until all have ended.
  void Close(uint32_t timeoutMs, bool codeUnmapped = false);

  // Makes a dialog under the next handle; 0 when the table is closed.
  intptr_t Add(const TCall& call);
  // The handle's dialog; null (and logged for `exportName`) when unknown or released.
  std::shared_ptr<TDeviceDialog> Find(intptr_t handle, std::string_view exportName);
  bool IsLive(intptr_t handle);
  // Takes the dialog out, stops its runner; the object goes with the last call using it.
  void Release(intptr_t handle);
  TRunnerGraveyard& Graveyard() { return FGraveyard; }

 private:
  std::mutex FLock;
  std::condition_variable FIdle;
  TVgUiDriver* FDriver = nullptr;
  int FCalls = 0;
  intptr_t FNext = 1;
  std::map<intptr_t, std::shared_ptr<TDeviceDialog>> FDialogs;
  TRunnerGraveyard FGraveyard;
};

// The start-up routines of the table (TStartupRoutines).
void OpenDialogTable(TVgUiDriver& driver);
void CloseDialogTable(bool atProcessExit);
// The library's destructor at dlclose, before the process-detach shut-down.
void NoteLibraryUnloading();

}  // namespace pvpad
