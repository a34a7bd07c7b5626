// The library's entry code: the root object's life from load to unload, the
// process-detach shut-down and the exported FinalizeDLL.
//
// Order at unload. At dlclose the library destructor runs before the C++
// static objects of this library are destroyed; at exit() the static objects
// (the file log among them) are destroyed by the exit handlers before any
// library destructor runs. The constructor therefore also registers the
// shut-down as an exit handler after the file log exists: handlers run in
// reverse order, so the shut-down comes before the log is gone in both cases.
// (Registered with __cxa_atexit for this library: a plain atexit would, under
// some interposers, outlive a dlclose.)
// Whichever runs first does the work; the other finds nothing left.
#include <exception>
#include <memory>
#include <mutex>

#include "PVPad.h"
#include "api/DialogTable.h"
#include "api/PadIdConfirm.h"
#include "api/WindowServicesFill.h"
#include "base/FileLog.h"
#include "base/LanguageTexts.h"
#include "base/ResourceOverrides.h"
#include "driver/CaptureControl.h"
#include "driver/LibraryRoot.h"
#include "driver/Startup.h"
#include "model/DeviceNameOverride.h"
#include "model/VidsArray.h"
#include "platform/EndingThreads.h"
#include "platform/UiThread.h"

extern "C" {
// The compiler's handle of this library under a name of its own: the compiler
// declares __dso_handle itself for the static objects of the unity unit.
extern char pvpadDsoHandle __asm__("__dso_handle") __attribute__((visibility("hidden")));
int __cxa_atexit(void (*func)(void*), void* arg, void* dso);
}

namespace pvpad {
namespace {

// How long the unload waits for the threads still returning from a host's
// callback that shut the library down.
constexpr uint32_t kEndingThreadsMs = 5000;

// The one owner of the root object. Its destructor is registered ahead of
// every other initialisation of this library (priority 101), so it runs after
// the shut-down's exit handler; by then it holds nothing.
__attribute__((init_priority(101))) std::unique_ptr<TLibraryRoot> g_libraryRoot;
std::once_flag g_detachOnce;

void LogSafely(const char* text) noexcept {
  try {
    GetFileLog().AddLine(text);
  } catch (...) {
  }
}

void ProcessDetach() noexcept {
  std::call_once(g_detachOnce, [] {
    if (!g_libraryRoot) return;
    LogSafely("Init: starting finalization.");
    try {
      g_libraryRoot->Globals.InUnitFinalization = true;
      FinalizeDLL(false);
      // The threads whose callback shut the library down (canvas update,
      // timer, a colour pad's poll) end before the code goes away, as does
      // the window thread.
      if (platform::JoinEndingThreads(kEndingThreadsMs) != 0)
        LogSafely("Init: a thread still in a host callback did not end in time, left running.");
      platform::EndLibraryUiThread();
    } catch (const std::exception& e) {
      try {
        GetFileLog().AddLine(std::string("Init: finalization failed. ") + e.what());
      } catch (...) {
      }
    } catch (...) {
    }
    LogSafely("Init: unit finaized.");
    InstallLibraryRoot(nullptr);
    g_libraryRoot.reset();
  });
}

void ProcessDetachAtExit(void*) { ProcessDetach(); }

__attribute__((constructor)) void LibraryLoad() {
  try {
    // The file log comes first: made here, its exit handler is registered
    // before ours, so it is destroyed after the shut-down has logged.
    GetPadFileLog();
    // Load-time objects kept by their own units: made now, so that they too
    // are destroyed only after the shut-down's exit handler has run.
    LanguageVars();  // the language variables, English ("GB")
    ResourceOverrides();
    PadVids();  // the three vendor-id lists and the device-name overrides
    ModelVids();
    ExtraModelVids();
    globDeviceNameOverride();
    TDialogTable::Instance();  // the UID_ handles
    platform::PrepareEndingThreads();
    g_libraryRoot = std::make_unique<TLibraryRoot>();
    g_libraryRoot->StartupRoutines.OpenDialogs = &OpenDialogTable;
    g_libraryRoot->StartupRoutines.ReleaseDialogs = &CloseDialogTable;
    // Shut-down ends a running capture before it frees what the capture uses.
    g_libraryRoot->StartupRoutines.StopRunningCapture = &StopRunningCapture;
    g_libraryRoot->StartupRoutines.ExchangePadIdentity = &pvpad::ConfirmPadIdentity;
    // What the windows need of the driver, which they cannot call themselves.
    InstallDriverWindowServices();
    InstallLibraryRoot(g_libraryRoot.get());
    // Bound to this library (as its static destructors are), so it also runs
    // at dlclose and never after the code is unmapped.
    __cxa_atexit(&ProcessDetachAtExit, nullptr, &pvpadDsoHandle);
    GetFileLog().AddLine("PVPad: body.");
  } catch (...) {
    // Nothing may leave the loader's call; without a root every export fails cleanly.
  }
}

// At dlclose this runs first; at exit the exit handler has already done the work.
__attribute__((destructor)) void LibraryUnload() {
  NoteLibraryUnloading();
  ProcessDetach();
}

}  // namespace
}  // namespace pvpad

extern "C" PVPAD_API void FinalizeDLL(uint8_t WaitForUpdater) {
  try {
    pvpad::FinalizeDLL(WaitForUpdater != 0);
  } catch (const std::exception& e) {
    try {
      pvpad::GetFileLog().AddLine(std::string("FinalizeDLL: ") + e.what());
    } catch (...) {
    }
  } catch (...) {
  }
}
