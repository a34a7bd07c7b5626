// Option values kept in the start-up objects, on a started library inside the
// test process: what a restart keeps, what the sign mode hides, and the
// counts read under BioDataLock.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "TestEnvironment.h"
#include "base/ResourceOverrides.h"
#include "base/ThreadSafe.h"
#include "driver/LibraryRoot.h"
#include "driver/OptionValues.h"
#include "driver/Startup.h"
#include "model/DeviceKindFilter.h"
#include "model/ParamStrParser.h"
#include "platform/Registry.h"
#include "record/BioData.h"
#include "state/DriverGlobals.h"

namespace pvpad {
namespace {

namespace fs = std::filesystem;

// SetStartupRoutines is handed the address of a free function, OptionsLibraryFolder, so the folder
// reaches it through this global; SetUp fills it, with a trailing slash, before InitializeDLL
// runs.
std::string g_optionsLibraryFolder;
std::string OptionsLibraryFolder() { return g_optionsLibraryFolder; }

// A root of our own and a library folder holding the dialog library.
class OptionValuesTest : public testing::Test {
 protected:
  // The root is installed and the startup routines are set before InitializeDLL, so start-up finds
  // its globals and asks OptionsLibraryFolder for the library folder. The working folder becomes
  // an empty temporary folder first, so the current-folder entry of the dialog library search
  // holds nothing.
  void SetUp() override {
    oldCwd_ = fs::current_path();
    const std::string lib = test::MakeTempFolder("options-lib");
    g_optionsLibraryFolder = lib + "/";
    fs::current_path(test::MakeTempFolder("options-cwd"));
    fs::copy_file(std::string(PVPAD_BUILD_LIB_DIR) + "/" + kUiDriverFileName, lib + "/" + kUiDriverFileName);
    root_ = std::make_unique<TLibraryRoot>();
    InstallLibraryRoot(root_.get());
    TStartupRoutines routines;
    routines.LibraryFolder = &OptionsLibraryFolder;
    SetStartupRoutines(routines);
    InitializeDLL();
  }
  // Teardown runs in reverse order. The full shutdown runs while root_ is still installed, because
  // the library's objects live in its Globals. The registry value that
  // AllowedKindsSeedEveryLaterFilter writes is deleted so it cannot restrict later tests. The
  // working folder is restored last.
  void TearDown() override {
    FinalizeDLL(true);
    InstallLibraryRoot(nullptr);
    root_.reset();
    platform::Registry::DeleteValue(platform::Hive::CurrentUser, kDriverKey, "Allowed device types");
    fs::current_path(oldCwd_);
  }
  DriverGlobals& G() { return root_->Globals; }
  // Restart shuts down with false, while TearDown and AllowedKeyHashesSurviveARestartUntilCleared
  // use true, so the tests cover option values across both kinds of shutdown.
  void Restart() {
    FinalizeDLL(false);
    InitializeDLL();
  }
  // The list is copied while ValueLock is held, so callers compare a snapshot rather than a vector
  // that another thread may change.
  std::vector<std::string> Hashes() {
    std::scoped_lock hold(G().ValueLock);
    return G().AllowedKeyHashes;
  }
  // Clear runs before Parse so that no field from an earlier settings string survives into the new
  // configuration.
  void Configure(const std::string& settings) {
    G().globPSP->Clear();
    G().globPSP->Parse(settings);
  }

