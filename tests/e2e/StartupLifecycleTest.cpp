// The library's life cycle as a host sees it: load, first call, shut-down,
// restart, a missing dialog library, concurrent first calls, unload.
#include <dlfcn.h>
#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <future>
#include <thread>

#include "InstalledLibrary.h"
#include "TestEnvironment.h"

namespace pvpad::e2e {
namespace {

const std::vector<std::string> kStartupLines = {
    "InitializeDLL: start.",
    "InitializeDLL: step 0: COM initialized.",
    "InitializeDLL: step 1.",
    "InitializeDLL: step 2.",
    "InitializeDLL: step 3.",
    "InitializeDLL: step 4.",
    "InitializeDLL: step 4.1",
    "InitializeDLL: step 5.",
    "GetRegistryPadSettings: Using registry key SOFTWARE\\Pennavox\\Driver",
    "InitializeDLL: finish.",
};

// A host's FinalizeDLL frees both pad-maker libraries ("step 13.1" between
// them); the process-detach run keeps them loaded.
std::vector<std::string> FinalizeLines(bool wait, bool detach = false) {
  std::vector<std::string> lines{std::string("FinalizeDLL(") + (wait ? "True" : "False") + "): entering.",
          "FinalizeDLL: step 1.", "FinalizeDLL: step 3.", "FinalizeDLL: step 4.", "FinalizeDLL: step 5.",
          "FinalizeDLL: step 6.", "FinalizeDLL: step 7.", "FinalizeDLL: step 9.", "FinalizeDLL: step 9a",
          "FinalizeDLL: step 9a-1", "FinalizeDLL: step 9a-2", "FinalizeDLL: step 9a-3",
          "FinalizeDLL: step 9b.", "FinalizeDLL: step 9c.", "FinalizeDLL: step 9d.", "FinalizeDLL: step 9e.",
          "FinalizeDLL: step 9e1.", "FinalizeDLL: step 9f.", "FinalizeDLL: step 9g.", "FinalizeDLL: step 9h.",
          "FinalizeDLL: step 9i.", "FinalizeDLL: step 9j.", "FinalizeDLL: step 10.", "FinalizeDLL: step 11.",
          "FinalizeDLL: step 12.", "FinalizeDLL: step 13.", "FinalizeDLL: step 13.1", "FinalizeDLL: step 14.",
          "FinalizeDLL: step 16.", "FinalizeDLL: exiting."};
  if (detach) lines.erase(std::find(lines.begin(), lines.end(), "FinalizeDLL: step 13.1"));
  return lines;
}

// The side library in the folder is loaded now (asked without loading it).
bool Loaded(const std::string& path) {
  void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NOLOAD);
  if (handle) dlclose(handle);
  return handle != nullptr;
}

// The pad-communication library in the folder is loaded and initialised: it
// answers GetDeviceCount with success (0) only between Initialize and Deinitialize.
bool PadComInitialized(const std::string& path) {
  void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NOLOAD);
  if (!handle) return false;
  auto getDeviceCount = reinterpret_cast<uint32_t (*)(uint32_t*)>(dlsym(handle, "GetDeviceCount"));
  uint32_t count = 0;
  const bool initialized = getDeviceCount && getDeviceCount(&count) == 0;
  dlclose(handle);
  return initialized;
}

// The working folder must not hold the dialog library either.
class StartupE2E : public testing::Test {
 protected:
  void SetUp() override {
    oldCwd_ = std::filesystem::current_path();
    std::filesystem::current_path(test::MakeTempFolder("cwd"));
  }
  void TearDown() override { std::filesystem::current_path(oldCwd_); }
  std::filesystem::path oldCwd_;
};

TEST_F(StartupE2E, LoadingWritesTheBodyLineAndStartsNothing) {
  TInstalledLibrary lib;
  lib.Load();
  const auto lines = lib.LogLines();
  EXPECT_NE(FindLine(lines, "PVPad: body."), -1);
  EXPECT_EQ(FindLine(lines, "InitializeDLL: start."), -1);
}

