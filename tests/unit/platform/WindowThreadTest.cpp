// The window thread without a display (every unit test runs with DISPLAY
// removed): the plain queue behaves as the toolkit's loop does.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <unistd.h>
#include <thread>
#include <vector>

#include "DisplaySupport.h"
#include "LogRecorder.h"
#include "platform/UiThread.h"

namespace pvpad::platform {
namespace {

TEST(WindowThread, CallsFromSeveralThreadsRunThereInOrder) {
  UiThread ui;
  constexpr int kThreads = 4, kCalls = 250;
  std::thread::id windowId;
  ui.Run([&] { windowId = std::this_thread::get_id(); });
  ASSERT_NE(windowId, std::this_thread::get_id());

  std::vector<std::pair<int, int>> seen;  // window thread only
  std::atomic<int> elsewhere{0};
  std::vector<std::thread> callers;
  for (int t = 0; t < kThreads; ++t)
    callers.emplace_back([&, t] {
      for (int i = 0; i < kCalls; ++i) {
        auto note = [&, t, i] {
          if (std::this_thread::get_id() != windowId) ++elsewhere;
          seen.emplace_back(t, i);
        };
        // Waiting and posted calls share one queue and one order.
        if (i % 2) {
          ui.Run(note);
        } else {
          ui.Post(note);
        }
      }
    });
  for (auto& c : callers) c.join();
  ui.Run([] {});  // behind every call posted before
  EXPECT_EQ(elsewhere.load(), 0);
  ASSERT_EQ(seen.size(), size_t(kThreads * kCalls));
  std::vector<int> next(kThreads, 0);
  for (const auto& [t, i] : seen) EXPECT_EQ(i, next[size_t(t)]++) << "thread " << t;
}

TEST(WindowThread, ResultsAndExceptionsComeBackToTheCaller) {
  UiThread ui;
  int result = 0;
  ui.Run([&] { result = 42; });
  EXPECT_EQ(result, 42);
  try {
    ui.Run([] { throw std::invalid_argument("bad window"); });
    FAIL() << "no exception";
  } catch (const std::invalid_argument& e) {
    EXPECT_STREQ(e.what(), "bad window");
  }
  // A posted call's exception stays on the thread (logged), which goes on.
  test::ScopedLogRecorder log;
  EXPECT_TRUE(ui.Post([] { throw std::runtime_error("posted"); }));
  ui.Run([&] { result = 7; });
  EXPECT_EQ(result, 7);
  const auto lines = log.Lines();
  EXPECT_NE(std::find(lines.begin(), lines.end(), "Window thread: posted call failed: posted"), lines.end());
}

TEST(WindowThread, ACallFromTheWindowThreadRunsAtOnce) {
  UiThread ui;
  std::vector<int> order;
  ui.Run([&] {
    EXPECT_TRUE(ui.IsWindowThread());
    ui.Post([&] { order.push_back(3); });
    ui.Run([&] { order.push_back(1); });
    order.push_back(2);
  });
  ui.Run([] {});
  EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
  EXPECT_FALSE(ui.IsWindowThread());
}

// The hazard: the window thread waits for a worker that itself waits for the
// window thread, a thousand times over.
TEST(WindowThread, WaitServingRunsTheCallsOfTheWorkerItWaitsFor) {
  UiThread ui;
  int served = 0;
  bool signalled = false;
  ui.Run([&] {
    Event finished;
    std::thread worker([&] {
      for (int i = 0; i < 1000; ++i) ui.Run([&] { ++served; });
      finished.Set();
    });
    signalled = ui.WaitServing(finished, kInfinite);
    worker.join();
  });
  EXPECT_TRUE(signalled);
  EXPECT_EQ(served, 1000);

  // Off the window thread it is a plain wait; a time-out gives false.
  Event never;
  EXPECT_FALSE(ui.WaitServing(never, 10));
  bool timedOut = true;
  ui.Run([&] { timedOut = !ui.WaitServing(never, 20); });
  EXPECT_TRUE(timedOut);
}

TEST(WindowThread, TimersRunOnTheWindowThreadUntilStopped) {
  UiThread ui;
  std::atomic<int> ticks{0};
  std::atomic<int> offThread{0};
  Event third;
  const TimerId id = ui.StartTimer(5, [&] {
    if (!ui.IsWindowThread()) ++offThread;
    if (++ticks == 3) third.Set();
  });
  ASSERT_TRUE(third.Wait(5000));
  ui.StopTimer(id);  // runs on the window thread, so no tick is under way after it
  const int stopped = ticks.load();
  Event later;
  later.Wait(30);
  ui.Run([] {});
  EXPECT_EQ(ticks.load(), stopped);
  EXPECT_EQ(offThread.load(), 0);
}

TEST(WindowThread, AStoppedThreadRefusesCallsAndReleasesItsWaiters) {
  UiThread ui;
  Event release;
  Event blocking;
  ui.Post([&] {
    blocking.Set();
    release.Wait();
  });
  ASSERT_TRUE(blocking.Wait(5000));
  // A caller queued behind the blocking call when the thread stops is let go with an error, not left waiting.
  std::atomic<bool> callerFailed{false};
  std::thread caller([&] {
    try {
      ui.Run([] {});
    } catch (const std::runtime_error&) {
      callerFailed = true;
    }
  });
  std::thread stopper([&] { ui.Stop(5000); });
  while (ui.Post([] {})) {  // true until the stop is under way
  }
  release.Set();
  stopper.join();
  caller.join();
  EXPECT_TRUE(callerFailed.load());
  EXPECT_THROW(ui.Run([] {}), std::runtime_error);
  EXPECT_FALSE(ui.Post([] {}));
}

TEST(WindowThread, ModalLoopsEndWhenTheWindowsAreClosed) {
  UiThread ui;
  std::atomic<bool> inLoop{false};
  bool ended = true;
  std::thread window([&] {
    ui.Run([&] {
      // Asked inside the loop, so the close comes after the loop began.
      ended = ui.ServeUntil([&] {
        inLoop = true;
        return false;
      });
    });
  });
  while (!inLoop) std::this_thread::yield();
  ui.CloseWindows();
  window.join();
  EXPECT_FALSE(ended);
  // A loop whose window closes by itself ends with true.
  bool done = false;
  ui.Run([&] {
    ui.Post([&] { done = true; });
    ended = ui.ServeUntil([&] { return done; });
  });
  EXPECT_TRUE(ended);
}

enum class DisplayKind { Unset, Empty, Dead };
struct DisplayCase {
  DisplayKind kind;
  const char* logLine;  // "%s" stands for the display's name
};

class WindowThreadWithoutDisplay : public testing::TestWithParam<DisplayCase> {};

TEST_P(WindowThreadWithoutDisplay, AnswersAlikeAndSaysWhy) {
  const DisplayCase& c = GetParam();
  test::ScopedLogRecorder log;
  const std::string dead = test::DeadDisplayName();
  if (c.kind == DisplayKind::Empty) setenv("DISPLAY", "", 1);
  if (c.kind == DisplayKind::Dead) setenv("DISPLAY", dead.c_str(), 1);
  {
    UiThread ui;
    EXPECT_FALSE(ui.HasDisplay());
    int ran = 0;
    ui.Run([&] { ++ran; });
    EXPECT_EQ(ran, 1);
  }
  unsetenv("DISPLAY");
  const auto lines = log.Lines();
  std::string expected = c.logLine;
  if (const size_t at = expected.find("%s"); at != std::string::npos) expected.replace(at, 2, dead);
  EXPECT_NE(std::find(lines.begin(), lines.end(), expected), lines.end());
}

INSTANTIATE_TEST_SUITE_P(Cases, WindowThreadWithoutDisplay,
                         testing::Values(DisplayCase{DisplayKind::Unset, "Window thread: DISPLAY is not set, no display."},
                                         DisplayCase{DisplayKind::Empty, "Window thread: DISPLAY is not set, no display."},
                                         DisplayCase{DisplayKind::Dead, "Window thread: cannot open display %s, no display."}));

}  // namespace
}  // namespace pvpad::platform
