// Start-up and shut-down inside the test process: the run-once serialisation,
// nested calls, the undo of a failed start-up, restarts and the objects made.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <chrono>
#include <future>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>

#include "TestEnvironment.h"
#include "bindings/PvPadCom.h"
#include "devices/display/Branding.h"
#include "devices/display/LcdObjects.h"
#include "capture/CaptureShared.h"
#include "devices/digitizer/DigitizerFamily.h"
#include "devices/hid/HidFamily.h"
#include "devices/serial/SerialFamily.h"
#include "devices/serial/Wrapper.h"
#include "devices/tablet/WintabFamily.h"
#include "driver/DeviceFamilies.h"
#include "driver/LibraryRoot.h"
#include "driver/Startup.h"
#include "model/DeviceParams.h"
#include "model/ModelTable.h"
#include "model/PadSerialFilter.h"
#include "model/ParamStr.h"
#include "record/BioData.h"
#include "record/BitmapTracer.h"
#include "security/encryptors/DevicePassword.h"
#include "security/encryptors/OpenSslSearch.h"
#include "state/DriverGlobals.h"

namespace pvpad {
namespace {

namespace fs = std::filesystem;

// What the routines of steps 10 and 16 saw; plain atomics, read after start-up.
struct TRoutineRecord {
  std::atomic<int> setLangCalls{0};
  std::atomic<int> settingsCalls{0};
  std::atomic<bool> nestedReturned{false};
  std::atomic<bool> initializedDuringNested{false};
  std::promise<void>* holdInSetLang = nullptr;    // set: step 10 waits here
  std::promise<void>* reachedSetLang = nullptr;   // set: signalled on entering step 10
  std::string settings;
};
TRoutineRecord* g_record = nullptr;

void RecordingSetLang(const std::string&) {
  ++g_record->setLangCalls;
  if (g_record->reachedSetLang) g_record->reachedSetLang->set_value();
  if (g_record->holdInSetLang) g_record->holdInSetLang->get_future().wait();
  InitializeDLL();  // nested: must return at once
  g_record->nestedReturned = true;
  g_record->initializedDuringNested = DLLInitialized();
}

std::string RecordingSettings() {
  ++g_record->settingsCalls;
  InitializeDLL();
  return g_record->settings;
}

// A root of our own, a working folder holding the dialog library (the library
// folder in this process is the test program's, which lacks it).
class StartupTest : public testing::Test {
 protected:
  void SetUp() override {
    oldCwd_ = fs::current_path();
    workDir_ = test::MakeTempFolder("startup-cwd");
    fs::current_path(workDir_);
    PlaceDialogLibrary();
    root_ = std::make_unique<TLibraryRoot>();
    InstallLibraryRoot(root_.get());
    g_record = &record_;
    TStartupRoutines routines;
    routines.SetLang = &RecordingSetLang;
    routines.GetRegistryPadSettings = &RecordingSettings;
    SetStartupRoutines(routines);
  }
  void TearDown() override {
    FinalizeDLL(true);
    InstallLibraryRoot(nullptr);
    root_.reset();
    g_record = nullptr;
    fs::current_path(oldCwd_);
  }
  // The built dialog library: start-up loads it.
  void PlaceDialogLibrary() {
    fs::copy_file(std::string(PVPAD_BUILD_LIB_DIR) + "/" + kUiDriverFileName, workDir_ + "/" + kUiDriverFileName,
                  fs::copy_options::overwrite_existing);
  }
  void RemoveDialogLibrary() { fs::remove(workDir_ + "/" + kUiDriverFileName); }
  DriverGlobals& G() { return root_->Globals; }