TEST_F(StartupE2E, FirstCallStartsAndFinalizeFreesInOrder) {
  TInstalledLibrary lib;
  lib.Load();
  EXPECT_NE(lib.Function<GetDriverLongFn>("GetDriverLong")(kVersionMsId), 0);
  auto finalize = lib.Function<FinalizeDLLFn>("FinalizeDLL");
  finalize(0);
  auto lines = lib.LogLines();
  const int body = FindLine(lines, "PVPad: body.");
  ASSERT_NE(body, -1);
  EXPECT_TRUE(InOrder(lines, kStartupLines, body));
  const int finish = FindLine(lines, "InitializeDLL: finish.");
  EXPECT_TRUE(InOrder(lines, FinalizeLines(false), finish));
  EXPECT_EQ(CountLines(lines, "InitializeDLL: start."), 1);

  // A second shut-down has nothing to free: only its entering and exiting lines.
  const size_t before = lines.size();
  finalize(0);
  lines = lib.LogLines();
  ASSERT_EQ(lines.size(), before + 2);
  EXPECT_TRUE(EndsWith(lines[before], "FinalizeDLL(False): entering."));
  EXPECT_TRUE(EndsWith(lines[before + 1], "FinalizeDLL: exiting."));
}

TEST_F(StartupE2E, RestartAfterFinalizeReloadsBothSideLibrariesAndTheRegistry) {
  TInstalledLibrary lib;
  const std::string padCom = lib.Folder() + "/libpvPadCom.so", uiDriver = lib.Folder() + "/libvgUiDriver.so";
  std::filesystem::copy_file(kBuildLib + "/libpvPadCom.so", padCom);
  lib.Load();
  EXPECT_FALSE(Loaded(uiDriver));
  EXPECT_FALSE(PadComInitialized(padCom));
  auto getLong = lib.Function<GetDriverLongFn>("GetDriverLong");
  EXPECT_NE(getLong(kVersionMsId), 0);
  EXPECT_TRUE(Loaded(uiDriver));
  EXPECT_TRUE(PadComInitialized(padCom));
  lib.Function<FinalizeDLLFn>("FinalizeDLL")(1);
  // Both side libraries are let go ...
  EXPECT_FALSE(Loaded(uiDriver));
  EXPECT_FALSE(PadComInitialized(padCom));
  {
    const auto lines = lib.LogLines();
    EXPECT_TRUE(InOrder(lines, FinalizeLines(true), FindLine(lines, "InitializeDLL: finish.")));
  }
  // A settings string stored meanwhile is seen by the next start-up.
  const std::string registryDir = std::getenv("PVPAD_REGISTRY_DIR");
  std::ofstream(registryDir + "/HKCU.reg") << "REGEDIT4\n\n[SOFTWARE\\Pennavox\\Driver]\n"
                                              "\"PadSettings\"=\"restart-check\"\n";
  EXPECT_NE(getLong(kVersionMsId), 0);
  // ... and loaded again by the next start-up.
  EXPECT_TRUE(Loaded(uiDriver));
  EXPECT_TRUE(PadComInitialized(padCom));
  const auto lines = lib.LogLines();
  EXPECT_EQ(CountLines(lines, "InitializeDLL: start."), 2);
  EXPECT_EQ(CountLines(lines, "InitializeDLL: finish."), 2);
  const int exiting = FindLine(lines, "FinalizeDLL: exiting.");
  ASSERT_NE(exiting, -1);
  EXPECT_TRUE(InOrder(lines, kStartupLines, exiting));
  EXPECT_TRUE(InOrder(lines, {"GetRegistryPadSettings: Result = restart-check"}, exiting));
  std::filesystem::remove(registryDir + "/HKCU.reg");  // later tests of this process start empty
}

