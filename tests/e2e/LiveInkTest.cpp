// Live ink on a host canvas while a serial capture runs, through the
// installed library: where the ink lands, which thread tells the host, and
// that nothing touches a canvas once unRegisterCanvas has returned.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>

#include "CaptureHost.h"
#include "SerialExpectedFrames.h"

namespace pvpad::e2e {
namespace {

constexpr int kCom = 203;
constexpr int kWidth = 400, kHeight = 300;
const std::array<uint8_t, 5> kZPadId{0x12, 0x34, 0x56, 0x78, 0x1A};

// The host's side of a canvas: its pixels, its lock, what it was told.
struct THostCanvas {
  std::unique_ptr<uint8_t[]> pixels = std::make_unique<uint8_t[]>(size_t(kWidth) * kHeight * 3);
  std::mutex lock;
  std::atomic<int> changed{0}, lockedAfterRemoval{0}, changedAfterRemoval{0};
  std::atomic<bool> removed{false};
  std::atomic<bool> changedOnHostThread{false};
  std::thread::id hostThread = std::this_thread::get_id();
  PVCanvas descriptor{};

  THostCanvas() {
    std::memset(pixels.get(), 0xFF, size_t(kWidth) * kHeight * 3);
    descriptor.size = sizeof(PVCanvas);
    descriptor.width = kWidth;
    descriptor.height = kHeight;
    descriptor.stride = kWidth * 3;
    descriptor.bitsPerPixel = 24;
    descriptor.pixels = pixels.get();
    descriptor.user = this;
    descriptor.lock = [](void* user) {
      auto* c = static_cast<THostCanvas*>(user);
      if (c->removed) ++c->lockedAfterRemoval;
      c->lock.lock();
    };
    descriptor.unlock = [](void* user) { static_cast<THostCanvas*>(user)->lock.unlock(); };
    descriptor.changed = [](void* user) {
      auto* c = static_cast<THostCanvas*>(user);
      if (c->removed) ++c->changedAfterRemoval;
      if (std::this_thread::get_id() == c->hostThread) c->changedOnHostThread = true;
      ++c->changed;
    };
  }
  bool Inked(int x, int y) const {
    const uint8_t* p = pixels.get() + size_t(y) * kWidth * 3 + size_t(x) * 3;
    return p[0] != 0xFF || p[1] != 0xFF || p[2] != 0xFF;
  }
  // Ink within `r` pixels of (x, y).
  bool InkNear(double x, double y, int r) const {
    for (int dy = -r; dy <= r; ++dy)
      for (int dx = -r; dx <= r; ++dx) {
        const int px = int(std::trunc(x)) + dx, py = int(std::trunc(y)) + dy;
        if (px >= 0 && py >= 0 && px < kWidth && py < kHeight && Inked(px, py)) return true;
      }
    return false;
  }
};

// The record's transformation for the version 3 sensor box (700, 1100,
// 3450, 3100 at 860 x 920 dpi) into the whole canvas: the width limits, so
// zoom x = 400 / 2751, zoom y = zoom x x 860 / 920, and the drawing is
// centred vertically by Round(300 - 2001 x zoom y) div 2.
struct TCanvasPoint {
  double x, y;
};
TCanvasPoint ToCanvas(uint32_t x, uint32_t y) {
  const double zoomX = 400.0 / 2751.0, zoomY = zoomX * 860.0 / 920.0;
  const double offsetY = double(int64_t(std::nearbyint(300.0 - 2001.0 * zoomY)) / 2);
  return {(double(x) - 700) * zoomX, (double(y) - 1100) * zoomY + offsetY};
}

class LiveInk : public ::testing::Test {
 protected:
  const virt::SerialPadType& type = *virt::FindSerialPadType("zpad-usb");
  TCaptureHost host;
  std::unique_ptr<virt::VirtualSerialPad> pad = StartSerialPad(type, kCom, 1);
  std::string settings = SerialSettings(kZPadId, kCom, type.ExpectedName);
  const virt::StrokeScript& script = virt::SampleSignature();
};

TEST_F(LiveInk, TheStrokeIsInkedWhereItRunsAndTheHostIsToldFromTheUpdateThread) {
  THostCanvas canvas;
  host.registerCanvas(&canvas.descriptor, 0, 0, kWidth, kHeight);
  ASSERT_TRUE(host.Start(settings));
  const auto expected = ExpectedSerialFrames(script, type, false);
  pad->Play(script);
  ASSERT_TRUE(host.WaitForFrames(expected.size()));
  ASSERT_TRUE(pad->WaitIdle(10s));
  // The update thread reports within about 50 ms of the last drawing.
  const auto end = std::chrono::steady_clock::now() + 5s;
  while (canvas.changed == 0 && std::chrono::steady_clock::now() < end) std::this_thread::sleep_for(5ms);
  ASSERT_TRUE(host.Stop());
  host.unRegisterCanvas();

  std::scoped_lock hold(canvas.lock);
  int missing = 0;
  for (size_t i = 1; i < expected.size(); ++i) {
    if (expected[i].line != expected[i - 1].line) continue;  // a line's first point only moves the pen
    const TCanvasPoint p = ToCanvas(expected[i].x, expected[i].y);
    if (!canvas.InkNear(p.x, p.y, 2)) ++missing;
  }
  EXPECT_EQ(missing, 0) << "frames without ink near their point";
  // Away from the signature the canvas is untouched.
  for (auto [x, y] : {std::pair{0, 0}, std::pair{kWidth - 1, 0}, std::pair{0, kHeight - 1}, std::pair{kWidth - 1, kHeight - 1}})
    EXPECT_FALSE(canvas.Inked(x, y)) << x << ", " << y;
  EXPECT_GT(canvas.changed.load(), 0);
  EXPECT_FALSE(canvas.changedOnHostThread) << "the change handler runs on the update thread";
}

// A host that frees its canvas as soon as unRegisterCanvas returns, while the
// pen still moves (the address sanitizer sees any touch of the freed pixels).
TEST_F(LiveInk, NothingTouchesACanvasAfterUnRegisterCanvasReturns) {
  auto canvas = std::make_unique<THostCanvas>();
  host.registerCanvas(&canvas->descriptor, 0, 0, kWidth, kHeight);
  ASSERT_TRUE(host.Start(settings));
  const auto expected = ExpectedSerialFrames(script, type, false);
  pad->Play(script);
  ASSERT_TRUE(host.WaitForFrames(40));
  host.unRegisterCanvas();
  canvas->removed = true;
  canvas->pixels.reset();
  canvas->descriptor.pixels = nullptr;
  ASSERT_TRUE(host.WaitForFrames(expected.size()));
  ASSERT_TRUE(pad->WaitIdle(10s));
  std::this_thread::sleep_for(200ms);  // several update-thread turns
  ASSERT_TRUE(host.Stop());
  EXPECT_EQ(canvas->changedAfterRemoval.load(), 0);
  EXPECT_EQ(canvas->lockedAfterRemoval.load(), 0);
  EXPECT_TRUE(SameFrames(host.FramesEx(), expected)) << "the capture goes on without the canvas";
}

// A change handler that calls back into the library: it holds no library
// lock while it runs, so none of these calls waits for itself. Each call is
// made once, from the first change; a watchdog ends a hung run. The next
// capture then records the script's frames.
enum class TCallBack { Unregister, Register, Stop, Finalize };

struct TCallingCanvas : THostCanvas {
  TCaptureHost* host = nullptr;
  TCallBack action{};
  std::atomic<bool> acted{false}, returned{false};
};

std::string CallBackName(const ::testing::TestParamInfo<TCallBack>& info) {
  static const char* const kNames[] = {"Unregister", "Register", "Stop", "Finalize"};
  return kNames[int(info.param)];
}

class LiveInkCallBack : public LiveInk, public ::testing::WithParamInterface<TCallBack> {};

TEST_P(LiveInkCallBack, AChangeHandlerMayCallBackIntoTheLibrary) {
  auto canvas = std::make_unique<TCallingCanvas>();
  canvas->host = &host;
  canvas->action = GetParam();
  canvas->descriptor.changed = [](void* user) {
    auto* c = static_cast<TCallingCanvas*>(user);
    if (c->removed) ++c->changedAfterRemoval;
    ++c->changed;
    if (c->acted.exchange(true)) return;
    switch (c->action) {
      case TCallBack::Unregister:
        c->host->unRegisterCanvas();
        c->removed = true;  // no change may follow once it returned
        break;
      case TCallBack::Register: c->host->registerCanvas(&c->descriptor, 0, 0, kWidth, kHeight); break;
      case TCallBack::Stop: c->host->Stop(); break;
      case TCallBack::Finalize: c->host->FinalizeDLL(1); break;
    }
    c->returned = true;
  };
  host.registerCanvas(&canvas->descriptor, 0, 0, kWidth, kHeight);
  ASSERT_TRUE(host.Start(settings));
  pad->Play(script);
  const auto end = std::chrono::steady_clock::now() + 20s;
  while (!canvas->returned && std::chrono::steady_clock::now() < end) std::this_thread::sleep_for(5ms);
  if (!canvas->returned) {
    // The library is stuck in the handler: no clean way on from here.
    std::fprintf(stderr, "the change handler's call back into the library did not return\n");
    std::_Exit(1);
  }
  ASSERT_TRUE(pad->WaitIdle(10s));
  host.Stop();
  std::this_thread::sleep_for(200ms);  // several update-thread turns
  EXPECT_EQ(canvas->changedAfterRemoval.load(), 0);

  // The next capture, on the same pad, records the script's frames.
  host.clearBioData();
  ASSERT_TRUE(host.Start(settings));
  const auto expected = ExpectedSerialFrames(script, type, false, NextPlayStart(script));
  pad->Play(script);
  ASSERT_TRUE(host.WaitForFrames(expected.size()));
  ASSERT_TRUE(pad->WaitIdle(10s));
  ASSERT_TRUE(host.Stop());
  EXPECT_TRUE(SameFrames(host.FramesEx(), expected));
  host.unRegisterCanvas();
}

INSTANTIATE_TEST_SUITE_P(Calls, LiveInkCallBack,
                         ::testing::Values(TCallBack::Unregister, TCallBack::Register, TCallBack::Stop,
                                           TCallBack::Finalize),
                         CallBackName);

// A start after the record was cleared (by GetBioDataString or clearBioData)
// inks the registered canvas as the first capture did.
TEST_F(LiveInk, TheCanvasIsInkedAgainAfterTheRecordWasCleared) {
  const auto expected = ExpectedSerialFrames(script, type, false);
  std::vector<int> inked;
  THostCanvas canvas;
  host.registerCanvas(&canvas.descriptor, 0, 0, kWidth, kHeight);
  for (int round = 0; round < 3; ++round) {
    {
      std::scoped_lock hold(canvas.lock);
      std::memset(canvas.pixels.get(), 0xFF, size_t(kWidth) * kHeight * 3);
    }
    ASSERT_TRUE(host.Start(settings));
    pad->Play(script);
    ASSERT_TRUE(host.WaitForFrames(expected.size()));
    ASSERT_TRUE(pad->WaitIdle(10s));
    ASSERT_TRUE(host.Stop());
    std::scoped_lock hold(canvas.lock);
    int count = 0;
    for (int y = 0; y < kHeight; ++y)
      for (int x = 0; x < kWidth; ++x) count += canvas.Inked(x, y);
    inked.push_back(count);
    if (round == 0) host.GetBioDataString();
    if (round == 1) host.clearBioData();
  }
  host.unRegisterCanvas();
  ASSERT_GT(inked[0], 0);
  EXPECT_EQ(inked[1], inked[0]) << "after GetBioDataString";
  EXPECT_EQ(inked[2], inked[0]) << "after clearBioData";
}

// Shut-down unregisters the canvas: a capture after it never calls the old
// canvas's lock, unlock or change handler.
TEST_F(LiveInk, ShutDownUnregistersTheCanvas) {
  THostCanvas canvas;
  host.registerCanvas(&canvas.descriptor, 0, 0, kWidth, kHeight);
  host.FinalizeDLL(1);
  canvas.removed = true;
  const auto expected = ExpectedSerialFrames(script, type, false);
  ASSERT_TRUE(host.Start(settings));
  pad->Play(script);
  ASSERT_TRUE(host.WaitForFrames(expected.size()));
  ASSERT_TRUE(pad->WaitIdle(10s));
  std::this_thread::sleep_for(200ms);
  ASSERT_TRUE(host.Stop());
  EXPECT_EQ(canvas.lockedAfterRemoval.load(), 0);
  EXPECT_EQ(canvas.changedAfterRemoval.load(), 0);
}

}  // namespace
}  // namespace pvpad::e2e
