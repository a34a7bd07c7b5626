// The configuration forms' driver worker and the services it calls, with the
// test's thread as the window thread.
#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <vector>

#include "LogRecorder.h"
#include "platform/testing/FakeWindowThread.h"
#include "windows/DriverWorker.h"
#include "windows/WindowServices.h"

namespace pvpad {
namespace {

class DriverWorkerTest : public testing::Test {
 protected:
  platform::FakeWindowThread window;
  platform::ScopedWindowThread useWindow{window};
};

// Each Call returns only once its function has run, so the test expects the earlier post to have
// run before calls 2 and 3, giving 1, 2, 3 here.
TEST_F(DriverWorkerTest, CallsAndPostsRunInOrderAndExceptionsComeBack) {
  TDriverWorker worker;
  std::vector<int> order;
  std::mutex lock;
  auto note = [&](int i) {
    std::scoped_lock hold(lock);
    order.push_back(i);
  };
  EXPECT_TRUE(worker.Post([&] { note(1); }));
  worker.Call([&] { note(2); });
  worker.Call([&] { note(3); });
  EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
  // An exception thrown inside the worker's function reaches the caller of Call with its type and
  // message kept, as the invalid_argument check shows.
  EXPECT_THROW(worker.Call([] { throw std::runtime_error("pad gone"); }), std::runtime_error);
  try {
    worker.Call([] { throw std::invalid_argument("bad port"); });
    FAIL();
  } catch (const std::invalid_argument& e) {
    EXPECT_STREQ(e.what(), "bad port");
  }
  worker.Call([&] { note(4); });  // the worker goes on after a failure
  EXPECT_EQ(order.back(), 4);
  // After Close, Call throws runtime_error and Post returns false instead of queuing.
  worker.Close();
  EXPECT_THROW(worker.Call([] {}), std::runtime_error);
  EXPECT_FALSE(worker.Post([] {}));
}

TEST_F(DriverWorkerTest, ACallThatNeedsTheWindowThreadCompletesWhileTheWindowWaits) {
  TDriverWorker worker;
  bool servedOnWindow = false;
  // As a message box would: the worker's call runs something on the window thread.
  worker.Call([&] { platform::RunOnWindowThread([&] { servedOnWindow = window.IsWindowThread(); }); });
  EXPECT_TRUE(servedOnWindow);
}

TEST_F(DriverWorkerTest, APostIsDroppedWhileAnEarlierOneIsPending) {
  TDriverWorker worker;
  platform::Event release;
  std::atomic<int> ran{0};
  // The worker is held in a call, so the first post stays queued.
  platform::Event inside;
  // A second thread holds the worker inside a Call until release is set, so a post made meanwhile
  // cannot run yet.
  std::thread holder([&] {
    worker.Call([&] {
      inside.Set();
      release.Wait();
    });
  });
  inside.Wait();
  EXPECT_TRUE(worker.Post([&] { ++ran; }));
  // The second post is dropped and returns false, so ran ends at 1, not 2.
  EXPECT_FALSE(worker.Post([&] { ++ran; })) << "a frame take is already pending";
  release.Set();
  holder.join();
  // An empty Call after the holder ends waits for the queued post, since the worker runs its work
  // in order.
  worker.Call([] {});
  EXPECT_EQ(ran.load(), 1);
  EXPECT_TRUE(worker.Post([&] { ++ran; }));
  worker.Call([] {});
  EXPECT_EQ(ran.load(), 2);
}

TEST_F(DriverWorkerTest, AServiceRefusesOnTheWindowThreadAndRunsOnTheWorker) {
  std::vector<int> ports;
  TWindowServices fake;
  fake.SetCom = [&](uint8_t port) { ports.push_back(port); };
  ScopedWindowServices use(std::move(fake));
  test::ScopedLogRecorder log;
  // On the window thread CallService throws logic_error and logs one refusal, and the installed
  // SetCom is never reached.
  EXPECT_THROW(CallService("SetCom", WindowServices().SetCom, uint8_t(3)), std::logic_error);
  EXPECT_EQ(log.Count("WindowServices.SetCom: refused on the window thread."), 1);
  EXPECT_TRUE(ports.empty());
  TDriverWorker worker;
  worker.Call([&] { CallService("SetCom", WindowServices().SetCom, uint8_t(4)); });
  EXPECT_EQ(ports, std::vector<int>{4});
  // StopRead was left unset in the installed services, so CallService throws runtime_error on the
  // worker.
  EXPECT_THROW(worker.Call([&] { CallService("StopRead", WindowServices().StopRead); }), std::runtime_error)
      << "a service that is not installed";
}

}  // namespace
}  // namespace pvpad
