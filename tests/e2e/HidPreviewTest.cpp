// Live previews of the HID pads through the installed library: the encrypted
// pads' smoothed ink on the host's canvas where the pad's raster has it, the
// data-ready rule of driver value 32 and the wait of option 0x200, the frames
// traced from the raster, and the first generation's line drawing.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "HidPadHost.h"
#include "SerialExpectedFrames.h"
#include "WaitUntil.h"
#include "script/StrokeScript.h"

namespace pvpad::e2e {
namespace {

using namespace std::chrono_literals;

constexpr int kCanvasWidth = 400, kCanvasHeight = 300;

// The host's canvas: its pixels, its lock, and what it was told.
struct TPreviewCanvas {
  std::vector<uint8_t> pixels = std::vector<uint8_t>(size_t(kCanvasWidth) * kCanvasHeight * 3, 0xFF);
  std::mutex lock;
  std::atomic<int> changed{0}, lockedAfterRemoval{0}, changedAfterRemoval{0};
  std::atomic<bool> removed{false}, changedOnHostThread{false};
  std::thread::id hostThread = std::this_thread::get_id();
  PVCanvas descriptor{};

  TPreviewCanvas() {
    descriptor.size = sizeof(PVCanvas);
    descriptor.width = kCanvasWidth;
    descriptor.height = kCanvasHeight;
    descriptor.stride = kCanvasWidth * 3;
    descriptor.bitsPerPixel = 24;
    descriptor.pixels = pixels.data();
    descriptor.user = this;
    descriptor.lock = [](void* user) {
      auto* c = static_cast<TPreviewCanvas*>(user);
      if (c->removed) ++c->lockedAfterRemoval;
      c->lock.lock();
    };
    descriptor.unlock = [](void* user) { static_cast<TPreviewCanvas*>(user)->lock.unlock(); };
    descriptor.changed = [](void* user) {
      auto* c = static_cast<TPreviewCanvas*>(user);
      if (c->removed) ++c->changedAfterRemoval;
      if (std::this_thread::get_id() == c->hostThread) c->changedOnHostThread = true;
      ++c->changed;
    };
  }
  // Darker than the white the host painted (the caller holds the lock).
  bool Inked(int x, int y) const {
    const uint8_t* p = &pixels[(size_t(y) * kCanvasWidth + size_t(x)) * 3];
    return p[0] < 200 || p[1] < 200 || p[2] < 200;
  }
  bool Untouched() {
    std::scoped_lock hold(lock);
    return std::all_of(pixels.begin(), pixels.end(), [](uint8_t b) { return b == 0xFF; });
  }
  int InkedCount() {
    std::scoped_lock hold(lock);
    int n = 0;
    for (int y = 0; y < kCanvasHeight; ++y)
      for (int x = 0; x < kCanvasWidth; ++x) n += Inked(x, y) ? 1 : 0;
    return n;
  }
};

// Where the raster lands on a canvas registered whole at (0, 0): the output
// rectangle runs to width - 1 and height - 1, the raster is scaled by the
// smaller ratio and centred (the arithmetic the library's preview uses).
struct TPlacement {
  double scale;
  int left, top, width, height;
};
TPlacement Place(int rasterWidth, int rasterHeight) {
  const int right = kCanvasWidth - 1, bottom = kCanvasHeight - 1;
  const double scale = std::min(double(right) / rasterWidth, double(bottom) / rasterHeight);
  const int w = int(std::trunc(rasterWidth * scale)), h = int(std::trunc(rasterHeight * scale));
  return {scale, (right - w) / 2, (bottom - h) / 2, w, h};
}

struct TPreviewKind {
  THidKind Kind;
  int Width, Height;  // the pad's ink raster
};
inline std::ostream& operator<<(std::ostream& os, const TPreviewKind& k) { return os << k.Kind; }

const TPreviewKind kPreviewKinds[] = {
    {kEncryptedKinds[0], 690, 184},
    {kEncryptedKinds[1], 320, 160},
};

// Strokes in raster pixels at a move every 4 ms; the pen never rests longer
// than a report, so the raster is never complete while it writes. With
// `holdMidway` the pad stops in the middle of the second stroke until the
// test releases it.
std::string StrokeScriptText(int width, int height, bool holdMidway = false) {
  std::string text = "units device\n";
  for (int s = 0; s < 2; ++s) {
    text += "pen down\n";
    for (int i = 0; i <= 60; ++i) {
      const double x = width * (0.15 + 0.7 * i / 60.0);
      const double y = height * (s == 0 ? 0.3 : 0.5 + 0.3 * i / 60.0);
      text += "move " + std::to_string(int(x * 10)) + " " + std::to_string(int(y * 10)) + " 500 4\n";
      if (holdMidway && s == 1 && i == 30) text += "hold\n";
    }
    text += "sleep 4\npen up\n";
  }
  return text;
}

class HidPreview : public ::testing::TestWithParam<TPreviewKind> {
 protected:
  std::optional<std::string> Read(int32_t type) {
    int32_t length = -1;
    const void* data = ReadHighResBitmap(type, &length);
    if (data == nullptr) return std::nullopt;
    return std::string(static_cast<const char*>(data), size_t(length));
  }
  std::vector<TDataFrame> TracedFrames() {
    std::vector<TDataFrame> frames;
    while (framesAvailable()) {
      TDataFrame f{};
      getFrame(&f);
      frames.push_back(f);
    }
    return frames;
  }
  size_t Inked(const std::vector<uint8_t>& raster) {
    return size_t(std::count(raster.begin(), raster.end(), uint8_t{1}));
  }

