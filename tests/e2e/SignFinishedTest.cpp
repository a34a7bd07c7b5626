// The end-of-signing callback through the exported API: a virtual serial pad
// sends pen data, falls silent, and the host's callback (driver value 4) runs
// once after the time-out (value 5), on the library's timer thread.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "CaptureHost.h"
#include "HidPadHost.h"
#include "SerialExpectedFrames.h"

namespace pvpad::e2e {
namespace {

constexpr int kSignFinishedCom = 211;
constexpr intptr_t kSilenceMs = 500;

// What the callback saw; a plain C callback has no user value.
std::atomic<int> gFinishedCalls{0};
std::atomic<bool> gFinishedOnHostThread{false};
std::thread::id gFinishedHostThread;
decltype(&::stopCapture) gStopInCallback = nullptr;
std::atomic<int> gStopResult{-1};
decltype(&::FinalizeDLL) gFinalizeInCallback = nullptr;

void OnSignFinished() {
  gFinishedOnHostThread = std::this_thread::get_id() == gFinishedHostThread;
  if (gStopInCallback) {
    PIDType pid;
    GMTStampType stamp;
    gStopResult = gStopInCallback(&pid, &stamp, 0);
  }
  // Frees the handler whose tick is calling us.
  if (gFinalizeInCallback) gFinalizeInCallback(0);
  gFinishedCalls.fetch_add(1);
}

// One stroke of `moves` moves, 5 ms apart.
virt::StrokeScript Stroke(int moves) {
  std::string text = "units normal\npen down\n";
  for (int i = 0; i < moves; ++i)
    text += "move " + std::to_string(1000 + i * 25) + " " + std::to_string(3000 + (i % 40) * 50) + " 500 5\n";
  text += "pen up\n";
  auto parsed = virt::ParseStrokeScript(text);
  EXPECT_TRUE(parsed.Ok());
  return parsed.Script;
}

class SignFinishedE2E : public ::testing::Test {
 protected:
  void SetUp() override {
    gFinishedCalls = 0;
    gFinishedOnHostThread = false;
    gFinishedHostThread = std::this_thread::get_id();
    gStopInCallback = nullptr;
    gStopResult = -1;
    gFinalizeInCallback = nullptr;
    SetLong(5, kSilenceMs);
    SetLong(4, reinterpret_cast<intptr_t>(&OnSignFinished));
  }
  void SetLong(uint32_t id, intptr_t value) { host.Function<decltype(&::SetDriverLong)>("SetDriverLong")(id, value); }
  // Waits for the callback; false after `limit`.
  static bool WaitForCall(std::chrono::milliseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (gFinishedCalls == 0 && std::chrono::steady_clock::now() < end) std::this_thread::sleep_for(5ms);
    return gFinishedCalls > 0;
  }