TEST_F(StartupE2E, MissingDialogLibraryFailsEveryStartingCallTheSameWay) {
  TInstalledLibrary lib({.withDialogLibrary = false, .folder = {}, .virtualHidPads = {}});
  lib.Load();
  auto getLong = lib.Function<GetDriverLongFn>("GetDriverLong");
  EXPECT_EQ(getLong(kVersionMsId), 0);
  EXPECT_EQ(getLong(kVersionMsId), 0);
  const auto lines = lib.LogLines();
  EXPECT_EQ(CountLines(lines, "InitializeDLL: unable to find libvgUiDriver.so"), 2);
  EXPECT_EQ(CountLines(lines, "InitializeDLL: libvgUiDriver.so not found."), 2);
  EXPECT_EQ(FindLine(lines, "InitializeDLL: finish."), -1);
  // The dialog library in place: the next call starts.
  std::filesystem::copy_file(kBuildLib + "/libvgUiDriver.so", lib.Folder() + "/libvgUiDriver.so");
  EXPECT_NE(getLong(kVersionMsId), 0);
  EXPECT_NE(FindLine(lib.LogLines(), "InitializeDLL: finish."), -1);
}

TEST_F(StartupE2E, ConcurrentFirstCallsStartOnceAndBothWaitForTheEnd) {
  TInstalledLibrary lib;
  lib.Load();
  auto getLong = lib.Function<GetDriverLongFn>("GetDriverLong");
  std::promise<void> go;
  std::shared_future<void> start = go.get_future().share();
  auto call = [&] {
    start.wait();
    return getLong(kVersionMsId);
  };
  auto a = std::async(std::launch::async, call);
  auto b = std::async(std::launch::async, call);
  go.set_value();
  EXPECT_NE(a.get(), 0);
  EXPECT_NE(b.get(), 0);
  const auto lines = lib.LogLines();
  EXPECT_EQ(CountLines(lines, "InitializeDLL: start."), 1);
  // Each call logs after its InitializeDLL returned: both come after the end of start-up.
  const int finish = FindLine(lines, "InitializeDLL: finish.");
  ASSERT_NE(finish, -1);
  const int firstCall = FindLine(lines, "GetDriverLong(34) called.");
  EXPECT_GT(firstCall, finish);
  EXPECT_EQ(CountLines(lines, "GetDriverLong(34) called."), 2);
}

TEST_F(StartupE2E, UnloadRunsTheProcessDetachShutdown) {
  TInstalledLibrary lib;
  lib.Load();
  EXPECT_NE(lib.Function<GetDriverLongFn>("GetDriverLong")(kVersionMsId), 0);
  lib.Unload();
  const auto lines = lib.LogLines();
  const int finish = FindLine(lines, "InitializeDLL: finish.");
  ASSERT_NE(finish, -1);
  std::vector<std::string> expected{"Init: starting finalization."};
  for (const auto& l : FinalizeLines(false, true)) expected.push_back(l);
  expected.push_back("Init: unit finaized.");
  EXPECT_TRUE(InOrder(lines, expected, finish));
  // At process detach both pad-maker libraries stay loaded.
  EXPECT_EQ(FindLine(lines, "FinalizeDLL: step 13.1"), -1);
}

TEST_F(StartupE2E, ExitWithoutUnloadStillShutsDownWhileTheLogLives) {
  // The child is a fresh run of this program (no other library loaded in it);
  // it finds the installed folder through the environment.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  constexpr const char* kFolderVariable = "PVPAD_E2E_EXIT_FOLDER";
  if (!std::getenv(kFolderVariable)) setenv(kFolderVariable, test::MakeTempFolder("exit").c_str(), 1);
  TInstalledLibrary lib({.withDialogLibrary = true, .folder = std::getenv(kFolderVariable), .virtualHidPads = {}});
  EXPECT_EXIT(
      {
        lib.Load();
        lib.Function<GetDriverLongFn>("GetDriverLong")(kVersionMsId);
        std::exit(0);  // no dlclose: exit handlers and library destructors only
      },
      testing::ExitedWithCode(0), "");
  unsetenv(kFolderVariable);
  const auto lines = lib.LogLines();
  EXPECT_TRUE(InOrder(lines, {"InitializeDLL: finish.", "Init: starting finalization.",
                              "FinalizeDLL(False): entering.", "FinalizeDLL: step 16.", "FinalizeDLL: exiting.",
                              "Init: unit finaized."}));
  EXPECT_EQ(CountLines(lines, "Init: unit finaized."), 1);
}

}  // namespace
}  // namespace pvpad::e2e