  const TPreviewKind k = GetParam();
  THidPadHost host{k.Kind, StrokeScriptText(k.Width, k.Height)};
  uint32_t pad = 0;  // found once the library has started
  decltype(&::ReadHighResBitmap) ReadHighResBitmap = host.Function<decltype(&::ReadHighResBitmap)>("ReadHighResBitmap");
  decltype(&::registerCanvas) registerCanvas = host.Function<decltype(&::registerCanvas)>("registerCanvas");
  decltype(&::unRegisterCanvas) unRegisterCanvas = host.Function<decltype(&::unRegisterCanvas)>("unRegisterCanvas");
  decltype(&::framesAvailable) framesAvailable = host.Function<decltype(&::framesAvailable)>("framesAvailable");
  decltype(&::getFrame) getFrame = host.Function<decltype(&::getFrame)>("getFrame");
  decltype(&::getBioDataArray) getBioDataArray = host.Function<decltype(&::getBioDataArray)>("getBioDataArray");
  decltype(&::freeBioDataArray) freeBioDataArray = host.Function<decltype(&::freeBioDataArray)>("freeBioDataArray");
  decltype(&::clearBioData) clearBioData = host.Function<decltype(&::clearBioData)>("clearBioData");
  std::vector<TDataFrame> ArrayFrames() {
    PIDType pid;
    GMTStampType stamp;
    int32_t count = 0;
    TDataFrame* block = nullptr;
    getBioDataArray(&pid, &stamp, &count, &block);
    std::vector<TDataFrame> out(block, block + (block ? count : 0));
    freeBioDataArray(&block);
    return out;
  }
};

TEST_P(HidPreview, TheCanvasIsInkedWhereThePadsRasterIsAndNowhereElse) {
  host.SetDriverOptions(0x10 | PVPAD_OPT_NO_PAD_SEARCH, 0);
  pad = host.Pad();
  // A report every 4 ms as a pad sends them: the later models learn their
  // raster only after the switch to sign mode, from the cycles that follow.
  host.SetValue(pad, PVV_VALUE_SPEED, 1);
  host.SetScript(pad, StrokeScriptText(k.Width, k.Height, true));
  TPreviewCanvas canvas;
  registerCanvas(&canvas.descriptor, 0, 0, kCanvasWidth, kCanvasHeight);
  ASSERT_TRUE(host.Start(HidSettings(k.Kind)));
  // Ink shows while the pen writes, not only at the end: the pad waits mid-stroke.
  ASSERT_TRUE(host.WaitHold(pad)) << "the pad did not reach its hold in 30 s";
  EXPECT_TRUE(test::WaitUntil([&] { return canvas.InkedCount() > 0; }))
      << "no ink in 30 s while the pad was held mid-stroke";
  host.Release(pad);
  ASSERT_TRUE(host.WaitPlayback(pad));
  const std::vector<uint8_t> raster = host.Data(pad, PVV_DATA_RASTER);
  ASSERT_EQ(raster.size(), size_t(k.Width) * size_t(k.Height));
  const TPlacement place = Place(k.Width, k.Height);
  auto rasterInkNear = [&](double rx, double ry, double r) {
    for (int y = int(std::floor(ry - r)); y <= int(std::ceil(ry + r)); ++y)
      for (int x = int(std::floor(rx - r)); x <= int(std::ceil(rx + r)); ++x)
        if (x >= 0 && y >= 0 && x < k.Width && y < k.Height && raster[size_t(y) * size_t(k.Width) + size_t(x)])
          return true;
    return false;
  };
  auto canvasInkNear = [&](double cx, double cy, int r) {
    for (int y = int(cy) - r; y <= int(cy) + r; ++y)
      for (int x = int(cx) - r; x <= int(cx) + r; ++x)
        if (x >= 0 && y >= 0 && x < kCanvasWidth && y < kCanvasHeight && canvas.Inked(x, y)) return true;
    return false;
  };
  int stray = 0, missing = 0;
  auto compare = [&] {
    std::scoped_lock hold(canvas.lock);
    stray = missing = 0;
    for (int y = 0; y < kCanvasHeight; ++y)
      for (int x = 0; x < kCanvasWidth; ++x)
        if (canvas.Inked(x, y) && !rasterInkNear((x - place.left) / place.scale, (y - place.top) / place.scale, 3.0))
          ++stray;
    for (size_t i = 0; i < raster.size(); ++i)
      if (raster[i] && !canvasInkNear(place.left + (double(i % size_t(k.Width)) + 0.5) * place.scale,
                                      place.top + (double(i / size_t(k.Width)) + 0.5) * place.scale, 3))
        ++missing;
    return stray == 0 && missing == 0;
  };
  // The complete redraw after the last fragments brings the canvas to the raster.
  test::WaitUntil(compare);
  // The canvas-update thread tells the host after the paint, on its own time.
  EXPECT_TRUE(test::WaitUntil([&] { return canvas.changed.load() > 0; })) << "the host was told of the drawing";
  ASSERT_TRUE(host.Stop());
  unRegisterCanvas();
  canvas.removed = true;
  compare();
  EXPECT_GT(Inked(raster), 100u);
  EXPECT_EQ(stray, 0) << "canvas ink away from the raster's";
  EXPECT_EQ(missing, 0) << "raster ink without canvas ink near it";
  EXPECT_FALSE(canvas.changedOnHostThread) << "the change handler runs on the update thread";
  EXPECT_EQ(canvas.lockedAfterRemoval.load(), 0);
  EXPECT_EQ(canvas.changedAfterRemoval.load(), 0);
}

TEST_P(HidPreview, WithoutLivePreviewTheCanvasStaysUntouchedAndTheRasterIsComplete) {
  host.SetDriverOptions(0x10 | PVPAD_OPT_NO_PAD_SEARCH | PVPAD_OPT_NO_LIVE_PREVIEW, 0);
  pad = host.Pad();
  // A report every 4 ms as a pad sends them: the later models learn their
  // raster only after the switch to sign mode, from the cycles that follow.
  host.SetValue(pad, PVV_VALUE_SPEED, 1);
  TPreviewCanvas canvas;
  registerCanvas(&canvas.descriptor, 0, 0, kCanvasWidth, kCanvasHeight);
  ASSERT_TRUE(host.Start(HidSettings(k.Kind)));
  ASSERT_TRUE(host.WaitPlayback(pad));
  // Two raster cycles after the last pen movement: the driver has the whole raster.
  ASSERT_TRUE(test::WaitUntil([&] { return host.GetDriverLong(PVPAD_LONG_DATA_READY) == 1; }))
      << "the data was not ready in 30 s";
  const std::optional<std::string> raw = Read(-1);
  ASSERT_TRUE(host.Stop());
  unRegisterCanvas();
  EXPECT_TRUE(canvas.Untouched());
  const std::vector<uint8_t> raster = host.Data(pad, PVV_DATA_RASTER);
  ASSERT_TRUE(raw.has_value());
  EXPECT_EQ(*raw, std::string(raster.begin(), raster.end()));
}

TEST_P(HidPreview, DataReadyWhileThePenRestsAndTheWaitGivesTheWholeRaster) {
  host.SetDriverOptions(0x10 | PVPAD_OPT_NO_PAD_SEARCH | PVPAD_OPT_WAIT_FOR_BITMAP, 0);
  pad = host.Pad();
  // A report every 4 ms as a pad sends them: the later models learn their
  // raster only after the switch to sign mode, from the cycles that follow.
  host.SetValue(pad, PVV_VALUE_SPEED, 1);
  host.SetScript(pad, StrokeScriptText(k.Width, k.Height, true));
  ASSERT_TRUE(host.Start(HidSettings(k.Kind)));
  // Mid-stroke: the raster is not complete, and a read waits until it is.
  ASSERT_TRUE(host.WaitHold(pad)) << "the pad did not reach its hold in 30 s";
  EXPECT_EQ(host.GetDriverLong(PVPAD_LONG_DATA_READY), 0);
  // The pad goes on once the read has begun, so the read starts on a raster still being written.
  std::thread releaser([&] {
    const bool reading = test::WaitUntil([&] {
      const auto lines = host.LogLines();
      return std::any_of(lines.begin(), lines.end(), [](const std::string& l) {
        return l.find("ReadHighResBitmap(-1, ") != std::string::npos;
      });
    });
    EXPECT_TRUE(reading) << "the read was not logged in 30 s";
    host.Release(pad);
  });
  const std::optional<std::string> raw = Read(-1);
  releaser.join();
  EXPECT_EQ(host.GetDriverLong(PVPAD_LONG_DATA_READY), 1) << "the read returned before the raster was complete";
  ASSERT_TRUE(host.WaitPlayback(pad));
  const std::vector<uint8_t> raster = host.Data(pad, PVV_DATA_RASTER);
  ASSERT_TRUE(raw.has_value());
  EXPECT_EQ(*raw, std::string(raster.begin(), raster.end())) << "the read gave a raster of before the pen rested";
  ASSERT_TRUE(host.Stop());
}

TEST_P(HidPreview, TracedFramesAreTheRastersInkedPixelsOnce) {
  host.SetDriverOptions(0x10 | PVPAD_OPT_NO_PAD_SEARCH, 0);
  pad = host.Pad();
  // A report every 4 ms as a pad sends them: the later models learn their
  // raster only after the switch to sign mode, from the cycles that follow.
  host.SetValue(pad, PVV_VALUE_SPEED, 1);
  ASSERT_TRUE(host.Start(HidSettings(k.Kind)));
  ASSERT_TRUE(host.WaitPlayback(pad));
  const std::vector<uint8_t> raster = host.Data(pad, PVV_DATA_RASTER);
  // The tracer looks every 50 ms; it stops with the capture.
  for (const auto until = std::chrono::steady_clock::now() + test::kHangGuard;
       std::chrono::steady_clock::now() < until; std::this_thread::sleep_for(20ms)) {
    PIDType pid;
    GMTStampType stamp;
    int32_t count = 0;
    TDataFrame* block = nullptr;
    getBioDataArray(&pid, &stamp, &count, &block);
    freeBioDataArray(&block);
    if (size_t(count) == Inked(raster)) break;
  }
  ASSERT_TRUE(host.Stop());
  const std::vector<TDataFrame> frames = TracedFrames();
  std::set<size_t> seen;
  for (const TDataFrame& f : frames) {
    ASSERT_EQ(f.x % 2, 0);
    ASSERT_EQ(f.y % 2, 0);
    EXPECT_EQ(f.z, 255);
    const size_t i = size_t(f.y / 2) * size_t(k.Width) + size_t(f.x / 2);
    ASSERT_LT(i, raster.size());
    EXPECT_EQ(raster[i], 1) << f.x << "," << f.y;
    EXPECT_TRUE(seen.insert(i).second) << "twice: " << f.x << "," << f.y;
  }
  EXPECT_EQ(seen.size(), Inked(raster));

  // A start that fails leaves no traced frames behind, nor the record's.
  ASSERT_FALSE(host.Start(HidSettings(k.Kind, "999999999")));
  EXPECT_EQ(TracedFrames().size(), 0u);
  EXPECT_EQ(host.FramesEx().size(), 0u);
  PIDType pid;
  GMTStampType stamp;
  int32_t count = 0;
  TDataFrame* block = nullptr;
  getBioDataArray(&pid, &stamp, &count, &block);
  freeBioDataArray(&block);
  EXPECT_EQ(size_t(count), host.FramesEx().size()) << "the record's frames, not the old traced ones";
}

// The frame-by-frame read-out of an encrypted pad's capture is its traced
// frames from the start, also while the tracer has none (option 0x200: it
// waits for the whole raster, which comes once the pen rests), read on past
// the stop; never the pen frames of the record.
TEST_P(HidPreview, TheFrameReadOutIsTheTracedFramesOnly) {
  host.SetDriverOptions(0x10 | PVPAD_OPT_NO_PAD_SEARCH | PVPAD_OPT_WAIT_FOR_BITMAP, 0);
  pad = host.Pad();
  const std::string script = "sleep 500\n" + StrokeScriptText(k.Width, k.Height);
  for (const int idleCycles : {2, 0}) {
    SCOPED_TRACE("idle cycles " + std::to_string(idleCycles));
    host.SetData(pad, PVV_DATA_SCRIPT, std::vector<uint8_t>(script.begin(), script.end()));
    host.SetValue(pad, PVV_VALUE_SPEED, 1);
    host.SetValue(pad, PVV_VALUE_IDLE_CYCLES, idleCycles);
    ASSERT_TRUE(host.Start(HidSettings(k.Kind)));
    std::vector<TDataFrame> read;
    auto readAll = [&] {
      while (framesAvailable()) {
        TDataFrame f{};
        getFrame(&f);
        read.push_back(f);
      }
    };
    while (!host.WaitPlayback(pad, 0)) {
      readAll();
      std::this_thread::sleep_for(2ms);
    }
    const std::vector<uint8_t> raster = host.Data(pad, PVV_DATA_RASTER);
    if (idleCycles > 0) {
      // The tracer looks every 50 ms once the raster is whole.
      for (const auto until = std::chrono::steady_clock::now() + test::kHangGuard;
           read.size() < Inked(raster) && std::chrono::steady_clock::now() < until;
           std::this_thread::sleep_for(10ms))
        readAll();
    }
    ASSERT_TRUE(host.Stop());
    readAll();
    EXPECT_FALSE(host.FramesEx().empty()) << "the record keeps the pen frames";
    if (idleCycles == 0) {
      EXPECT_TRUE(read.empty());
      EXPECT_TRUE(ArrayFrames().empty());
      continue;
    }
    std::set<size_t> seen;
    for (size_t n = 0; n < read.size(); ++n) {
      const TDataFrame& f = read[n];
      EXPECT_EQ(f.FrameNumber, n);
      ASSERT_EQ(f.x % 2, 0);
      ASSERT_EQ(f.y % 2, 0);
      EXPECT_EQ(f.z, 255);
      const size_t i = size_t(f.y / 2) * size_t(k.Width) + size_t(f.x / 2);
      ASSERT_LT(i, raster.size());
      EXPECT_EQ(raster[i], 1) << f.x << "," << f.y;
      EXPECT_TRUE(seen.insert(i).second) << "twice: " << f.x << "," << f.y;
    }
    EXPECT_EQ(seen.size(), Inked(raster));
    const std::vector<TDataFrame> block = ArrayFrames();
    ASSERT_EQ(block.size(), read.size());
    EXPECT_EQ(std::memcmp(block.data(), read.data(), read.size() * sizeof(TDataFrame)), 0);
    EXPECT_EQ(host.GetDriverLong(PVPAD_LONG_UNREAD_FRAMES), 0);
    // A clear empties the traced frames too.
    clearBioData();
    EXPECT_TRUE(ArrayFrames().empty());
    EXPECT_FALSE(framesAvailable());
    EXPECT_EQ(host.GetDriverLong(PVPAD_LONG_UNREAD_FRAMES), 0);
  }
}

INSTANTIATE_TEST_SUITE_P(Kinds, HidPreview, ::testing::ValuesIn(kPreviewKinds));

// An encrypted capture leaves traced frames unread; the serial capture that
// follows in the same host hands out by getFrame its own frames, as the
// virtual serial pad sends them, and none of the traced ones.
TEST(HidPreviewThenSerial, GetFrameReadsTheSerialCapturesOwnFrames) {
  const TPreviewKind k = kPreviewKinds[0];
  THidPadHost host{k.Kind, StrokeScriptText(k.Width, k.Height)};
  auto framesAvailable = host.Function<decltype(&::framesAvailable)>("framesAvailable");
  auto getFrame = host.Function<decltype(&::getFrame)>("getFrame");
  host.SetDriverOptions(0x10 | PVPAD_OPT_NO_PAD_SEARCH, 0);
  const uint32_t pad = host.Pad();
  host.SetValue(pad, PVV_VALUE_SPEED, 1);
  ASSERT_TRUE(host.Start(HidSettings(k.Kind)));
  ASSERT_TRUE(host.WaitPlayback(pad));
  // The tracer looks every 50 ms.
  for (const auto until = std::chrono::steady_clock::now() + test::kHangGuard;
       !framesAvailable() && std::chrono::steady_clock::now() < until;)
    std::this_thread::sleep_for(20ms);
  ASSERT_TRUE(framesAvailable()) << "no traced frames to leave behind";
  ASSERT_TRUE(host.Stop());
  ASSERT_TRUE(framesAvailable());

  constexpr int kPreviewSerialCom = 231;
  const virt::SerialPadType& type = *virt::FindSerialPadType("zpad-usb");
  auto serial = StartSerialPad(type, kPreviewSerialCom);
  const virt::StrokeScript& script = virt::SampleSignature();
  const auto expected = ExpectedSerialFrames(script, type, false);
  ASSERT_TRUE(host.Start(SerialSettings(serial->Options().Identity, kPreviewSerialCom, type.ExpectedName)));
  EXPECT_FALSE(framesAvailable()) << "the traced frames outlived the start";
  serial->Play(script);
  for (const auto until = std::chrono::steady_clock::now() + 20s;
       host.FramesEx().size() < expected.size() && std::chrono::steady_clock::now() < until;)
    std::this_thread::sleep_for(10ms);
  ASSERT_TRUE(serial->WaitIdle(10s));
  std::vector<TDataFrameEx> read;
  while (framesAvailable()) {
    TDataFrame f{};
    getFrame(&f);
    read.push_back({uint32_t(uint16_t(f.x)), uint32_t(uint16_t(f.y)), f.z, f.FrameNumber, f.LineNumber, f.timeCode});
  }
  EXPECT_TRUE(SameFrames(read, expected));
  EXPECT_TRUE(host.Stop());
}

// Shut-down while the preview relaxes the whole signature after the pen
// stopped: the preview ends before the canvas lock and the record go, and
// the canvas is never touched again (the sanitizer builds run this too).
TEST(HidPreviewShutdown, FinalizeDuringACompleteRedrawIsClean) {
  THidPadHost host{kEncryptedKinds[0], std::string(virt::SampleSignatureText())};
  host.SetDriverOptions(0x10 | PVPAD_OPT_NO_PAD_SEARCH, 0);
  const uint32_t pad = host.Pad();
  host.SetValue(pad, PVV_VALUE_SPEED, 0);
  auto registerCanvas = host.Function<decltype(&::registerCanvas)>("registerCanvas");
  auto finalize = host.Function<decltype(&::FinalizeDLL)>("FinalizeDLL");
  TPreviewCanvas canvas;
  registerCanvas(&canvas.descriptor, 0, 0, kCanvasWidth, kCanvasHeight);
  ASSERT_TRUE(host.Start(HidSettings(kEncryptedKinds[0])));
  ASSERT_TRUE(host.WaitPlayback(pad));
  std::this_thread::sleep_for(25ms);  // 20 idle rounds: the complete redraw runs
  finalize(0);
  canvas.removed = true;
  std::this_thread::sleep_for(100ms);
  EXPECT_EQ(canvas.lockedAfterRemoval.load(), 0);
  EXPECT_EQ(canvas.changedAfterRemoval.load(), 0);
}

TEST(HidPreviewRoamix, OldFirmwareGetsTheOddWidthFix) {
  THidPadHost host{kEncryptedKinds[1], StrokeScriptText(320, 160)};
  host.SetDriverOptions(0x10 | PVPAD_OPT_NO_PAD_SEARCH, 0);
  ASSERT_TRUE(host.Start(HidSettings(kEncryptedKinds[1])));
  ASSERT_TRUE(host.Stop());
  const auto lines = host.LogLines();
  EXPECT_NE(std::find_if(lines.begin(), lines.end(),
                         [](const std::string& l) {
                           return l.find("TSignaturePreviewVGRoamix.ApplyOddFix(1310) called.") != std::string::npos;
                         }),
            lines.end());
}

TEST(HidPreviewNeverReady, WithoutIdleCyclesTheWaitGivesUpAfterFiveSeconds) {
  THidPadHost host{kEncryptedKinds[0], StrokeScriptText(690, 184)};
  host.SetDriverOptions(0x10 | PVPAD_OPT_NO_PAD_SEARCH | PVPAD_OPT_WAIT_FOR_BITMAP, 0);
  const uint32_t pad = host.Pad();
  host.SetValue(pad, PVV_VALUE_SPEED, 1);
  host.SetValue(pad, PVV_VALUE_IDLE_CYCLES, 0);
  ASSERT_TRUE(host.Start(HidSettings(kEncryptedKinds[0])));
  ASSERT_TRUE(host.WaitPlayback(pad));
  std::this_thread::sleep_for(100ms);  // the last reports reach the driver
  EXPECT_EQ(host.GetDriverLong(PVPAD_LONG_DATA_READY), 0);
  auto read = host.Function<decltype(&::ReadHighResBitmap)>("ReadHighResBitmap");
  const auto start = std::chrono::steady_clock::now();
  int32_t length = -1;
  EXPECT_EQ(read(0, &length), nullptr);
  EXPECT_EQ(length, 0);
  EXPECT_GE(std::chrono::steady_clock::now() - start, 4500ms);
  EXPECT_EQ(host.GetDriverLong(PVPAD_LONG_DATA_READY), 0);
  ASSERT_TRUE(host.Stop());
}

}  // namespace
}  // namespace pvpad::e2e