  const virt::SerialPadType& type = *virt::FindSerialPadType("zpad-usb");
  TCaptureHost host;
  std::unique_ptr<virt::VirtualSerialPad> pad = StartSerialPad(type, kSignFinishedCom);
  std::string settings = SerialSettings(
      pad->Options().Type.HasIdentity ? pad->Options().Identity : std::array<uint8_t, 5>{}, kSignFinishedCom,
      type.ExpectedName);
};

TEST_F(SignFinishedE2E, FiresOnceAfterMoreThan1024BytesAndTheSilence) {
  struct Case {
    int moves;
    bool fires;
  };
  for (const Case c : {Case{40, false}, Case{300, true}}) {
    SCOPED_TRACE(std::to_string(c.moves) + " moves");
    const virt::StrokeScript script = Stroke(c.moves);
    const size_t bytes = pad->ScriptBytes(script).size();
    EXPECT_EQ(bytes > 1024, c.fires) << bytes << " bytes";
    gFinishedCalls = 0;
    ASSERT_TRUE(host.Start(settings));
    pad->Play(script);
    ASSERT_TRUE(pad->WaitIdle(10s));
    const auto silenceFrom = std::chrono::steady_clock::now();
    EXPECT_EQ(WaitForCall(5s), c.fires);
    if (c.fires) {
      EXPECT_GE(std::chrono::steady_clock::now() - silenceFrom, std::chrono::milliseconds(kSilenceMs - 30));
      EXPECT_FALSE(gFinishedOnHostThread) << "the callback runs on the library's timer thread";
    }
    // Not again within the same capture, however long the silence lasts.
    std::this_thread::sleep_for(std::chrono::milliseconds(3 * kSilenceMs));
    EXPECT_EQ(gFinishedCalls.load(), c.fires ? 1 : 0);
    ASSERT_TRUE(host.Stop());
  }
  const auto lines = host.LogLines();
  EXPECT_EQ(CountLines(lines, "TSignFinishedHandler.TimerTick: about to call event handler."), 1);
  const int secondStart = FindLine(lines, "TSignFinishedHandler.OnStartRead.", FindLine(lines, "TSignFinishedHandler.OnStartRead.") + 1);
  ASSERT_GE(secondStart, 0);
  EXPECT_TRUE(InOrder(lines, {"TSignFinishedHandler.OnStartRead.", "TSignFinishedHandler.TimerTick: about to call event handler.",
                              "TSignFinishedHandler.TimerTick: event handler called."},
                      secondStart));
}

TEST_F(SignFinishedE2E, CallbackThatStopsTheCaptureKeepsItsFrames) {
  const virt::StrokeScript script = Stroke(300);
  const auto expected = ExpectedSerialFrames(script, type, false);
  gStopInCallback = host.stopCapture;
  ASSERT_TRUE(host.Start(settings));
  pad->Play(script);
  ASSERT_TRUE(pad->WaitIdle(10s));
  ASSERT_TRUE(WaitForCall(5s));
  EXPECT_EQ(gStopResult.load(), 1);
  EXPECT_TRUE(SameFrames(host.FramesEx(), expected));
  const auto received = pad->Received();
  ASSERT_FALSE(received.empty());
  EXPECT_EQ(received.back(), uint8_t('*')) << "the close sequence ended the capture";
  EXPECT_TRUE(InOrder(host.LogLines(), {"TSignFinishedHandler.TimerTick: about to call event handler.",
                                        "TSignFinishedHandler.TimerTick: event handler called."}));
  // The library goes on serving the host.
  ASSERT_TRUE(host.Start(settings));
  EXPECT_TRUE(host.Stop());
}

// The library shut down from its own timer thread: the handler and the
// wrapper are freed while the tick that called the host is still on that
// thread's stack (the sanitizer build catches any later use of them), the
// capture is stopped first, and the next call starts the library again.
TEST_F(SignFinishedE2E, CallbackThatShutsTheLibraryDownReturns) {
  const virt::StrokeScript script = Stroke(300);
  gFinalizeInCallback = host.FinalizeDLL;
  ASSERT_TRUE(host.Start(settings));
  pad->Play(script);
  ASSERT_TRUE(pad->WaitIdle(10s));
  ASSERT_TRUE(WaitForCall(5s));
  const auto until = std::chrono::steady_clock::now() + 5s;
  auto returned = [&] {
    return FindLine(host.LogLines(), "TSignFinishedHandler.TimerTick: event handler called.") >= 0;
  };
  while (!returned() && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(5ms);
  const auto lines = host.LogLines();
  EXPECT_TRUE(InOrder(lines, {"TSignFinishedHandler.TimerTick: about to call event handler.",
                              "FinalizeDLL(False): entering.", "FinalizeDLL: step 4.", "FinalizeDLL: step 5.",
                              "FinalizeDLL: exiting.", "TSignFinishedHandler.TimerTick: event handler called."}));
  EXPECT_EQ(CountLines(lines, "TSignFinishedHandler.TimerTick: about to call event handler."), 1);
  const auto received = pad->Received();
  ASSERT_FALSE(received.empty());
  EXPECT_EQ(received.back(), uint8_t('*')) << "the shut-down closed the capture";
  // The next exported call starts the library afresh, on the host's thread.
  gFinalizeInCallback = nullptr;
  ASSERT_TRUE(host.Start(settings));
  EXPECT_TRUE(host.Stop());
  EXPECT_EQ(gFinishedCalls.load(), 1);
}

// A HID pad's reports count as well (24 bytes a point); a callback that shuts
// the library down during a HID capture returns as on a serial pad.
TEST(SignFinishedHidE2E, FiresOnceAndMayShutTheLibraryDown) {
  std::string script = "units device\npen down\n";
  for (int i = 0; i < 40; ++i) script += "move " + std::to_string(400 + 40 * i) + " 500 500 4\n";
  script += "sleep 4\npen up\n";
  THidPadHost host(kEncryptedKinds[0], script);
  gFinishedCalls = 0;
  gStopInCallback = nullptr;
  gFinalizeInCallback = host.Function<decltype(&::FinalizeDLL)>("FinalizeDLL");
  gFinishedHostThread = std::this_thread::get_id();
  host.SetDriverOptions(0x10 | PVPAD_OPT_NO_PAD_SEARCH, 0);
  host.SetDriverLong(5, kSilenceMs);
  host.SetDriverLong(4, reinterpret_cast<intptr_t>(&OnSignFinished));
  ASSERT_TRUE(host.Start(HidSettings(kEncryptedKinds[0])));
  ASSERT_TRUE(host.WaitPlayback(host.Pad()));
  const auto until = std::chrono::steady_clock::now() + 5s;
  auto returned = [&] {
    return FindLine(host.LogLines(), "TSignFinishedHandler.TimerTick: event handler called.") >= 0;
  };
  while (!returned() && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(5ms);
  EXPECT_EQ(gFinishedCalls.load(), 1);
  EXPECT_FALSE(gFinishedOnHostThread);
  EXPECT_TRUE(InOrder(host.LogLines(), {"TSignFinishedHandler.OnStartRead.",
                                        "TSignFinishedHandler.TimerTick: about to call event handler.",
                                        "FinalizeDLL(False): entering.", "FinalizeDLL: exiting.",
                                        "TSignFinishedHandler.TimerTick: event handler called."}));
  gFinalizeInCallback = nullptr;
  ASSERT_TRUE(host.Start(HidSettings(kEncryptedKinds[0])));
  EXPECT_TRUE(host.Stop());
  EXPECT_EQ(gFinishedCalls.load(), 1);
}

}  // namespace
}  // namespace pvpad::e2e
