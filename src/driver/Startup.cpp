// Start-up and shut-down of the library.
//
// Platform notes: there is no COM on Linux, so its initialisation always
// succeeds in its log line and COMInitialized stays False (shut-down has
// nothing to uninitialise); the bitmap reader is our own, so no image format
// is registered and that log line stands alone.
#include "driver/Startup.h"

#include <algorithm>
#include <cstdint>
#include <exception>
#include <stdexcept>
#include <string_view>
#include <thread>

#include "base/FileFinder.h"
#include "base/Log.h"
#include "base/FileLog.h"
#include "base/LanguageTexts.h"
#include "base/Profiler.h"
#include "base/ThreadSafe.h"
#include "bindings/PvPadCom.h"
#include "bindings/VgUiDriver.h"
#include "devices/display/Branding.h"
#include "devices/display/DeviceResources.h"
#include "devices/display/LcdObjects.h"
#include "driver/HidV1Keys.h"
#include "model/PadDimension.h"
#include "capture/CaptureShared.h"
#include "driver/ColourPads.h"
#include "driver/DeviceFamilies.h"
#include "driver/DocViewer.h"
#include "driver/LibraryRoot.h"
#include "driver/PadSettings.h"
#include "model/DeviceKindFilter.h"
#include "model/PadSerialFilter.h"
#include "model/ParamStrParser.h"
#include "model/VidsArray.h"
#include "platform/Bitmap.h"
#include "platform/Codepage.h"
#include "platform/Event.h"
#include "platform/Paths.h"
#include "platform/WindowThread.h"
#include "record/BioData.h"
#include "record/BioDataExport.h"
#include "windows/ConfigFormBase.h"
#include "windows/ConfigWizard.h"
#include "record/BitmapTracer.h"
#include "record/SignFinishedHandler.h"
#include "security/encryptors/DevicePassword.h"
#include "security/encryptors/Emulation.h"
#include "security/encryptors/OpenSslSearch.h"
#include "security/encryptors/RealTimeDecryption.h"
#include "security/keys/HidKeys.h"
#include "state/DriverGlobals.h"
#include "windows/PasswordForms.h"

