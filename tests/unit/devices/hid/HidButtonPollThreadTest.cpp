// The colour pads' button poll on a fake pad: what one cycle reports, that
// nothing runs once it is switched off, and a callback that frees the poll.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "devices/hid/HidButtonPollThread.h"
#include "WaitUntil.h"

namespace pvpad {
namespace {

using namespace std::chrono_literals;
using TPoll = THidInputVGTinzelMBase_ButtonPollThread;
// A 2 ms period keeps cycles frequent, so the waits below end quickly.
constexpr uint32_t kFastPollMs = 2;

// Answers a queued button and dialog event once each, then 0.
class FakePolledPad : public TPoll::TPad {
 public:
  std::recursive_mutex& CommandLock() override { return commandLock; }
  // InCycle is true for the whole status poll, including a 1 ms sleep, so a test can see whether
  // Enable(false) returned during a cycle. std::exchange hands a queued button out once and leaves
  // 0.
  bool PollStatus(TPadStatus& status) override {
    InCycle = true;
    std::this_thread::sleep_for(1ms);
    std::scoped_lock hold(m);
    status = TPadStatus{};
    status.ButtonEvent = std::exchange(button, uint8_t{0});
    ++statusPolls;
    InCycle = false;
    return true;
  }
  bool PollLastEvent(int32_t& event) override {
    std::scoped_lock hold(m);
    event = std::exchange(dialogEvent, 0);
    return true;
  }
  void Queue(uint8_t b, int32_t e) {
    std::scoped_lock hold(m);
    button = b;
    dialogEvent = e;
  }
  int StatusPolls() {
    std::scoped_lock hold(m);
    return statusPolls;
  }
  // Atomic because the poll thread writes it while the test thread reads it.
  std::atomic<bool> InCycle{false};
  std::recursive_mutex commandLock;

 private:
  std::mutex m;
  uint8_t button = 0;
  int32_t dialogEvent = 0;
  int statusPolls = 0;
};

// Records every callback and the thread of the last one under a mutex, because callbacks run on
// the poll thread.
struct Calls {
  std::mutex m;
  std::vector<std::pair<int32_t, int32_t>> seen;
  std::thread::id thread;
  void Add(int32_t code, int32_t event) {
    std::scoped_lock hold(m);
    seen.emplace_back(code, event);
    thread = std::this_thread::get_id();
  }
  std::vector<std::pair<int32_t, int32_t>> Get() {
    std::scoped_lock hold(m);
    return seen;
  }
};

template <class Pred>
bool WaitFor(Pred pred, std::chrono::milliseconds limit = test::kHangGuard) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!pred()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(1ms);
  }
  return true;
}

TEST(ButtonPollThreadTest, APressAndADialogEventAreReportedOnceOnThePollThread) {
  FakePolledPad pad;
  Calls calls;
  TPoll poll(pad, [&](int32_t code, int32_t event) { calls.Add(code, event); }, kFastPollMs);
  pad.Queue(201, 7);
  EXPECT_FALSE(poll.Enable(true));
  ASSERT_TRUE(WaitFor([&] { return calls.Get().size() == 2; }));
  // Later cycles see fresh status answers: nothing repeats.
  const int polls = pad.StatusPolls();
  ASSERT_TRUE(WaitFor([&] { return pad.StatusPolls() > polls + 5; }));
  // The dialog event comes first, as code -1 with event 7, then the button as 201 with event 0.
  // The zeros the fake gives afterwards make no calls.
  EXPECT_EQ(calls.Get(), (std::vector<std::pair<int32_t, int32_t>>{{-1, 7}, {201, 0}}));
  EXPECT_NE(calls.thread, std::this_thread::get_id());
}

// The cycle's dialog event comes first; a callback that switches the poll off
// there gets no button call of the same cycle.
TEST(ButtonPollThreadTest, ACallbackThatSwitchesThePollOffGetsNoButtonOfItsCycle) {
  FakePolledPad pad;
  Calls calls;
  // Declared before it is assigned, so the callback can capture it by reference and switch off the
  // very poll that calls it.
  std::unique_ptr<TPoll> poll;
  poll = std::make_unique<TPoll>(
      pad,
      [&](int32_t code, int32_t event) {
        calls.Add(code, event);
        if (code == TPoll::kDialogEventCode) poll->Enable(false);
      },
      kFastPollMs);
  pad.Queue(201, 7);
  poll->Enable(true);
  ASSERT_TRUE(WaitFor([&] { return !calls.Get().empty(); }));
  const int polls = pad.StatusPolls();
  // 50 ms spans many 2 ms cycles, so an unchanged poll count means no cycle started after the
  // callback.
  std::this_thread::sleep_for(50ms);
  EXPECT_EQ(calls.Get(), (std::vector<std::pair<int32_t, int32_t>>{{-1, 7}}));
  EXPECT_EQ(pad.StatusPolls(), polls) << "off after the callback";
}

