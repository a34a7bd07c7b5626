// The pad-identity workers and their window-less owner over capture calls
// the test gives: results, the time limit, the stopped capture, the calls
// served on the owner's thread, the success announcement and the pad texts.
#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <thread>

#include "devices/display/LcdObjects.h"
#include "devices/hid/HidFamily.h"
#include "devices/hid/HidInputFactory.h"
#include "driver/DeviceFamilies.h"
#include "driver/LibraryRoot.h"
#include "driver/SyncPidTF.h"
#include "driver/SyncPidThread.h"
#include "platform/MessageBox.h"
#include "platform/testing/FakeWindowThread.h"
#include "platform/testing/RecordingMessageSink.h"
#include "LogRecorder.h"

namespace pvpad {
namespace {

class TRecordingLCD final : public TLCDBase {
 public:
  TRecordingLCD() : TLCDBase(320, 240) {}
  void ClearScreen() override {
    std::scoped_lock hold(lock);
    ++clears;
    texts.clear();
  }
  bool TextOut(uint16_t x, uint16_t y, std::string_view text) override {
    std::scoped_lock hold(lock);
    texts.push_back({x, y, std::string(text)});
    history += std::string(text) + " ";
    return true;
  }
  void FlushPort() override {}
  void DrawImage(uint16_t, uint16_t, const TBitmap&) override {}
  void ClearText() override {}
  void Load8x8Font(const LCDFont8x8Data&) override {}
  LCDWriteModeType SetWriteMode(LCDWriteModeType) override { return wmImmediate; }
  LCDWriteModeType GetWriteMode() const override { return wmImmediate; }
  void FlushPixels() override {}
  void SetPixel(uint16_t, uint16_t) override {}
  void ResetPixel(uint16_t, uint16_t) override {}
  struct TText {
    int32_t x, y;
    std::string text;
  };
  std::mutex lock;
  int clears = 0;
  std::vector<TText> texts;
  std::string history;  // every text written, never cleared
};

struct TFakeCapture {
  std::atomic<int> starts{0}, stops{0}, asks{0};
  bool startResult = true;
  int confirmAfter = -1;  // identity answered at this ask; -1 never
  bool throwOnAsk = false;
  std::thread::id startThread, stopThread;
  TPidCaptureOps Ops() {
    TPidCaptureOps ops;
    ops.StartRead = [this] {
      ++starts;
      startThread = std::this_thread::get_id();
      return startResult;
    };
    ops.StopRead = [this](TPadId&, GMTStampType&) {
      ++stops;
      stopThread = std::this_thread::get_id();
    };
    ops.GetPID = [this] {
      const int n = ++asks;
      if (throwOnAsk) throw std::runtime_error("the port went away");
      return confirmAfter >= 0 && n >= confirmAfter;
    };
    return ops;
  }
};

class SyncPid : public ::testing::Test {
 protected:
  void SetUp() override {
    InstallLibraryRoot(&root_);
    auto lcd = std::make_unique<TRecordingLCD>();
    lcd_ = lcd.get();
    root_.Globals.globLCD = std::move(lcd);
    root_.Globals.globLCDHLData = std::make_unique<TLCDHLData>();
    root_.Globals.globLCDHL = std::make_unique<TLCDHLFake>(root_.Globals.globLCDHLData.get());
  }
  void TearDown() override { InstallLibraryRoot(nullptr); }
  TDeviceParams SerialPad(int version = 1) {
    TDeviceParams p;
    p.Kind = dkPennavox;
    p.HasID = true;
    p.DeviceVersion = version;
    return p;
  }
  int Run(TFakeCapture& capture, uint32_t limitMs = 3000, int version = 1) {
    TSyncPidTF form(CreatePidTaker(SerialPad(version), capture.Ops()), limitMs);
    return form.ShowModal();
  }

  TLibraryRoot root_;
  TRecordingLCD* lcd_ = nullptr;
  platform::RecordingMessageSink sink_;
  platform::ScopedMessageSink useSink_{sink_};
};

TEST_F(SyncPid, AConfirmedIdentityIsOkAndAnnouncedOnce) {
  for (const bool beep : {false, true}) {
    root_.Globals.DriverOptions = beep ? 0x14 : 0x10;
    const int beepsBefore = sink_.beeps;
    const std::size_t shownBefore = sink_.Shown().size();
    TFakeCapture capture;
    capture.confirmAfter = 3;
    EXPECT_EQ(Run(capture), 1);
    EXPECT_EQ(capture.starts, 1);
    EXPECT_EQ(capture.stops, 1);
    // The capture calls ran on the owner's thread, the waiting on the worker's.
    EXPECT_EQ(capture.startThread, std::this_thread::get_id());
    EXPECT_EQ(capture.stopThread, std::this_thread::get_id());
    EXPECT_EQ(sink_.beeps - beepsBefore, beep ? 1 : 0);
    const auto shown = sink_.Shown();
    ASSERT_EQ(shown.size() - shownBefore, beep ? 0u : 1u);
    if (!beep) {
      EXPECT_EQ(shown.back().caption, u"PAD ID");
      EXPECT_EQ(shown.back().text, u"Congratulations!\rYour Pad ID has been transmitted successfully");
      EXPECT_EQ(shown.back().icon, platform::MessageIcon::Information);
    }
  }
  // The success texts stand on the pad after the exchange.
  std::scoped_lock hold(lcd_->lock);
  ASSERT_FALSE(lcd_->texts.empty());
  EXPECT_EQ(lcd_->texts.front().text, "Congratulations! Your Pad ID");
}

TEST_F(SyncPid, TheTimeLimitCancelsAndTheCaptureIsStopped) {
  TFakeCapture capture;  // the pad never answers
  EXPECT_EQ(Run(capture, 1200), 2);
  EXPECT_EQ(capture.starts, 1);
  EXPECT_EQ(capture.stops, 1);
  EXPECT_GT(capture.asks, 0);
  EXPECT_TRUE(sink_.Shown().empty());
  EXPECT_EQ(sink_.beeps, 0);
  std::scoped_lock hold(lcd_->lock);
  EXPECT_TRUE(lcd_->texts.empty()) << "the prompt is cleared, no success text";
}

TEST_F(SyncPid, AFailedStartWaitsForTheLimitAndStopsNothing) {
  TFakeCapture capture;
  capture.startResult = false;
  EXPECT_EQ(Run(capture, 200), 2);
  EXPECT_EQ(capture.stops, 0);
  EXPECT_EQ(capture.asks, 0);
}

TEST_F(SyncPid, AnExceptionIsShownAndTheStartedCaptureStillStopped) {
  TFakeCapture capture;
  capture.throwOnAsk = true;
  // The first ask comes 600 ms after the start; the limit leaves a loaded
  // sanitizer run time to get there.
  EXPECT_EQ(Run(capture, 3000), 2);
  EXPECT_EQ(capture.stops, 1);
  const auto shown = sink_.Shown();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].text, u"the port went away");
  EXPECT_EQ(shown[0].icon, platform::MessageIcon::Warning);
}

