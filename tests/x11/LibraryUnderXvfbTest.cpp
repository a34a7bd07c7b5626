// The built library under a real display: it loads and answers as without one,
// FinalizeDLL closes an open form as cancelled, and a host with FLTK of its
// own goes on undisturbed.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <future>
#include <memory>
#include <string>

#include "InstalledLibrary.h"
#include "X11Support.h"
#include "XvfbServer.h"
#include "base/LanguageTexts.h"
#include "driver/LibraryRoot.h"
#include "driver/Startup.h"
#include "platform/DisplayInfo.h"
#include "platform/Codepage.h"
#include "platform/UiThread.h"
#include "platform/testing/ManualClock.h"
#include "windows/PasswordForms.h"

namespace pvpad {
namespace {

using SetLong = void (*)(uint32_t, intptr_t);
using GetLong = intptr_t (*)(uint32_t);
using Finalize = void (*)(uint8_t);

TEST(LibraryUnderXvfb, LoadsAndAnswersWithAndWithoutTheDisplay) {
  const std::string display = std::getenv("DISPLAY");
  for (const bool withDisplay : {true, false}) {
    SCOPED_TRACE(withDisplay ? "under Xvfb" : "DISPLAY unset");
    if (!withDisplay) unsetenv("DISPLAY");
    e2e::TInstalledLibrary lib;
    lib.Load();
    lib.Function<SetLong>("SetDriverLong")(28, 0x1234);
    EXPECT_EQ(lib.Function<GetLong>("GetDriverLong")(28), 0x1234);
    lib.Function<Finalize>("FinalizeDLL")(0);
    lib.Unload();
    setenv("DISPLAY", display.c_str(), 1);
  }
}

TEST(LibraryUnderXvfb, FinalizeDllClosesAnOpenFormAsCancelled) {
  TLibraryRoot root;
  InstallLibraryRoot(&root);
  auto pending = std::async(std::launch::async, [] { return AskNewDevicePassword(); });
  const unsigned long window = test::x11::FindWindow(platform::Utf16ToUtf8(ConfigText(37)));
  FinalizeDLL(false);
  ASSERT_EQ(pending.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  EXPECT_FALSE(pending.get().has_value());
  EXPECT_FALSE(test::x11::WindowExists(window));
  InstallLibraryRoot(nullptr);
}

TEST(LibraryUnderXvfb, AHostWithItsOwnFltkIsUndisturbed) {
  e2e::TInstalledLibrary lib;  // installed, loaded by the host program
  const std::string command = std::string(PVPAD_FLTK_HOST) + " " + lib.Folder();
  const int status = std::system(command.c_str());
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

// The display seam against the real server: Xvfb has one monitor, upright.
TEST(DisplayInfoUnderXvfb, OneMonitorUpright) {
  platform::TX11DisplayInfo display;
  const platform::TDisplaySnapshot s = display.Snapshot();
  ASSERT_EQ(s.Monitors.size(), 1u);
  EXPECT_EQ(s.Monitors[0].Left, 0);
  EXPECT_EQ(s.Monitors[0].Top, 0);
  EXPECT_GT(s.Monitors[0].Width, 0);
  EXPECT_GT(s.Monitors[0].Height, 0);
  EXPECT_EQ(s.Orientation, 0);
}

// A server that is not there yet, then comes, goes and comes back: each read
// (at most one a second) looks again, and a lost server reads as none.
TEST(DisplayInfoUnderXvfb, AServerThatComesGoesAndComesBackIsReadAgain) {
  platform::ManualClock clock;
  platform::ScopedClock use(clock);
  const int number = test::FreeDisplayNumber();
  platform::TX11DisplayInfo display(":" + std::to_string(number));
  EXPECT_TRUE(display.Snapshot().Monitors.empty()) << "no server yet";
  auto server = std::make_unique<test::XvfbServer>(number);
  display.Refresh();
  EXPECT_TRUE(display.Snapshot().Monitors.empty()) << "read again within the second";
  clock.Advance(1000);
  display.Refresh();
  ASSERT_EQ(display.Snapshot().Monitors.size(), 1u) << "the server that came";
  server->Kill();
  clock.Advance(1000);
  display.Refresh();
  EXPECT_TRUE(display.Snapshot().Monitors.empty()) << "the server that went";
  server = std::make_unique<test::XvfbServer>(number);
  clock.Advance(1000);
  display.Refresh();
  EXPECT_EQ(display.Snapshot().Monitors.size(), 1u) << "the server that came back";
}

}  // namespace
}  // namespace pvpad