TEST(ButtonPollThreadTest, NoCycleRunsOnceDisabled) {
  FakePolledPad pad;
  Calls calls;
  TPoll poll(pad, [&](int32_t code, int32_t event) { calls.Add(code, event); }, kFastPollMs);
  EXPECT_EQ(pad.StatusPolls(), 0);  // created disabled
  poll.Enable(true);
  for (int i = 0; i < 20; ++i) {
    ASSERT_TRUE(WaitFor([&] { return pad.StatusPolls() > 0; }));
    // Enable(false) returns only once no cycle is running, which the InCycle check confirms.
    EXPECT_TRUE(poll.Enable(false));
    EXPECT_FALSE(pad.InCycle);
    const int polls = pad.StatusPolls();
    // A button queued while the poll is off must not be polled in three periods. It is cleared
    // before re-enabling, so no callback ever happens.
    pad.Queue(200, 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(3 * kFastPollMs));
    EXPECT_EQ(pad.StatusPolls(), polls);
    pad.Queue(0, 0);
    poll.Enable(true);
  }
  EXPECT_TRUE(calls.Get().empty());
}

TEST(ButtonPollThreadTest, DisablingUnderTheCommandLockDoesNotWait) {
  FakePolledPad pad;
  TPoll poll(pad, [](int32_t, int32_t) {}, kFastPollMs);
  poll.Enable(true);
  for (int i = 0; i < 20; ++i) {
    // The total poll count must exceed the round number, so the poll has run again since the
    // previous round's re-enable.
    ASSERT_TRUE(WaitFor([&] { return pad.StatusPolls() > i; }));
    // As a mode change does: the command lock first, then the poll off.
    std::scoped_lock step(pad.CommandLock());
    EXPECT_TRUE(poll.Enable(false));
    EXPECT_FALSE(pad.InCycle);
    poll.Enable(true);
  }
}

TEST(ButtonPollThreadTest, ACallbackThatFreesThePollReturns) {
  FakePolledPad pad;
  std::atomic<bool> returned{false};
  std::mutex ownerLock;
  std::unique_ptr<TPoll> poll;
  pad.Queue(202, 0);
  {
    // Holding ownerLock through construction and Enable makes the callback's inner lock wait until
    // poll holds the object.
    std::scoped_lock hold(ownerLock);
    // The callback frees the poll, as a host's DialogClear or FinalizeDLL frees the pad.
    poll = std::make_unique<TPoll>(
        pad,
        [&](int32_t, int32_t) {
          std::unique_ptr<TPoll> gone;
          {
            std::scoped_lock inner(ownerLock);
            // The pointer is moved out under the lock, and the poll is destroyed outside it on its
            // own thread. The test expects that destruction to return.
            gone = std::move(poll);
          }
          gone.reset();
          returned = true;
        },
        kFastPollMs);
    poll->Enable(true);
  }
  ASSERT_TRUE(WaitFor([&] { return returned.load(); }));
  std::scoped_lock hold(ownerLock);
  EXPECT_EQ(poll, nullptr);
}

TEST(ButtonPollThreadTest, AStopFromAnotherThreadWaitsForTheCycle) {
  FakePolledPad pad;
  auto poll = std::make_unique<TPoll>(pad, [](int32_t, int32_t) {}, kFastPollMs);
  poll->Enable(true);
  ASSERT_TRUE(WaitFor([&] { return pad.StatusPolls() > 2; }));
  // Destroying the poll from the test thread must wait for a running cycle, so InCycle is false
  // and no poll follows.
  poll.reset();
  EXPECT_FALSE(pad.InCycle);
  const int polls = pad.StatusPolls();
  std::this_thread::sleep_for(std::chrono::milliseconds(3 * kFastPollMs));
  EXPECT_EQ(pad.StatusPolls(), polls);
}

}  // namespace
}  // namespace pvpad
