// The dialog library's search order, the folder helper, the display-object
// pairing and the serial wrapper's timer thread.
#include <gtest/gtest.h>

#include <fstream>
#include <future>
#include <string>

#include "TestEnvironment.h"
#include "devices/display/LcdObjects.h"
#include "devices/serial/Wrapper.h"
#include "driver/LibraryRoot.h"
#include "driver/Startup.h"
#include "platform/Paths.h"

namespace pvpad {
namespace {

TEST(FolderOfPath, KeepsTheTrailingSlash) {
  struct Case {
    const char* path;
    const char* folder;
  } cases[] = {
      {"/usr/lib/libpvpad.so.1", "/usr/lib/"},
      {"/libpvpad.so", "/"},
      {"libpvpad.so", "./"},
      {"", "./"},
      {"/a/b/", "/a/b/"},
  };
  for (const Case& c : cases) EXPECT_EQ(FolderOfPath(c.path), c.folder) << c.path;
}

TEST(UiDriverSearch, LibraryFolderFirstThenHostThenCurrent) {
  const auto folders = UiDriverSearchFolders("/opt/pv/lib/");
  ASSERT_EQ(folders.size(), 3u);
  EXPECT_EQ(folders[0], "/opt/pv/lib/");
  EXPECT_EQ(folders[1], FolderOfPath(platform::HostExePath()));
  EXPECT_EQ(folders[2], "./");
}

TEST(UiDriverSearch, FirstFolderHoldingTheFileWins) {
  const std::string lib = test::MakeTempFolder("lib") + "/";
  const std::string host = test::MakeTempFolder("host") + "/";
  const std::string cwd = test::MakeTempFolder("cwd") + "/";
  const std::vector<std::string> folders{lib, host, cwd};
  EXPECT_EQ(FindFileInFolders(folders, kUiDriverFileName), "");
  std::ofstream(cwd + kUiDriverFileName) << "";
  EXPECT_EQ(FindFileInFolders(folders, kUiDriverFileName), cwd + kUiDriverFileName);
  // A file planted in the working folder loses against the genuine one.
  std::ofstream(host + kUiDriverFileName) << "";
  EXPECT_EQ(FindFileInFolders(folders, kUiDriverFileName), host + kUiDriverFileName);
  std::ofstream(lib + kUiDriverFileName) << "";
  EXPECT_EQ(FindFileInFolders(folders, kUiDriverFileName), lib + kUiDriverFileName);
}

TEST(InstallLCDObjects, PairsTheObjectsAndFillsInPlaceholders) {
  TLibraryRoot root;
  InstallLibraryRoot(&root);
  DriverGlobals& g = root.Globals;
  g.globLCDHLData = std::make_unique<TLCDHLData>();
  auto lcd = std::make_unique<TLCDFake>();
  TLCDBase* lcdRaw = lcd.get();
  InstallLCDObjects(std::move(lcd), nullptr);
  EXPECT_EQ(g.globLCD.get(), lcdRaw);
  ASSERT_TRUE(g.globLCDHL);
  EXPECT_EQ(g.globLCDHL->LCD, lcdRaw);
  EXPECT_EQ(g.globLCDHL->LCDHLData, g.globLCDHLData.get());
  InstallLCDObjects(nullptr, nullptr);
  ASSERT_TRUE(g.globLCD && g.globLCDHL);
  EXPECT_NE(g.globLCD.get(), lcdRaw);
  EXPECT_EQ(g.globLCDHL->LCD, nullptr);  // a null argument stays null
  g.globLCDHL.reset();
  g.globLCD.reset();
  InstallLibraryRoot(nullptr);
}

TEST(Wrapper, TimerTicksAndTheDestructorJoins) {
  std::promise<void> ticked;
  std::atomic<bool> once{false};
  {
    DriverGlobals g;
    TWrapper wrapper(g);
    wrapper.SetOnTimer([&] {
      if (!once.exchange(true)) ticked.set_value();
    });
    ticked.get_future().wait();
    EXPECT_GE(wrapper.TimerTicks(), 1u);
  }
  // The thread is joined: nothing runs the callback after the wrapper is gone.
  EXPECT_TRUE(once);
}

TEST(Wrapper, FreedFromItsOwnTimerCallbackDoesNotJoinItself) {
  // Shared with the callback: the timer thread outlives this test's frame.
  auto g = std::make_shared<DriverGlobals>();
  auto wrapper = std::make_unique<TWrapper>(*g);
  auto freed = std::make_shared<std::promise<void>>();
  auto done = freed->get_future();
  wrapper->SetOnTimer([&wrapper, freed, g] {
    if (wrapper) {
      wrapper.reset();  // as a host's callback that shuts the library down
      freed->set_value();
    }
  });
  done.wait();
  EXPECT_FALSE(wrapper);
}

}  // namespace
}  // namespace pvpad