TEST_F(SyncPid, ThePromptFollowsTheVersionAndIsCentred) {
  const struct {
    int version;
    const char* words;
  } cases[] = {{1, "left side"}, {2, "bigger button"}};
  for (const auto& c : cases) {
    {
      std::scoped_lock hold(lcd_->lock);
      lcd_->history.clear();
    }
    TFakeCapture capture;
    EXPECT_EQ(Run(capture, 900, c.version), 2);
    std::scoped_lock hold(lcd_->lock);
    EXPECT_NE(lcd_->history.find(c.words), std::string::npos) << lcd_->history;
  }
  // One line goes to row 11, two to rows 10 and 12, each centred on 40 columns.
  TPIDTakerV2::ShowLCDText("Short");
  {
    std::scoped_lock hold(lcd_->lock);
    ASSERT_EQ(lcd_->texts.size(), 1u);
    EXPECT_EQ(lcd_->texts[0].y, 11);
    EXPECT_EQ(lcd_->texts[0].x, 20 - 5 / 2);
  }
  TPIDTakerV2::ShowLCDText("a first line of the text here and more");
  std::scoped_lock hold(lcd_->lock);
  ASSERT_EQ(lcd_->texts.size(), 2u);
  EXPECT_EQ(lcd_->texts[0].y, 10);
  EXPECT_EQ(lcd_->texts[1].y, 12);
}

TEST_F(SyncPid, KindSixGetsTheHidWorkerEveryOtherKindTheSerialOne) {
  TFakeCapture capture;
  for (const TDeviceKind kind : {dkPennavox, dkInterlink, dkVireoGlyphV3}) {
    TDeviceParams p;
    p.Kind = kind;
    auto taker = CreatePidTaker(p, capture.Ops());
    EXPECT_NE(dynamic_cast<TPIDTakerV2*>(taker.get()), nullptr) << int(kind);
  }
  // Without a factory there is no HID worker; a factory without the kind-6
  // class raises the getter's error.
  TDeviceParams p;
  p.Kind = dkVireoGlyphV1;
  EXPECT_EQ(CreatePidTaker(p, capture.Ops()), nullptr);
  Families(root_.Globals).Hid()->Startup(root_.Globals);
  const auto previous = THidInputFactory::RegisterClass(dkVireoGlyphV1, {});
  EXPECT_THROW(CreatePidTaker(p, capture.Ops()), std::runtime_error);
  THidInputFactory::RegisterClass(dkVireoGlyphV1, previous);
  Families(root_.Globals).Hid()->Shutdown(root_.Globals);
}

TEST_F(SyncPid, AKeyWriteWithoutAPadEndsAtOnceWithCancel) {
  const uint8_t key[20] = {};
  TSyncPidTF form(std::make_unique<TSyncPidThreadHidWrite>(nullptr, key, 20), 5000);
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(form.ShowModal(), 2);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
}

}  // namespace
}  // namespace pvpad

namespace pvpad {
namespace {

// On the window thread the window could not be served while the call waits for it.
TEST_F(SyncPid, ShowModalIsRefusedOnTheWindowThread) {
  platform::FakeWindowThread window;
  platform::ScopedWindowThread useWindow(window);
  test::ScopedLogRecorder log;
  TFakeCapture capture;
  capture.confirmAfter = 1;
  EXPECT_EQ(Run(capture), 2);
  EXPECT_EQ(capture.starts, 0) << "the worker never ran";
  EXPECT_EQ(log.Count("TSyncPidTF.ShowModal: refused on the window thread."), 1);
}

// A window cancelled within its first 25 ms never starts the worker: its
// owner must still end at once, not wait for a thread that never ran.
TEST_F(SyncPid, AnOwnerWhoseWorkerNeverStartedEndsAtOnce) {
  TFakeCapture capture;
  {
    TSyncPidTF form(CreatePidTaker(SerialPad(), capture.Ops()), 1000);
  }
  EXPECT_EQ(capture.starts, 0);
}

}  // namespace
}  // namespace pvpad