namespace pvpad {
namespace {

// How long the shut-down waits for a closed configuration window to end its driver work.
constexpr uint32_t kConfigWindowEndMs = 10000;

void BuiltInSetLang(const std::string& code) {
  // Starting the library is the first thing setLang does; here it is a nested call.
  InitializeDLL();
  SetLanguage(code);
}

std::string BuiltInGetRegistryPadSettings() {
  InitializeDLL();  // nested call, as in the exported routine
  return ReadRegistryPadSettings();
}

const char* AnchorInThisModule() { return "PVPad"; }

std::string FindLibraryFolder() {
  return FolderOfPathWithSlash(platform::ModulePath(reinterpret_cast<const void*>(&AnchorInThisModule)));
}

// Frees a lock once its last holder has let it go. Shut-down may run on a
// library thread (a host callback calling FinalizeDLL): taking the lock
// orders the host thread's earlier uses before the free.
void FreeLock(std::unique_ptr<std::mutex>& lock) {
  if (lock) {
    std::scoped_lock hold(*lock);
  }
  lock.reset();
}

// A family's start-up objects, made or freed at their step.
void StartupFamily(DriverGlobals& g, TFamilyId id) {
  if (g.globFamilies) g.globFamilies->Of(id).Startup(g);
}
void ShutdownFamily(DriverGlobals& g, TFamilyId id) {
  if (g.globFamilies) g.globFamilies->Of(id).Shutdown(g);
}

// Frees what start-up made, in shut-down order. `log` writes the step lines
// (FinalizeDLL); the undo of a failed start-up frees silently.
void FreeStartupObjects(DriverGlobals& g, bool waitForUpdater, bool log) {
  auto step = [log](std::string_view text) {
    if (log) GetFileLog().AddLine(std::string("FinalizeDLL: ") + std::string(text));
  };
  // A running capture and its threads end before anything they use is freed.
  if (auto stop = LibraryRoot().StartupRoutines.StopRunningCapture) stop();
  // No pad asks the decryption after this.
  SetHidPenDecryption(g, nullptr);
  // The dialogs' runners and calls end before the dialog library goes.
  if (auto release = LibraryRoot().StartupRoutines.ReleaseDialogs) release(g.InUnitFinalization);

  step("step 1.");
  if (g.CanvasLock) {
    std::scoped_lock canvas(*g.CanvasLock);
    g.CanvasChanged = nullptr;
  }
  if (g.globCapture) g.globCapture->DestroyUpdaterThread(waitForUpdater);
  step("step 3.");
  ShutdownFamily(g, TFamilyId::Wintab);
  step("step 4.");
  // The serial port closes first; then the 25 ms timer and the
  // canvas-update thread are joined.
  ShutdownFamily(g, TFamilyId::Serial);
  g.globCapture.reset();
  g.globSignFinishedHandler.reset();
  step("step 5.");
  // The host's canvas is unregistered: the next start-up draws on none until
  // the host registers one again.
  if (g.CanvasLock) {
    std::scoped_lock hold(*g.CanvasLock);
    g.globCanvas.reset();
  }
  g.CanvasOutputRect.reset();
  g.CanvasLock.reset();
  step("step 6.");
  g.globBioDataExport.reset();
  step("step 7.");
  if (g.BioDataStringBuffer) {
    step("step 8.");
    g.BioDataStringBuffer.reset();
  }
  step("step 9.");
  g.globBioData.reset();
  g.globBitmapTracer.reset();
  // The last signature's picture goes with its record.
  g.ReplaceSignatureSmoothData(nullptr);
  step("step 9a");
  // Only a viewer that is open: the configured pad is not opened for this.
  if (g.DeviceLock) CloseDocViewer(waitForUpdater);
  {
    std::scoped_lock lock(g.ValueLock);
    g.SignPageStream.reset();
  }
  step("step 9a-1");
  ShutdownFamily(g, TFamilyId::Hid);
  step("step 9a-2");
  SetDigitizerDimensionSource(nullptr);
  // The reader, then its controller.
  ShutdownFamily(g, TFamilyId::Digitizer);
  step("step 9a-3");
  step("step 9b.");
  g.globPSP.reset();
  step("step 9c.");
  {
    std::unique_ptr<TLCDHLBase> lcdhl;
    std::unique_ptr<TLCDBase> lcd;
    {
      std::scoped_lock hold(g.DisplayLock);
      lcdhl = std::move(g.globLCDHL);
      lcd = std::move(g.globLCD);
    }
    lcdhl.reset();
    step("step 9d.");
    lcd.reset();
  }
  step("step 9e.");
  {
    std::scoped_lock hold(g.DisplayLock);  // the after-sign logo is the display's
    g.globBranding.reset();
  }
  step("step 9e1.");
  FreeLock(g.DeviceLock);
  step("step 9f.");
  g.globLCDHLData.reset();
  step("step 9g.");
  // The allowed key hashes stay: they are the host's, kept from load to unload.
  g.globDeviceKindFilter.reset();
  FreeLock(g.BioDataLock);
  g.globDataReady.reset();
  step("step 9h.");
  {
    std::scoped_lock lock(g.ValueLock);
    g.DocumentHash.reset();
  }
  step("step 9i.");
  step("step 9j.");
  g.globEmulation.reset();
  SetDevicePasswordPrompts({});  // the windows' forms go with the start-up
  step("step 10.");
  g.globDeviceResources.reset();
  step("step 11.");
  g.DeviceFreeSpace = nullptr;
  g.globDeviceRuntimeParams.reset();
  step("step 12.");
  g.globPadSerialFilter.reset();
  step("step 13.");
  // At process detach the two bindings stay until the root object goes, after
  // the detach run has logged its end: every library thread has ended by then,
  // and the libraries are still loaded (their own finalization comes later).
  if (!g.InUnitFinalization) {
    g.globUiDriver.reset();
    step("step 13.1");
    g.globPadCom.reset();
  }
  step("step 14.");
  // COMInitialized is never set on this platform: nothing to uninitialise.
  g.COMInitialized = false;
  step("step 16.");
  g.DLLInitialized = false;
}

// Start-up's load of the pad-communication library, and ResetPvPadCom's reload.
void LoadPadComLibrary(DriverGlobals& g) {
  try {
    g.globPadCom = std::make_unique<TPvPadCom>(g.LibraryFolder + kPadComFileName);
    // Vendor ids a host added before a restart reach the newly loaded library's enumeration too.
    for (uint32_t vid : ModelVids().Ids()) {
      try {
        g.globPadCom->AddVendorId(vid);
      } catch (const std::exception& e) {
        Log(std::string("InitializeDLL: AddVendorId failed. ") + e.what());
      }
    }
  } catch (const std::exception& e) {
    Log(std::string("InitializeDLL: TPvPadCom.Create failed. ") + e.what());
    // Kept unloaded, so every HID call fails with the not-loaded error instead of finding none.
    g.globPadCom = std::make_unique<TPvPadCom>();
  }
}

void RunStartupSteps(DriverGlobals& g, TLibraryRoot& root) {
  // 1. Marked started first, so nested calls from the steps return at once.
  g.DLLInitialized = true;
  Log("InitializeDLL: start.");
  // 2. No COM here; the line keeps its success form.
  g.COMInitialized = false;
  Log("InitializeDLL: step 0: COM initialized.");
  // 3. The library's own folder, where the other libraries and files are looked for.
  g.LibraryFolder = FindLibraryFolder();
  // 4, 5. Their lines only: the steps had nothing to do on this platform.
  Log("InitializeDLL: step 1.");
  Log("InitializeDLL: step 2.");
  Log("InitializeDLL: step 3.");
  Log("InitializeDLL: step 4.");
  // 6. Without the pad-communication library start-up goes on; HID pads then cannot be opened.
  LoadPadComLibrary(g);
  // 7. The dialog library, without which start-up fails.
  Log("InitializeDLL: step 4.1");
  {
    const std::string path = FindFileInFolders(UiDriverSearchFolders(g.LibraryFolder), kUiDriverFileName);
    if (path.empty()) {
      Log(std::string("InitializeDLL: unable to find ") + kUiDriverFileName);
      throw std::runtime_error(std::string("InitializeDLL: ") + kUiDriverFileName + " not found.");
    }
    Log("InitializeDLL: loading " + path);
    g.globUiDriver = std::make_unique<TVgUiDriver>(path, root.UiDriverLog);
  }
  // 8. The frame-block exports and the search and configuration flags.
  Log("InitializeDLL: step 5.");
  g.globBioDataExport = std::make_unique<TBioDataExportManager>();
  g.InConfigurePad = false;
  g.InFastGetDeviceSettings = false;
  g.ConfigAutoSearch = false;
  g.UseConfigForm2 = false;
  g.PIDFromSettings = false;
  g.WintabClosed = true;
  // 9. The canvas lock, the end-of-signing detector and the two wrappers.
  g.CanvasLock = std::make_unique<std::mutex>();
  g.globSignFinishedHandler = std::make_unique<TSignFinishedHandler>(g.SignFinishedTimeout, g.SignFinishedCallback);
  g.globCapture = std::make_unique<TCaptureShared>(g);
  StartupFamily(g, TFamilyId::Serial);
  {
    // The previews' drawings wake the canvas-update thread.
    std::scoped_lock canvas(*g.CanvasLock);
    TCaptureShared* shared = g.globCapture.get();
    g.CanvasChanged = [shared] { shared->OnChange(); };
  }
  // The timer is joined before the handler is freed, so its hook never outlives it.
  TSignFinishedHandler* finished = g.globSignFinishedHandler.get();
  g.globCapture->SetOnTimer([finished] { finished->TimerTick(); });
  StartupFamily(g, TFamilyId::Wintab);
  // 10. The default language.
  (root.StartupRoutines.SetLang ? root.StartupRoutines.SetLang : BuiltInSetLang)("gb");
  // 11. Tablet and display state, the display objects.
  g.UseWintabDevices = false;
  g.UseTabletPCDevices = false;
  g.PadHasLCD = false;
  {
    std::scoped_lock lock(g.ValueLock);
    g.SavedTabletRegion = {};
  }
  g.globLCDHLData = std::make_unique<TLCDHLData>();
  InstallLCDObjects(nullptr, nullptr);
  // 12. Capture state: pressure levels, pad family, identity events, signature rectangle.
  g.Ignore256Levels = false;
  g.OEMType = 255;
  g.IDReceivedEvent.reset();
  g.PIDReceivedEvent.reset();
  {
    std::scoped_lock lock(g.ValueLock);
    g.SignatureRectangle = TSignatureRectangle{0, 0, 0, 0, 0x0000FFu};
  }
  // 13. The biometric record and its lock.
  g.BioDataLock = std::make_unique<std::mutex>();
  g.globBioData = std::make_unique<TBioData>();
  g.BioDataStringBuffer.reset();
  // 14. The HID device controller with its error handler, 15. the HID
  // tablet on it; the HID input factory and the device lock.
  StartupFamily(g, TFamilyId::Digitizer);
  SetDigitizerDimensionSource(&DriverDigitizerDimension);
  StartupFamily(g, TFamilyId::Hid);
  SetHidPenDecryption(g, &GetRealTimeDecryptor());
  g.globDocViewer.reset();
  g.DeviceLock = std::make_unique<std::mutex>();
  // 16. The stored pad settings; they tell whether the pad has 256 pressure levels.
  g.globPSP = std::make_unique<TParamStrParser>();
  {
    const std::string settings =
        (root.StartupRoutines.GetRegistryPadSettings ? root.StartupRoutines.GetRegistryPadSettings
                                                     : BuiltInGetRegistryPadSettings)();
    if (g.globPSP->Parse(settings)) {
      const bool pad255 = g.globPSP->GetMaxPressure() >= 255;
      std::scoped_lock lock(*g.BioDataLock);
      g.globBioData->Pad255 = pad255;
    }
  }
  // 17. Branding.
  g.globBranding = std::make_unique<TBrandingInfoDriver>();
  g.globBranding->DialogsCaption = "Pennavox Signature Device Driver";
  LoadBrandingFile(*g.globBranding);
  // 18. The filter reads the registry afresh and begins with the kinds the
  // host allowed; the allowed key hashes are the host's and stay as they are.
  g.globDeviceKindFilter = std::make_unique<TDeviceKindFilter>();
  g.globDeviceKindFilter->AddDeviceKinds(TDeviceKindSet(g.KeptDeviceKinds.load()));
  ImportHidKeys();
  g.globEmulation = std::make_unique<TVGV3Emulation>();
  SetDevicePasswordPrompts({&AskNewDevicePassword, &AskDevicePassword});
  g.globDeviceResources = std::make_unique<TDeviceResourcesHolder>();
  g.globDataReady = std::make_unique<TThreadSafeBoolean>();
  // 19. At the end of the list, once, however often the library restarts.
  root.OpenSslSearchFolders.Remove(g.LibraryFolder + "encrypt/");
  root.OpenSslSearchFolders.Add(g.LibraryFolder + "encrypt/");
  // 20. Sign page, run-time parameters and the pad admission list.
  {
    std::scoped_lock lock(g.ValueLock);
    g.SignPageStream.reset();
  }
  g.SignOnCurrentPage = false;
  g.globDeviceRuntimeParams = std::make_unique<TDeviceRuntimeParamsHolder>();
  g.DeviceFreeSpace = &GetDeviceFreeSpace;
  g.globPadSerialFilter = std::make_unique<TPadSerialFilter>();
  g.globPadSerialFilter->LoadFromFile(g.LibraryFolder + "DeviceList.ini");
  // 21. The bitmap tracer, kept across restarts.
  if (!g.globBitmapTracer) g.globBitmapTracer = std::make_unique<TBitmapTracer>(&g);
  Log("InitializeDLL: finish.");
}

// Clears the runner mark however the block is left.
class TRunnerMark {
 public:
  explicit TRunnerMark(TStartupGate& gate) : FGate(gate) { FGate.Runner = std::this_thread::get_id(); }
  ~TRunnerMark() { FGate.Runner = std::thread::id(); }
  TRunnerMark(const TRunnerMark&) = delete;
  TRunnerMark& operator=(const TRunnerMark&) = delete;