  fs::path oldCwd_;
  std::string workDir_;
  std::unique_ptr<TLibraryRoot> root_;
  TRoutineRecord record_;
};

TEST_F(StartupTest, RunsOnceAndMakesEveryObject) {
  InitializeDLL();
  InitializeDLL();
  EXPECT_TRUE(DLLInitialized());
  EXPECT_EQ(record_.setLangCalls, 1);
  EXPECT_EQ(record_.settingsCalls, 1);
  DriverGlobals& g = G();
  EXPECT_TRUE(g.CanvasLock && g.BioDataLock && g.DeviceLock);
  const TDeviceFamilies& families = Families(g);
  EXPECT_TRUE(g.globUiDriver && g.globBioDataExport && g.globSignFinishedHandler && Families(g).Serial()->Wrapper() &&
              g.globCapture && families.Wintab()->Handler() && g.globLCDHLData && g.globBioData &&
              families.Digitizer()->Controller() && families.Digitizer()->Tablet() && families.Hid()->Factory() &&
              g.globPSP && g.globBranding && g.globDeviceKindFilter &&
              g.globEmulation && g.globDeviceResources && g.globDataReady && g.globDeviceRuntimeParams &&
              g.globPadSerialFilter && g.globBitmapTracer);
  // The test program's folder has no pad-communication library: start-up goes on with
  // an unloaded binding, whose calls fail with the not-loaded error.
  ASSERT_TRUE(g.globPadCom);
  EXPECT_FALSE(g.globPadCom->IsDllLoaded());
  // Placeholder display objects are installed, the high-level one without a low-level peer.
  ASSERT_TRUE(g.globLCD && g.globLCDHL);
  EXPECT_EQ(g.globLCDHL->LCD, nullptr);
  EXPECT_EQ(g.globLCDHL->LCDHLData, g.globLCDHLData.get());
  EXPECT_EQ(g.globBranding->DialogsCaption, "Pennavox Signature Device Driver");
  EXPECT_EQ(g.OEMType, 255);
  EXPECT_TRUE(g.WintabClosed);
  EXPECT_EQ(g.SignatureRectangle.Color, 0x0000FFu);
  EXPECT_EQ(g.globPadSerialFilter->FileName(), g.LibraryFolder + "DeviceList.ini");
  EXPECT_EQ(g.LibraryFolder.back(), '/');
}

TEST_F(StartupTest, NestedCallsFromStepsTenAndSixteenReturnAtOnce) {
  InitializeDLL();
  EXPECT_TRUE(record_.nestedReturned);
  EXPECT_TRUE(record_.initializedDuringNested);
  EXPECT_EQ(record_.settingsCalls, 1);
}

TEST_F(StartupTest, SecondThreadWaitsUntilStartupHasFinished) {
  std::promise<void> hold, reached;
  record_.holdInSetLang = &hold;
  record_.reachedSetLang = &reached;
  auto first = std::async(std::launch::async, [] { InitializeDLL(); });
  // The first caller is inside step 10 (a start-up failing before it ends the test, not hangs it).
  auto reachedFuture = reached.get_future();
  while (reachedFuture.wait_for(std::chrono::milliseconds(100)) != std::future_status::ready) {
    if (first.wait_for(std::chrono::seconds(0)) == std::future_status::ready) {
      first.get();
      FAIL() << "start-up ended before step 10";
    }
  }
  std::promise<void> secondCalling;
  auto second = std::async(std::launch::async, [&] {
    secondCalling.set_value();
    InitializeDLL();
    // Step 21 has run when the second caller goes on.
    return G().globBitmapTracer != nullptr && G().globPadSerialFilter != nullptr;
  });
  secondCalling.get_future().wait();
  // With the first caller held inside step 10, the second must not come back:
  // it gets ample time to pass, and must still be waiting.
  EXPECT_EQ(second.wait_for(std::chrono::milliseconds(200)), std::future_status::timeout)
      << "the second caller returned while start-up was still running";
  EXPECT_EQ(first.wait_for(std::chrono::seconds(0)), std::future_status::timeout);
  hold.set_value();
  first.get();
  EXPECT_TRUE(second.get());
  EXPECT_EQ(record_.setLangCalls, 1);
}

TEST_F(StartupTest, FailedStartupIsUndoneAndRetried) {
  RemoveDialogLibrary();
  for (int attempt = 0; attempt < 2; ++attempt) {
    try {
      InitializeDLL();
      FAIL() << "start-up without the dialog library succeeded";
    } catch (const std::runtime_error& e) {
      EXPECT_STREQ(e.what(), "InitializeDLL: libvgUiDriver.so not found.");
    }
    EXPECT_FALSE(DLLInitialized());
    EXPECT_FALSE(Families(G()).Serial()->Wrapper());
    EXPECT_FALSE(G().globUiDriver);
    EXPECT_FALSE(G().CanvasLock);
  }
  // Steps before the dialog library ran each time, steps after it never.
  EXPECT_EQ(record_.setLangCalls, 0);
  PlaceDialogLibrary();
  InitializeDLL();
  EXPECT_TRUE(DLLInitialized());
  EXPECT_TRUE(G().globUiDriver);
}

TEST_F(StartupTest, FinalizeFreesEverythingAndTheNextCallStartsAgain) {
  InitializeDLL();
  FinalizeDLL(true);
  DriverGlobals& g = G();
  EXPECT_FALSE(DLLInitialized());
  EXPECT_FALSE(g.CanvasLock || g.BioDataLock || g.DeviceLock);
  EXPECT_FALSE(g.globUiDriver || Families(g).Serial()->Wrapper() || g.globCapture || g.globBioData || g.globLCD || g.globLCDHL ||
               g.globBitmapTracer || g.globPSP || g.globPadSerialFilter);
  FinalizeDLL(false);  // nothing left to free
  EXPECT_FALSE(DLLInitialized());
  InitializeDLL();
  EXPECT_TRUE(DLLInitialized());
  EXPECT_EQ(record_.settingsCalls, 2);  // the stored settings are read again
  EXPECT_TRUE(Families(g).Serial()->Wrapper());
}

TEST_F(StartupTest, OptionValuesSurviveARestart) {
  InitializeDLL();
  G().SignFinishedTimeout = 777;
  G().DriverOptions = 0x12;
  FinalizeDLL(false);
  InitializeDLL();
  EXPECT_EQ(G().SignFinishedTimeout, 777);
  EXPECT_EQ(G().DriverOptions, 0x12u);
}

// The device-password windows answer the key-pair storage's prompts while
// the library runs; the emulation's key data is the host's and stays.
TEST_F(StartupTest, PasswordPromptsComeAndGoWithTheStartup) {
  SetDevicePasswordPrompts({});
  InitializeDLL();
  EXPECT_TRUE(DevicePasswordPromptsSet());
  {
    std::scoped_lock hold(G().ValueLock);
    G().EmulationKeyData = std::string("key\0data", 8);
  }
  FinalizeDLL(false);
  EXPECT_FALSE(DevicePasswordPromptsSet());
  EXPECT_FALSE(PromptNewDevicePassword());
  EXPECT_FALSE(PromptDevicePassword(std::string(32, 'h')));
  InitializeDLL();
  EXPECT_TRUE(DevicePasswordPromptsSet());
  std::scoped_lock hold(G().ValueLock);
  EXPECT_EQ(G().EmulationKeyData, std::string("key\0data", 8));
}

TEST_F(StartupTest, OpenSslEncryptFolderIsAddedOnceAtTheEnd) {
  root_->OpenSslSearchFolders.Add("/usr/lib/");
  for (int i = 0; i < 3; ++i) {
    InitializeDLL();
    FinalizeDLL(false);
  }
  const auto folders = root_->OpenSslSearchFolders.Folders();
  ASSERT_EQ(folders.size(), 2u);
  EXPECT_EQ(folders[0], "/usr/lib/");
  EXPECT_EQ(folders[1], G().LibraryFolder + "encrypt/");
}

TEST_F(StartupTest, StoredSettingsDecideTheBioDataPressureRange) {
  // A serial pad (128 levels), a first-generation HID pad (256) and a model with 1024.
  struct Case {
    TDeviceKind kind;
    bool pad255;
  } cases[] = {
      {dkPennavox, false},
      {dkVireoGlyphV1, true},
      {TDeviceKind(14), true},
  };
  for (const Case& c : cases) {
    TDeviceParams params;
    SetDefaultDeviceParams(params);
    params.Kind = c.kind;
    if (auto model = FindModelByKind(c.kind)) {
      params.HID_VID = model->DefaultVid;
      params.HID_PID = model->ProductId;
    }
    record_.settings = DeviceParamsToParamStr(params);
    InitializeDLL();
    {
      std::scoped_lock lock(*G().BioDataLock);
      EXPECT_EQ(G().globBioData->Pad255, c.pad255) << record_.settings;
    }
    FinalizeDLL(false);
  }
  // Unreadable settings leave the record as it was made.
  record_.settings = "garbage";
  InitializeDLL();
  std::scoped_lock lock(*G().BioDataLock);
  EXPECT_FALSE(G().globBioData->Pad255);
}

TEST(DriverGlobals, ValuesAtLoad) {
  TLibraryRoot root;
  const DriverGlobals& g = root.Globals;
  EXPECT_EQ(g.SignFinishedTimeout, 2000);
  EXPECT_EQ(g.DriverOptions, 0x10u);
  EXPECT_EQ(g.FastSearchTries, 2u);
  EXPECT_EQ(g.ClearDisplayPause, 150);
  EXPECT_EQ(g.SerialClosePause1, 200);
  EXPECT_EQ(g.SerialClosePause2, 200);
  EXPECT_EQ(g.SerialClosePause3, 200);
  EXPECT_TRUE(g.SetSignModeOnStart);
  EXPECT_TRUE(g.UseDefaultForeground);
  EXPECT_FALSE(g.CustomForeground);
  EXPECT_FALSE(g.DLLInitialized);
  EXPECT_FALSE(g.CanvasLock || g.BioDataLock || g.DeviceLock);
  EXPECT_EQ(g.globSE.Mode, 0);
  EXPECT_FALSE(root.ConfigWindowCancelled);
  for (uint8_t b : root.RsaSeedPool.Bytes) EXPECT_EQ(b, 0);
  EXPECT_EQ(root.StreamCipherProgress.IntervalBytes, 64);
  EXPECT_EQ(root.StreamCipherProgress.Callback, nullptr);
}

TEST(DriverGlobals, AccessWithoutARootFailsCleanly) {
  ASSERT_FALSE(LibraryRootInstalled());
  EXPECT_THROW(Globals(), std::logic_error);
  EXPECT_FALSE(DLLInitialized());
}

}  // namespace
}  // namespace pvpad
