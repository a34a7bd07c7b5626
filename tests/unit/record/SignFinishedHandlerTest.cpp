/*
 * Tests TSignFinishedHandler, which counts bytes reported through DataReceived after OnStartRead.
 * On a TimerTick it calls the host callback once, when more than 1024 bytes have arrived and the
 * silence since the last data exceeds the timeout. A manual clock drives time, and a recording log
 * captures the handler's lines. The timeout and callback live in atomics that the handler reads at
 * each tick, and one test lets the callback destroy the handler.
 */
#include "record/SignFinishedHandler.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "LogTestSupport.h"
#include "base/FileLogCore.h"
#include "platform/testing/ManualClock.h"

namespace pvpad {
namespace {

// Every callback bumps this counter, so tests can count firings whether or not the callback
// throws.
int g_calls = 0;
void CountCall() { ++g_calls; }
void ThrowingCall() {
  ++g_calls;
  throw std::runtime_error("boom");
}
void ThrowingOther() {
  ++g_calls;
  throw 7;
}
// Lets FreeingCall reach the fixture's handler and reset it from inside the tick.
std::unique_ptr<TSignFinishedHandler>* g_owner = nullptr;
void FreeingCall() {
  ++g_calls;
  g_owner->reset();  // the host shuts the library down from its callback
}

class SignFinished : public ::testing::Test {
 protected:
  // The log is registered before the handler is built, so its "created" line is recorded.
  SignFinished() : previousLog_(RegisteredFileLog()) {
    g_calls = 0;
    SetRegisteredFileLog(&log_);
    handler_ = std::make_unique<TSignFinishedHandler>(timeout_, callback_);
  }
  ~SignFinished() override { SetRegisteredFileLog(previousLog_); }

  void Write(uint32_t bytes) { handler_->DataReceived(bytes); }
  // Timer ticks every 25 ms for `ms`.
  void Silence(uint32_t ms) {
    for (uint32_t t = 0; t < ms; t += 25) {
      clock_.Advance(std::min<uint32_t>(25, ms - t));
      handler_->TimerTick();
    }
  }