  static constexpr const char* kDriverKey = "Software\\Pennavox\\driver";
  fs::path oldCwd_;
  std::unique_ptr<TLibraryRoot> root_;
};

TEST_F(OptionValuesTest, AllowedKindsSeedEveryLaterFilter) {
  // The option set grows one kind per call. Value 18 adds nothing, so after 1, 18 and 9 the set is
  // {1, 9}.
  SetAllowedKindOption(G(), 1);
  SetAllowedKindOption(G(), 18);  // no kind
  SetAllowedKindOption(G(), 9);
  EXPECT_EQ(G().globDeviceKindFilter->AllowedKinds(), TDeviceKindSet({1, 9}));
  // The registry is still read again by each new filter.
  ASSERT_TRUE(platform::Registry::WriteString(platform::Hive::CurrentUser, kDriverKey, "Allowed device types", "Serial"));
  // After the restart the option kinds are still {1, 9} and the registry gives {1}.
  // GetAllowedKinds reports {1}, the only kind present in both.
  Restart();
  EXPECT_EQ(G().globDeviceKindFilter->AllowedKinds(), TDeviceKindSet({1, 9}));
  EXPECT_EQ(G().globDeviceKindFilter->RegistryRestrictions(), TDeviceKindSet({1}));
  EXPECT_EQ(G().globDeviceKindFilter->GetAllowedKinds(), TDeviceKindSet({1}));
  // -1 empties the option set, and the empty set also survives a restart.
  SetAllowedKindOption(G(), -1);
  EXPECT_TRUE(G().globDeviceKindFilter->AllowedKinds().Empty());
  Restart();
  EXPECT_TRUE(G().globDeviceKindFilter->AllowedKinds().Empty());
}

TEST_F(OptionValuesTest, AllowedKeyHashesSurviveARestartUntilCleared) {
  // Hashes are stored upper-cased and in the order they were given. An empty string clears the
  // whole list.
  SetAllowedKeyHashOption(G(), "ab12cd");
  SetAllowedKeyHashOption(G(), "EF34");
  const std::vector<std::string> expected = {"AB12CD", "EF34"};
  EXPECT_EQ(Hashes(), expected);
  FinalizeDLL(true);
  EXPECT_EQ(Hashes(), expected) << "shut-down keeps the list";
  InitializeDLL();
  EXPECT_EQ(Hashes(), expected) << "start-up keeps the list";
  SetAllowedKeyHashOption(G(), "");
  EXPECT_TRUE(Hashes().empty());
  Restart();
  EXPECT_TRUE(Hashes().empty());
}

TEST_F(OptionValuesTest, DimensionsReadZeroInImageCapture) {
  Configure("000000000000000003Wintab: Tablet");
  EXPECT_EQ(PadDimensionOption(G(), TPadDimensionValue::MaxX), 4040);
  EXPECT_EQ(PadDimensionOption(G(), TPadDimensionValue::MaxY), 3300);
  // Mode 1 makes all eight dimension values read 0. Back at Mode 0, HorizDPI reads 1 again.
  G().globSE.Mode = 1;
  for (TPadDimensionValue v : {TPadDimensionValue::MinX, TPadDimensionValue::MinY, TPadDimensionValue::MaxX,
                               TPadDimensionValue::MaxY, TPadDimensionValue::HorizDPI, TPadDimensionValue::VertDPI,
                               TPadDimensionValue::LcdWidth, TPadDimensionValue::LcdHeight})
    EXPECT_EQ(PadDimensionOption(G(), v), 0) << int(v);
  G().globSE.Mode = 0;
  EXPECT_EQ(PadDimensionOption(G(), TPadDimensionValue::HorizDPI), 1);
}

TEST_F(OptionValuesTest, DataReadyFollowsTheFlag) {
  EXPECT_EQ(DataReadyOption(G()), 0);
  G().globDataReady->Set(true);
  EXPECT_EQ(DataReadyOption(G()), 1);
  G().globDataReady->Set(false);
  EXPECT_EQ(DataReadyOption(G()), 0);
}

TEST_F(OptionValuesTest, FrameCountsUnderTheBioDataLock) {
  EXPECT_EQ(FrameCountOption(G()), 0);
  EXPECT_EQ(UnreadFramesOption(G()), 0);
  {
    // The frames are added under BioDataLock, the same lock the two count readers hold.
    std::scoped_lock hold(*G().BioDataLock);
    for (uint32_t i = 0; i < 3; ++i) G().globBioData->AddInputFrame(TDataFrameEx{i, i, 10, i, 1, i * 5});
  }
  EXPECT_EQ(FrameCountOption(G()), 3);
  EXPECT_EQ(UnreadFramesOption(G()), 3);
  // With three frames and the read index at 2, one frame is unread (3 − 2). The total frame count
  // does not change.
  G().FrameReadIndex = 2;
  EXPECT_EQ(UnreadFramesOption(G()), 1);
  EXPECT_EQ(FrameCountOption(G()), 3);
  // A cursor left past cleared frames leaves none unread, never a negative count.
  {
    std::scoped_lock hold(*G().BioDataLock);
    // The read index stays at 2 while the frame count drops to 0.
    G().globBioData->ClearFrames();
  }
  EXPECT_EQ(UnreadFramesOption(G()), 0);
  EXPECT_EQ(FrameCountOption(G()), 0);
}

TEST_F(OptionValuesTest, ResourceNameSurvivesARestart) {
  // The overrides are cleared before and after the test so pending names from other tests do not
  // interfere. The pending name set here must survive a restart and a full shutdown, still accept
  // four bytes of data, and be found by GetResource.
  ResourceOverrides().Clear();
  ResourceOverrides().SetPendingName("PVPAD_TEST_RESTART");
  Restart();
  FinalizeDLL(true);
  EXPECT_TRUE(ResourceOverrides().OverridePendingName("kept", 4));
  std::string data;
  EXPECT_TRUE(GetResource("PVPAD_TEST_RESTART", "", data));
  EXPECT_EQ(data, "kept");
  ResourceOverrides().Clear();
}

}  // namespace
}  // namespace pvpad