 private:
  TStartupGate& FGate;
};

}  // namespace

bool ReloadPadComLibrary() {
  TLibraryRoot& root = LibraryRoot();
  std::scoped_lock lock(root.StartupGate.StartupMutex);
  DriverGlobals& g = root.Globals;
  // Before start-up has loaded it a load here would be a second copy.
  if (!g.DLLInitialized || !g.globPadCom) {
    Log("ResetPvPadCom: the library is not started; nothing to reload.");
    return false;
  }
  if (const int uses = g.globPadCom->Uses(); uses > 0) {
    Log("ResetPvPadCom: the pad-communication library is in use (" + std::to_string(uses) + "); not reloaded.");
    return false;
  }
  std::unique_ptr<TPvPadCom> old = std::move(g.globPadCom);
  old.reset();
  LoadPadComLibrary(g);
  return true;
}

void InitializeDLL() {
  TLibraryRoot& root = LibraryRoot();
  TStartupGate& gate = root.StartupGate;
  // Started: the common case, no lock. A library thread calling in while
  // shut-down joins it must not wait for the start-up lock.
  if (gate.Started.load(std::memory_order_acquire)) return;
  if (gate.Runner.load() == std::this_thread::get_id()) return;  // nested call
  std::scoped_lock lock(gate.StartupMutex);
  DriverGlobals& g = root.Globals;
  if (g.DLLInitialized) return;
  TRunnerMark mark(gate);
  try {
    RunStartupSteps(g, root);
    if (auto open = root.StartupRoutines.OpenDialogs) open(*g.globUiDriver);
  } catch (...) {
    // Undo, so the next exported call tries again and fails the same way
    // until the cause is gone.
    try {
      FreeStartupObjects(g, false, false);
    } catch (...) {
    }
    g.DLLInitialized = false;
    throw;
  }
  gate.Started.store(true, std::memory_order_release);
}

void FinalizeDLL(bool waitForUpdater) {
  TLibraryRoot& root = LibraryRoot();
  TStartupGate& gate = root.StartupGate;
  DriverGlobals& g = root.Globals;
  GetFileLog().AddLine(std::string("FinalizeDLL(") + (waitForUpdater ? "True" : "False") + "): entering.");
  // Open windows close as cancelled first, so the callers waiting for them go on.
  platform::CurrentWindowThread().CloseWindows();
  // Called from inside the start-up (a callback on its thread): nothing to free yet.
  const bool onRunner = gate.Runner.load() == std::this_thread::get_id();
  bool wasInitialized = false;
  if (!onRunner) {
    // A closed configuration window or wizard still ends its search, check or
    // test, whose threads and driver calls use what is freed below.
    if (!platform::CurrentWindowThread().IsWindowThread() &&
        !WaitForConfigWindows(kConfigWindowEndMs, [] { platform::CurrentWindowThread().CloseWindows(); }))
      GetFileLog().AddLine("FinalizeDLL: a configuration window did not end in time.");
    std::scoped_lock lock(gate.StartupMutex);
    wasInitialized = g.DLLInitialized;
    if (wasInitialized) {
      TRunnerMark mark(gate);
      FreeStartupObjects(g, waitForUpdater, true);
      gate.Started.store(false, std::memory_order_release);
      // Keys merged or stored by another program meanwhile count from the next start.
      ClearHidKeysCache();
    }
  }
  GetFileLog().AddLine("FinalizeDLL: exiting.");
  if (wasInitialized) ProfilerReport();
}

bool DLLInitialized() {
  return LibraryRootInstalled() && LibraryRoot().Globals.DLLInitialized.load();
}

void SetStartupRoutines(const TStartupRoutines& routines) { LibraryRoot().StartupRoutines = routines; }

std::vector<std::string> UiDriverSearchFolders(const std::string& libraryFolder) {
  std::vector<std::string> folders{libraryFolder};
  const std::string host = platform::HostExePath();
  if (!host.empty()) folders.push_back(FolderOfPathWithSlash(host));
  folders.push_back("./");
  return folders;
}

std::string FindFileInFolders(const std::vector<std::string>& folders, const std::string& fileName) {
  TFileFinder finder(fileName);
  for (const std::string& folder : folders) finder.FolderAddBack(folder);
  return finder.GetFilePath();
}

std::string FolderOfPathWithSlash(const std::string& path) {
  const auto slash = path.rfind('/');
  if (slash == std::string::npos) return "./";
  return path.substr(0, slash + 1);
}

}  // namespace pvpad