  // The clock starts at 5000 rather than 0; ScopedClock makes the handler read this clock while
  // the fixture lives.
  platform::ManualClock clock_{5000};
  platform::ScopedClock useClock_{clock_};
  test::RecordingLog log_;
  TFileLogBase* previousLog_;
  std::atomic<int32_t> timeout_{2000};
  std::atomic<THostProc> callback_{&CountCall};
  std::unique_ptr<TSignFinishedHandler> handler_;
};

TEST_F(SignFinished, FiresOnceAfterMoreThan1024BytesAndASilenceLongerThanTheTimeout) {
  struct Case { std::vector<uint32_t> chunks; uint32_t silenceMs; int calls; };
  const Case cases[] = {
      {{}, 10000, 0},
      {{1024}, 10000, 0},
      {{1000, 24}, 10000, 0},
      {{1025}, 2000, 0},  // a silence of exactly the time-out is not longer
      {{1025}, 2001, 1},
      {{1000, 25}, 2001, 1},
      {{70000}, 10000, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.chunks) + " then " + std::to_string(c.silenceMs) + " ms");
    g_calls = 0;
    // Each case calls OnStartRead first so its byte count starts from zero. The second TimerTick
    // shows the callback does not fire twice.
    handler_->OnStartRead();
    for (uint32_t chunk : c.chunks) Write(chunk);
    clock_.Advance(c.silenceMs);
    handler_->TimerTick();
    handler_->TimerTick();
    EXPECT_EQ(g_calls, c.calls);
  }
}

// Bytes before the first OnStartRead are not counted. After a firing, more data stays silent until
// the next OnStartRead, which also resets the count.
TEST_F(SignFinished, FiresAgainOnlyAfterTheNextCaptureStart) {
  Write(5000);
  Silence(3000);
  EXPECT_EQ(g_calls, 0);  // nothing before the first capture starts
  handler_->OnStartRead();
  Write(5000);
  Silence(3000);
  EXPECT_EQ(g_calls, 1);
  Write(5000);  // more pen data in the same capture
  Silence(3000);
  EXPECT_EQ(g_calls, 1);
  handler_->OnStartRead();
  Silence(3000);
  EXPECT_EQ(g_calls, 1);  // a new capture counts from zero
  Write(1025);
  Silence(2100);
  EXPECT_EQ(g_calls, 2);
  EXPECT_EQ(log_.lines, (std::vector<std::string>{
                            "TSignFinishedHandler.Create: created.",
                            "TSignFinishedHandler.OnStartRead.",
                            "TSignFinishedHandler.TimerTick: about to call event handler.",
                            "TSignFinishedHandler.TimerTick: event handler called.",
                            "TSignFinishedHandler.OnStartRead.",
                            "TSignFinishedHandler.TimerTick: about to call event handler.",
                            "TSignFinishedHandler.TimerTick: event handler called.",
                        }));
}

// A null callback leaves the handler armed. Raising the timeout to 10000 makes 5000 ms too short,
// and 10100 ms fires.
TEST_F(SignFinished, TimeoutAndCallbackAreReadWhenTheTickComes) {
  handler_->OnStartRead();
  Write(2000);
  callback_ = nullptr;
  Silence(5000);
  EXPECT_EQ(g_calls, 0);  // no callback: not due, stays armed
  callback_ = &CountCall;
  timeout_ = 10000;
  handler_->TimerTick();
  EXPECT_EQ(g_calls, 0);  // 5000 ms is now too short
  Silence(5100);
  EXPECT_EQ(g_calls, 1);
}

// With the counter 256 ms short of 2^32, 2100 ms of silence still counts as more than 2000 once
// the tick has wrapped.
TEST_F(SignFinished, SilenceIsMeasuredAcrossTheTickWrap) {
  clock_.SetTick(0xFFFFFF00u);  // 256 ms before the wrap
  handler_->OnStartRead();
  Write(4096);
  Silence(1000);
  EXPECT_EQ(g_calls, 0);  // the tick is now small, the last data large
  Silence(1100);
  EXPECT_EQ(g_calls, 1);
}

// A throw is caught and logged, with the message for std exceptions and without it for others. It
// still counts as the one firing, so the second Silence adds nothing.
TEST_F(SignFinished, ACallbackThatThrowsIsLoggedAndCountsAsCalled) {
  for (THostProc thrower : {&ThrowingCall, &ThrowingOther}) {
    log_.lines.clear();
    callback_ = thrower;
    handler_->OnStartRead();
    Write(2048);
    Silence(2100);
    Silence(2100);
    const std::string exceptionLine = thrower == &ThrowingCall
                                          ? "TSignFinishedHandler.TimerTick: exception in event handler. boom"
                                          : "TSignFinishedHandler.TimerTick: exception in event handler.";
    EXPECT_EQ(log_.lines, (std::vector<std::string>{"TSignFinishedHandler.OnStartRead.",
                                                    "TSignFinishedHandler.TimerTick: about to call event handler.",
                                                    exceptionLine,
                                                    "TSignFinishedHandler.TimerTick: event handler called."}));
  }
  EXPECT_EQ(g_calls, 2);
}

// The callback resets the owning pointer inside TimerTick. The handler must still log its closing
// line without touching freed members.
TEST_F(SignFinished, ACallbackMayFreeTheHandler) {
  g_owner = &handler_;
  callback_ = &FreeingCall;
  handler_->OnStartRead();
  Write(2048);
  clock_.Advance(2100);
  handler_->TimerTick();  // the sanitizer builds see any use after the free
  EXPECT_EQ(g_calls, 1);
  EXPECT_EQ(handler_, nullptr);
  EXPECT_EQ(log_.lines.back(), "TSignFinishedHandler.TimerTick: event handler called.");
  g_owner = nullptr;
}

}  // namespace
}  // namespace pvpad
