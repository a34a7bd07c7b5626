// The dialog library's search order, the folder helper, the display-object
// pairing and the serial wrapper's timer thread.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <future>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "TestEnvironment.h"
#include "devices/display/LcdObjects.h"
#include "capture/CaptureShared.h"
#include "driver/LibraryRoot.h"
#include "driver/Startup.h"
#include "platform/Paths.h"

namespace pvpad {
namespace {

TEST(FolderOfPathWithSlash, KeepsTheTrailingSlash) {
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
  for (const Case& c : cases) EXPECT_EQ(FolderOfPathWithSlash(c.path), c.folder) << c.path;
}

TEST(UiDriverSearch, LibraryFolderFirstThenHostThenCurrent) {
  const auto folders = UiDriverSearchFolders("/opt/pv/lib/");
  ASSERT_EQ(folders.size(), 3u);
  EXPECT_EQ(folders[0], "/opt/pv/lib/");
  EXPECT_EQ(folders[1], FolderOfPathWithSlash(platform::HostExePath()));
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

// The destructor waits for a timer callback that is running, and after it no
// callback runs any more: the callback is held inside while the timer's owner is
// destroyed on another thread, and the order of events is recorded.
TEST(CaptureTimer, TimerTicksAndTheDestructorJoins) {
  std::mutex lock;
  std::vector<std::string> events;
  auto note = [&](const char* what) {
    std::scoped_lock hold(lock);
    events.emplace_back(what);
  };
  std::promise<void> entered, release;
  std::shared_future<void> released = release.get_future().share();
  std::atomic<int> calls{0};
  DriverGlobals g;
  auto wrapper = std::make_unique<TCaptureShared>(g);
  wrapper->SetOnTimer([&, released] {
    if (calls.fetch_add(1) == 0) {
      entered.set_value();
      released.wait();
      note("callback left");
    } else {
      note("tick");
    }
  });
  entered.get_future().wait();
  EXPECT_GE(wrapper->TimerTicks(), 1u);
  std::atomic<bool> destroyed{false};
  std::thread destroyer([&] {
    wrapper.reset();
    destroyed = true;
    note("destroyed");
  });
  // Three intervals with the callback held: the destructor must still be waiting.
  std::this_thread::sleep_for(std::chrono::milliseconds(3 * TCaptureShared::kTimerIntervalMs));
  EXPECT_FALSE(destroyed);
  release.set_value();
  destroyer.join();
  const int callsAtEnd = calls;
  std::this_thread::sleep_for(std::chrono::milliseconds(3 * TCaptureShared::kTimerIntervalMs));
  EXPECT_EQ(calls, callsAtEnd);
  std::scoped_lock hold(lock);
  ASSERT_GE(events.size(), 2u);
  EXPECT_EQ(events.front(), "callback left");
  EXPECT_EQ(events.back(), "destroyed");
}

// A callback that throws costs its own tick only: the next ticks still run
// (buttons and the end of signing depend on them).
TEST(CaptureTimer, ATickAfterAThrowingCallbackStillRuns) {
  DriverGlobals g;
  auto wrapper = std::make_unique<TCaptureShared>(g);
  std::atomic<int> calls{0};
  std::promise<void> third;
  wrapper->SetOnTimer([&] {
    const int n = calls.fetch_add(1) + 1;
    if (n == 3) third.set_value();
    if (n == 1) throw std::runtime_error("host callback failed");
  });
  EXPECT_EQ(third.get_future().wait_for(std::chrono::seconds(10)), std::future_status::ready);
  wrapper.reset();
  EXPECT_GE(calls.load(), 3);
}

TEST(CaptureTimer, FreedFromItsOwnTimerCallbackDoesNotJoinItself) {
  // Shared with the callback: the timer thread outlives this test's frame.
  auto g = std::make_shared<DriverGlobals>();
  auto wrapper = std::make_unique<TCaptureShared>(*g);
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
