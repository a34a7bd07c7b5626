// The live preview: its loop, the target rectangle, the pad forms' decoding,
// the data-ready counter, the line drawing and the paint onto a host canvas.
#include <gtest/gtest.h>

#include <PVPad.h>

#include <chrono>
#include <cmath>
#include <functional>
#include <thread>
#include <vector>

#include "LogRecorder.h"
#include "base/ThreadSafe.h"
#include "capture/SignaturePreview.h"
#include "record/BioData.h"
#include "record/SmoothData.h"
#include "state/DriverGlobals.h"

namespace pvpad {
namespace {

bool WaitUntil(const std::function<bool()>& done, int ms = 30000) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

// The driver state a preview reads: the record with an output rectangle, the
// locks, the data-ready flag and, when asked, a host canvas of 24 bits.
struct PreviewWorld {
  DriverGlobals g;
  std::vector<uint8_t> pixels;
  int canvasChanges = 0;  // counted under CanvasLock
  PreviewWorld() {
    g.BioDataLock = std::make_unique<std::mutex>();
    g.CanvasLock = std::make_unique<std::mutex>();
    g.globBioData = std::make_unique<TBioData>();
    g.globDataReady = std::make_unique<TThreadSafeBoolean>();
    g.CanvasChanged = [this] { ++canvasChanges; };
  }
  void SetOutputRect(const TRect& r) {
    std::scoped_lock hold(*g.BioDataLock);
    g.globBioData->OutputRect = r;
  }
  void RegisterCanvas(int width, int height) {
    pixels.assign(size_t(width) * 3 * size_t(height), 0xFF);
    auto c = std::make_shared<PVCanvas>();
    c->size = sizeof(PVCanvas);
    c->width = width;
    c->height = height;
    c->stride = width * 3;
    c->bitsPerPixel = 24;
    c->pixels = pixels.data();
    std::scoped_lock hold(*g.CanvasLock);
    g.globCanvas = c;
    g.globBioData->OutputRect = {0, 0, width - 1, height - 1};
  }
  int DarkPixels() {
    std::scoped_lock hold(*g.CanvasLock);
    int n = 0;
    for (size_t i = 0; i + 2 < pixels.size(); i += 3)
      if (pixels[i] < 128 && pixels[i + 1] < 128 && pixels[i + 2] < 128) ++n;
    return n;
  }
  bool Untouched() {
    std::scoped_lock hold(*g.CanvasLock);
    for (uint8_t b : pixels)
      if (b != 0xFF) return false;
    return true;
  }
};

// A report 03 whose fragment sets one band byte at `address` (0 starts a cycle).
THIDReport03 Fragment(uint16_t address, uint8_t column, uint8_t length = 1) {
  THIDReport03 r;
  r.ID = 3;
  r.AddrOfBitmap = address;
  r.BitmapDataLen = length;
  r.BitmapData[0] = column;
  return r;
}

// Counts the redraws the loop asks for; never runs a thread.
class CountingPreview final : public TSignaturePreviewVG {
 public:
  explicit CountingPreview(DriverGlobals& g) : TSignaturePreviewVG(g, 16, 8) {}
  TPreviewClass PreviewClass() const override { return pcVGEncrypted; }
  int incremental = 0, complete = 0;