namespace pvpad::e2e {
namespace {

// The first generation draws the record's transformed frames as lines into
// its own raster and paints that on the canvas: ink at the two strokes
// (device x 300-460 and 1400-1420 of 3098), nothing between them.
TEST(HidPreviewFirstGeneration, TheLineDrawingInksTheCanvasAtTheStrokes) {
  const std::vector<TPenEvent> strokes = {
      {TPenEvent::Down, 0},           {TPenEvent::Move, 0, 300, 200, 80},   {TPenEvent::Move, 20, 350, 260, 120},
      {TPenEvent::Move, 40, 420, 300, 200}, {TPenEvent::Move, 60, 460, 310, 255}, {TPenEvent::Up, 80},
      {TPenEvent::Down, 100},         {TPenEvent::Move, 100, 1400, 600, 90}, {TPenEvent::Move, 130, 1420, 640, 150},
      {TPenEvent::Up, 150},
  };
  THidPadHost host("[hid plain]\nkind = vireoGlyph V1\nserial = V1PREVIEW\nrelease = 0x0200\nscript = strokes.txt\n",
                   ScriptText(strokes));
  host.SetDriverOptions(PVPAD_OPT_IMAGE_INK_ONLY | PVPAD_OPT_NO_PAD_SEARCH | PVPAD_OPT_TRANSPARENT_FILTER, 0);
  auto registerCanvas = host.Function<decltype(&::registerCanvas)>("registerCanvas");
  auto unRegisterCanvas = host.Function<decltype(&::unRegisterCanvas)>("unRegisterCanvas");
  TPreviewCanvas canvas;
  registerCanvas(&canvas.descriptor, 0, 0, kCanvasWidth, kCanvasHeight);
  ASSERT_TRUE(host.Start("000000000000000001HID: vireoGlyph V1 (2A9E/0101/0000/V1PREVIEW)"));
  const uint32_t pad = host.Pad("V1PREVIEW");
  ASSERT_TRUE(host.WaitPlayback(pad));
  int first = 0, second = 0, between = 0;
  auto count = [&] {
    std::scoped_lock hold(canvas.lock);
    first = second = between = 0;
    for (int y = 0; y < kCanvasHeight; ++y)
      for (int x = 0; x < kCanvasWidth; ++x) {
        if (!canvas.Inked(x, y)) continue;
        const double deviceX = x * 3098.0 / kCanvasWidth;
        if (deviceX > 200 && deviceX < 560) ++first;
        else if (deviceX > 1300 && deviceX < 1520) ++second;
        else ++between;
      }
    return first > 0 && second > 0;
  };
  // The redraw after the last frame brings both strokes.
  ASSERT_TRUE(test::WaitUntil(count)) << "no ink at both strokes in 30 s";
  EXPECT_EQ(between, 0);
  // The canvas-update thread tells the host after the paint, on its own time.
  EXPECT_TRUE(test::WaitUntil([&] { return canvas.changed.load() > 0; })) << "the host was told of the drawing";
  ASSERT_TRUE(host.Stop());
  unRegisterCanvas();
  canvas.removed = true;
  std::this_thread::sleep_for(50ms);
  EXPECT_EQ(canvas.lockedAfterRemoval.load(), 0);

  // A redraw the stop overtook may have drawn one stroke only; none draws between them.
  count();
  EXPECT_EQ(between, 0);
  EXPECT_FALSE(canvas.changedOnHostThread);
}

}  // namespace
}  // namespace pvpad::e2e
