#include "api/DialogTable.h"

#include <atomic>
#include <chrono>
#include <string>
#include <vector>

#include "base/FileLog.h"
#include "bindings/DeviceDialog.h"
#include "bindings/VgUiDriver.h"
#include "platform/DynamicLibrary.h"
#include "platform/Event.h"
#include "platform/Paths.h"

namespace pvpad {

namespace {
// At process exit a runner or a call that does not end is left alone after this.
constexpr uint32_t kExitTimeoutMs = 2 * TDialogRunner::kLoopSleepTime + 600;

// Set when the library is being unloaded by dlclose (rather than at exit):
// its code is unmapped right after its destructors, so nothing of it may be
// left running. Trivially destructible, so it may be read after the exit
// handlers have run.
std::atomic<bool> gCodeUnmappedAfterDetach{false};

const char* AnchorOfThisLibrary() { return "TDialogTable"; }
}  // namespace

void NoteLibraryUnloading() { gCodeUnmappedAfterDetach.store(true); }

TDialogTable& TDialogTable::Instance() {
  static TDialogTable table;
  return table;
}

TDialogTable::TCall::TCall(TDialogTable& table) : FTable(table) {
  std::scoped_lock guard(FTable.FLock);
  FDriver = FTable.FDriver;
  ++FTable.FCalls;
}

TDialogTable::TCall::~TCall() {
  {
    std::scoped_lock guard(FTable.FLock);
    --FTable.FCalls;
  }
  FTable.FIdle.notify_all();
}

void TDialogTable::OpenFor(TVgUiDriver& driver) {
  std::scoped_lock guard(FLock);
  FDriver = &driver;
}

void TDialogTable::Close(uint32_t timeoutMs, bool codeUnmapped) {
  std::map<intptr_t, std::shared_ptr<TDeviceDialog>> dialogs;
  TVgUiDriver* driver;
  {
    std::scoped_lock guard(FLock);
    driver = FDriver;
    FDriver = nullptr;
    dialogs.swap(FDialogs);
  }
  // All are asked first, so they end together; a runner whose thread is the
  // caller's (shut-down from a check handler) is joined later. Closed, a
  // dialog starts no runner any more.
  auto stopRunners = [&] {
    for (auto& [handle, dialog] : dialogs) {
      if (std::shared_ptr<TDialogRunner> runner = dialog->Close()) {
        runner->Terminate();
        FGraveyard.Add(std::move(runner));
      }
    }
    return FGraveyard.JoinAll(timeoutMs, codeUnmapped);
  };
  bool allEnded = stopRunners();
  {
    // Calls that began before the table closed may still use the library.
    std::unique_lock lock(FLock);
    auto idle = [this] { return FCalls == 0; };
    if (timeoutMs == platform::kInfinite) {
      FIdle.wait(lock, idle);
    } else if (!FIdle.wait_for(lock, std::chrono::milliseconds(timeoutMs), idle)) {
      if (codeUnmapped) {
        GetFileLog().AddLine("TDialogTable.Close: a dialog call is still in progress; waiting for it to end.");
        FIdle.wait(lock, idle);
      } else {
        allEnded = false;
      }
    }
  }
  // A Run that was inside when the table closed has retired its runner or
  // left it to the graveyard.
  allEnded = stopRunners() && allEnded;
  if (!allEnded) {
    // At exit the code stays mapped; the dialog library would be unloaded
    // after this, under a thread that may still call into it.
    const std::string self = platform::ModulePath(reinterpret_cast<const void*>(&AnchorOfThisLibrary));
    const std::string dialogLibrary = driver ? driver->CurrentDllName() : std::string();
    std::string pinned;
    for (const std::string& path : {self, dialogLibrary}) {
      if (platform::PinLoadedLibrary(path)) pinned += (pinned.empty() ? "" : ", ") + path;
    }
    GetFileLog().AddLine("TDialogTable.Close: a dialog runner or call did not end; kept loaded: " + pinned + ".");
  }
  dialogs.clear();
}

intptr_t TDialogTable::Add(const TCall& call) {
  if (!call.Open()) return 0;
  FGraveyard.JoinEnded();
  intptr_t handle;
  {
    std::scoped_lock guard(FLock);
    handle = FNext++;
  }
  auto dialog = std::make_shared<TDeviceDialog>(call.Driver(), handle, FGraveyard);
  std::scoped_lock guard(FLock);
  if (FDriver != &call.Driver()) return 0;  // shut-down began meanwhile: the dialog goes
  FDialogs.emplace(handle, std::move(dialog));
  return handle;
}

std::shared_ptr<TDeviceDialog> TDialogTable::Find(intptr_t handle, std::string_view exportName) {
  {
    std::scoped_lock guard(FLock);
    auto found = FDialogs.find(handle);
    if (found != FDialogs.end()) return found->second;
  }
  GetFileLog().AddLine(std::string(exportName) + ": unknown dialog handle " + std::to_string(handle) + ".");
  return nullptr;
}

bool TDialogTable::IsLive(intptr_t handle) {
  std::scoped_lock guard(FLock);
  return FDialogs.count(handle) != 0;
}

void TDialogTable::Release(intptr_t handle) {
  std::shared_ptr<TDeviceDialog> dialog;
  {
    std::scoped_lock guard(FLock);
    auto found = FDialogs.find(handle);
    if (found != FDialogs.end()) {
      dialog = std::move(found->second);
      FDialogs.erase(found);
    }
  }
  if (!dialog) {
    GetFileLog().AddLine("UID_Release: unknown dialog handle " + std::to_string(handle) + ".");
    return;
  }
  RetireRunner(dialog->Close(), FGraveyard);
  FGraveyard.JoinEnded();
}

void OpenDialogTable(TVgUiDriver& driver) { TDialogTable::Instance().OpenFor(driver); }

void CloseDialogTable(bool atProcessExit) {
  TDialogTable::Instance().Close(atProcessExit ? kExitTimeoutMs : platform::kInfinite,
                                 atProcessExit && gCodeUnmappedAfterDetach.load());
}

}  // namespace pvpad
