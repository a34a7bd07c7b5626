#pragma once
// The library's life cycle: the run-once start-up that nearly every exported
// function calls first, and the shut-down.
#include <string>
#include <vector>

namespace pvpad {

class TVgUiDriver;

// Runs the start-up once; returns at once when it has run or when called again
// on the thread running it; other threads wait until it has finished. Throws
// (std::exception family) when the start-up fails; the next call tries again.
void InitializeDLL();
// Frees what the start-up made; the next exported call starts the library again.
void FinalizeDLL(bool waitForUpdater);
bool DLLInitialized();
// ResetPvPadCom: frees the pad-communication library and loads it again as
// start-up does. False (logged) before the first start-up and while a use of
// the library is held.
bool ReloadPadComLibrary();

// Routines of the exported layer that start-up and shut-down call. Steps 10
// and 16 reach the library through routines that start it themselves (a nested
// call). The exported layer installs its own; empty entries use the built-in
// ones, which do the same work.
struct TStartupRoutines {
  // The library's own folder, with a trailing "/" (unit tests, whose program
  // is the module, name a folder holding the side libraries).
  std::string (*LibraryFolder)() = nullptr;
  // Start-up selects a language ("gb") with it.
  void (*SetLang)(const std::string& code) = nullptr;
  // The stored settings string start-up begins with (at most 255 characters, 8-bit).
  std::string (*GetRegistryPadSettings)() = nullptr;
  // Before shut-down frees anything: stop a running capture and its threads.
  void (*StopRunningCapture)() = nullptr;
  // At the end of a successful start-up: the on-pad dialogs may use the binding.
  void (*OpenDialogs)(TVgUiDriver& driver) = nullptr;
  // Before shut-down frees anything: stop every dialog runner and free every
  // dialog; at process exit the waits have a time-out.
  void (*ReleaseDialogs)(bool atProcessExit) = nullptr;
  // getPID's exchange with a configured pad that has an identity (the workers
  // drive the capture exports): True when the pad confirmed it.
  bool (*ExchangePadIdentity)() = nullptr;
};
void SetStartupRoutines(const TStartupRoutines& routines);

// The dialog library's file name and the folders it is looked for in, in order:
// the library's own folder, pvpad/ below it, the host program's; never the
// current one. Folders end with "/".
inline constexpr const char* kUiDriverFileName = "libvgUiDriver.so";
inline constexpr const char* kPadComFileName = "libpvPadCom.so";
std::vector<std::string> UiDriverSearchFolders(const std::string& libraryFolder);
// The first folder holding `fileName`, joined with it; empty when none does.
std::string FindFileInFolders(const std::vector<std::string>& folders, const std::string& fileName);
// Folder part of a path including its trailing "/"; "./" when `path` is empty
// or has no folder.
std::string FolderOfPathWithSlash(const std::string& path);

}  // namespace pvpad