 protected:
  void UpdateMainCanvas(bool completely) override { ++(completely ? complete : incremental); }
};

TEST(PreviewLoop, BurstGivesIncrementalRedrawsThenOneCompleteAfterTwentyIdleRounds) {
  PreviewWorld w;
  CountingPreview p(w.g);
  // A burst: the flag is found set three times, with idle rounds between.
  for (int i = 0; i < 3; ++i) {
    p.SetNeedToRedraw();
    EXPECT_TRUE(p.Round());
    EXPECT_TRUE(p.Round());  // idle, still dirty
  }
  EXPECT_EQ(p.incremental, 3);
  EXPECT_EQ(p.complete, 0);
  // 18 more idle rounds reach 20 since the last redraw.
  for (int i = 0; i < 18; ++i) p.Round();
  EXPECT_EQ(p.complete, 0) << "19 idle rounds are not enough";
  EXPECT_FALSE(p.Round());
  EXPECT_EQ(p.complete, 1);
  for (int i = 0; i < 100; ++i) EXPECT_FALSE(p.Round());
  EXPECT_EQ(p.complete, 1) << "a clean preview redraws nothing";
  EXPECT_EQ(p.incremental, 3);
}

TEST(PreviewLoop, PenMovementWithoutNewInkPostponesTheCompleteRedraw) {
  PreviewWorld w;
  CountingPreview p(w.g);
  p.SetNeedToRedraw();
  p.Round();
  // The pen writes on while its ink waits for the raster cycle to pass it.
  for (int i = 0; i < 100; ++i) {
    if (i % 10 == 0) p.MarkActive();
    p.Round();
  }
  EXPECT_EQ(p.complete, 0);
  for (int i = 0; i < 20; ++i) p.Round();
  EXPECT_EQ(p.complete, 1);
}

TEST(PreviewTarget, CalcOutputRectCentresTheRasterKeepingItsAspect) {
  struct Case {
    TRect output;
    int width, height;
    TRect expected;
  };
  const Case cases[] = {
      // scale min(345/690, 184/184) = 0.5: 345 x 92, centred vertically.
      {{10, 20, 355, 204}, 690, 184, {10, 66, 355, 158}},
      // scale min(1000/690, 92/184) = 0.5: centred horizontally, (1000 - 345) div 2.
      {{0, 0, 1000, 92}, 690, 184, {327, 0, 672, 92}},
      // twice the raster.
      {{0, 0, 640, 480}, 320, 240, {0, 0, 640, 480}},
      // no output rectangle, no raster.
      {{0, 0, 0, 0}, 690, 184, {0, 0, 0, 0}},
      {{0, 0, 100, 100}, 0, 184, {0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    const TRect r = CalcOutputRect(c.output, c.width, c.height);
    EXPECT_EQ(r, c.expected) << c.output.Right << "x" << c.output.Bottom;
  }
}

TEST(PreviewSmoothData, SameSizeReusesAndClearsOtherSizeReplacesAndEachStartSetsItsPassCount) {
  PreviewWorld w;
  auto first = TSignaturePreviewVGEncrypted::Make(w.g, 690, 184);
  const std::shared_ptr<TSmoothData> data = w.g.SignatureSmoothData();
  ASSERT_TRUE(data);
  first->AddFrame(Fragment(0, 0x01));
  EXPECT_TRUE(data->PixelAt(0, 0));
  first->Stop();
  first.reset();

  auto v1 = TSignaturePreviewVGV1::Make(w.g);
  EXPECT_EQ(w.g.SignatureSmoothData(), data) << "the same size keeps the data";
  EXPECT_FALSE(data->PixelAt(0, 0)) << "and clears it";
  EXPECT_EQ(data->SmoothIterations(), TSignaturePreviewVGV1::kPasses);
  v1->Stop();
  v1.reset();

  auto v2 = TSignaturePreviewVGV2::Make(w.g);
  EXPECT_EQ(w.g.SignatureSmoothData(), data);
  EXPECT_EQ(data->SmoothIterations(), TSignaturePreviewVG::kDefaultPasses)
      << "a V2 after a V1 on the same data relaxes 1000 passes";
  v2->Reinitialize();
  EXPECT_EQ(data->SmoothIterations(), TSignaturePreviewVG::kDefaultPasses);
  v2->Stop();

  auto other = TSignaturePreviewVGTinzel::Make(w.g, 320, 240);
  EXPECT_NE(w.g.SignatureSmoothData(), data) << "another size replaces the data";
  EXPECT_EQ(w.g.SignatureSmoothData()->Width(), 320);
  EXPECT_EQ(other->PreviewClass(), pcVGTinzel);
}

TEST(PreviewDataReady, TwoCycleStartsAfterPenDataSetTheFlagAndPenDataClearsIt) {
  PreviewWorld w;
  auto p = TSignaturePreviewVGEncrypted::Make(w.g, 64, 16);
  w.g.globDataReady->Set(true);  // as the capture start leaves it
  EXPECT_EQ(p->PreviewUpdateCyclesCounter(), 2);
  p->PenDataArrived();
  EXPECT_FALSE(w.g.globDataReady->Value()) << "the pen moves: the raster is not complete";
  EXPECT_EQ(p->PreviewUpdateCyclesCounter(), 0);
  p->AddFrame(Fragment(5, 0x01));  // no cycle start
  p->AddFrame(Fragment(0, 0x01));
  EXPECT_FALSE(w.g.globDataReady->Value()) << "one cycle start is not enough";
  p->AddFrame(Fragment(0, 0x01));
  EXPECT_TRUE(w.g.globDataReady->Value()) << "1 -> 2 sets it";
  p->AddFrame(Fragment(0, 0x01));
  EXPECT_TRUE(w.g.globDataReady->Value());
  p->PenDataArrived();
  EXPECT_FALSE(w.g.globDataReady->Value());
  // Below two the flag is left as it is.
  p->AddFrame(Fragment(0, 0x01));
  w.g.globDataReady->Set(true);
  p->PenDataArrived();
  EXPECT_TRUE(w.g.globDataReady->Value());
  p->Reinitialize();
  EXPECT_EQ(p->PreviewUpdateCyclesCounter(), 2);
}

TEST(PreviewRoamix, OddFixBelowRevision1311AndLogged) {
  struct Case {
    uint32_t revision;
    bool fixed;
  };
  for (const Case& c : {Case{1310, true}, Case{1311, false}, Case{0, true}}) {
    test::ScopedLogRecorder log;
    PreviewWorld w;
    auto p = TSignaturePreviewVGRoamix::Make(w.g, 319, 240);
    THidInputVGEncryptedFirmwareVersion fw{};
    fw.Revision = c.revision;
    p->ApplyOddFix(&fw);
    EXPECT_EQ(log.Count("TSignaturePreviewVGRoamix.ApplyOddFix(" + std::to_string(c.revision) + ") called."), 1);
    // Stream position 319 of a 319-wide raster: the fix drops it as the
    // pad's column 319; without it, it is column 0 of band 1.
    p->AddFrame(Fragment(319, 0x01));
    EXPECT_EQ(p->SmoothData()->PixelAt(0, 8), !c.fixed) << c.revision;
  }
  test::ScopedLogRecorder log;
  PreviewWorld w;
  auto p = TSignaturePreviewVGRoamix::Make(w.g, 319, 240);
  p->ApplyOddFix(nullptr);
  EXPECT_EQ(log.Count("TSignaturePreviewVGRoamix.ApplyOddFix called."), 1);
  p->AddFrame(Fragment(319, 0x01));
  EXPECT_FALSE(p->SmoothData()->PixelAt(0, 8));
}

TEST(PreviewV1, DrawLineAddsTheInterpolatedPoints) {
  PreviewWorld w;
  // Factor max(184 / 184, 690 / 69) = 10, offsets 0.
  w.SetOutputRect({0, 0, 69, 184});
  auto p = TSignaturePreviewVGV1::Make(w.g);
  p->MoveTo(0, 0);
  p->DrawLine(3, 4, 100);
  const std::shared_ptr<TSmoothData> data = p->SmoothData();
  std::scoped_lock points(data->PointsLock());
  ASSERT_EQ(data->ListLength(), 7u) << "the start point and n + 1 = 6 points";
  for (size_t i = 1; i <= 6; ++i) {
    EXPECT_NEAR(data->ListPoint(i).xi, 10.0 * 3.0 * double(i) / 6.0, 1e-4) << i;
    EXPECT_NEAR(data->ListPoint(i).yi, 10.0 * 4.0 * double(i) / 6.0, 1e-4) << i;
  }
}

TEST(PreviewV1, PointsBeforeAnOutputRectangleAreIgnored) {
  PreviewWorld w;
  auto p = TSignaturePreviewVGV1::Make(w.g);
  p->MoveTo(1, 1);
  p->DrawLine(5, 1, 0);
  EXPECT_EQ(p->SmoothData()->ListLength(), 0u);
  EXPECT_FALSE(p->NeedToRedraw());
  // A pen far off the raster costs no endless stepping. The preview's thread
  // would take the redraw flag: it ends first, so the flag stays to be read.
  p->Stop();
  w.SetOutputRect({0, 0, 690, 184});
  p->MoveTo(0, 0);
  p->DrawLine(1e12, 1e12, 0);
  p->DrawLine(std::nan(""), 0, 0);
  EXPECT_TRUE(p->NeedToRedraw());
}

TEST(PreviewCanvas, InksTheHostCanvasAndWithoutLivePreviewOnlyDecodes) {
  for (const bool noLivePreview : {false, true}) {
    SCOPED_TRACE(noLivePreview ? "0x100" : "live");
    PreviewWorld w;
    w.g.DriverOptions = noLivePreview ? PVPAD_OPT_NO_LIVE_PREVIEW : 0u;
    w.RegisterCanvas(200, 100);
    auto p = TSignaturePreviewVGEncrypted::Make(w.g, 100, 50);
    // A short vertical line of 8 pixels in columns 10 to 19 of band 2.
    THIDReport03 r = Fragment(2 * 100 + 10, 0xFF, 10);
    for (int i = 0; i < 10; ++i) r.BitmapData[i] = 0xFF;
    p->AddFrame(r);
    EXPECT_TRUE(p->SmoothData()->PixelAt(10, 16)) << "decoded either way";
    if (noLivePreview) {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      EXPECT_TRUE(w.Untouched());
      continue;
    }
    ASSERT_TRUE(WaitUntil([&] { return w.DarkPixels() > 0; }));
    // The raster maps 2:1 onto the canvas from (0, 0): ink near (20..39, 32..47) only.
    std::scoped_lock hold(*w.g.CanvasLock);
    for (int y = 0; y < 100; ++y)
      for (int x = 0; x < 200; ++x) {
        const uint8_t* px = &w.pixels[size_t(y) * 600 + size_t(x) * 3];
        if (px[0] < 250 && (x < 14 || x > 46 || y < 26 || y > 54)) ADD_FAILURE() << "ink at " << x << "," << y;
      }
    EXPECT_GT(w.canvasChanges, 0) << "the update thread is woken";
  }
}

TEST(PreviewCanvas, AChangedOutputRectangleGetsItsOwnTarget) {
  PreviewWorld w;
  w.RegisterCanvas(200, 100);
  auto p = TSignaturePreviewVGEncrypted::Make(w.g, 100, 50);
  p->AddFrame(Fragment(0, 0x01));
  ASSERT_TRUE(WaitUntil([&] { return p->TargetRect().Right > 0; }));
  EXPECT_EQ(p->TargetRect(), CalcOutputRect({0, 0, 199, 99}, 100, 50));
  w.SetOutputRect({50, 0, 150, 50});
  p->AddFrame(Fragment(1, 0x01));
  EXPECT_TRUE(WaitUntil([&] { return p->TargetRect() == CalcOutputRect({50, 0, 150, 50}, 100, 50); }));
}

// Paints on the caller's thread; never runs a thread.
class DirectPreview final : public TSignaturePreviewVG {
 public:
  explicit DirectPreview(DriverGlobals& g) : TSignaturePreviewVG(g, 100, 50) {}
  TPreviewClass PreviewClass() const override { return pcVGEncrypted; }
  void Paint(bool completely) { Redraw(completely); }

 protected:
  void UpdateMainCanvas(bool) override {}
};

// A complete repaint that a stop cuts short shows part of the signature:
// the host's canvas keeps the whole picture it had.
TEST(PreviewCanvas, ARepaintAStopCutShortLeavesTheCanvasAsItWas) {
  PreviewWorld w;
  w.RegisterCanvas(200, 100);
  DirectPreview p(w.g);
  for (int x = 5; x < 95; ++x) p.SmoothData()->AddPixel(float(x), 25.0f);
  p.Paint(false);
  const int inked = w.DarkPixels();
  const int changes = w.canvasChanges;
  ASSERT_GT(inked, 0);
  p.StopFlag().SetValue(true);
  p.Paint(true);
  EXPECT_EQ(w.DarkPixels(), inked);
  EXPECT_EQ(w.canvasChanges, changes);
}

TEST(PreviewCanvas, StopEndsTheThreadAndUnregisteredCanvasIsLeftAlone) {
  PreviewWorld w;
  w.RegisterCanvas(100, 100);
  auto p = TSignaturePreviewVGEncrypted::Make(w.g, 100, 100);
  {
    std::scoped_lock hold(*w.g.CanvasLock);
    w.g.globCanvas.reset();
  }
  for (int i = 0; i < 50; ++i) p->AddFrame(Fragment(uint16_t(i * 3), 0xFF));
  std::this_thread::sleep_for(std::chrono::milliseconds(60));
  EXPECT_TRUE(w.Untouched());
  p->Stop();
  EXPECT_TRUE(p->StopFlag().Value());
  p->Stop();  // twice is harmless
}

}  // namespace
}  // namespace pvpad
