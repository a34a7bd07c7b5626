/*
 * Paints the live signature preview of the VG pads onto the host's canvas from a background
 * thread. Producers feed the shared smooth data: encrypted pads by HID report, first-generation
 * pads by transformed pen points. They then flag a redraw, and Execute's loop calls Round, which
 * paints new data at once and runs a complete pass after enough idle rounds. Redraw works under
 * FPaintCS: it sizes the target from the record's OutputRect, draws the smooth data into a bitmap,
 * and copies the changed box to the canvas under CanvasLock and the host's own lock.
 */
#include "capture/SignaturePreview.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <exception>
#include <string>

#include "base/FileLog.h"
#include "base/Log.h"
#include "platform/Thread.h"
#include "platform/ThreadTop.h"
#include "platform/Time.h"
#include "record/BioData.h"
#include "record/SignaturePalette.h"
#include "record/SmoothBitmap.h"
#include "record/SmoothData.h"
#include "state/DriverGlobals.h"

namespace pvpad {
namespace {


// The host's own lock around every touch of its pixels.
class HostCanvasLock {
 public:
  explicit HostCanvasLock(const PVCanvas& c) : C(c) {
    // Either callback may be null; the unlock runs on every way out of the scope.
    if (C.lock) C.lock(C.user);
  }
  ~HostCanvasLock() {
    if (C.unlock) C.unlock(C.user);
  }
  HostCanvasLock(const HostCanvasLock&) = delete;
  HostCanvasLock& operator=(const HostCanvasLock&) = delete;

 private:
  const PVCanvas& C;
};

// Bytes a pixel of a canvas we can draw on (24 or 32 bits, rows that hold
// them); 0 for any other.
int CanvasPixelBytes(const PVCanvas& c) {
  // Example: 32 bits give 4, 16 bits give 2 and fail, and 25 bits give 3 but fail the whole-byte
  // test. The stride test runs in 64 bits so that width × bytes cannot overflow.
  if (!c.pixels || c.width <= 0 || c.height <= 0) return 0;
  const int bytes = c.bitsPerPixel / 8;
  if ((bytes != 3 && bytes != 4) || c.bitsPerPixel % 8 != 0) return 0;
  if (int64_t{c.stride} < int64_t{c.width} * bytes) return 0;
  return bytes;
}

// What the canvas shows in `rect` (white outside it), or an empty bitmap.
TBitmap ReadCanvas(const PVCanvas& c, const TRect& rect) {
  const int w = rect.Right - rect.Left, h = rect.Bottom - rect.Top;
  const int bytes = CanvasPixelBytes(c);
  if (w <= 0 || h <= 0 || bytes == 0) return TBitmap();
  TBitmap picture(w, h, 24);
  for (int y = 0; y < h; ++y) {
    uint8_t* out = picture.Row(y);
    // Parts of the rectangle outside the canvas stay white; only the first three bytes of each
    // canvas pixel are copied.
    std::memset(out, 0xFF, size_t(w) * 3);
    const int64_t cy = int64_t{rect.Top} + y;
    if (cy < 0 || cy >= c.height) continue;
    const auto* row = static_cast<const uint8_t*>(c.pixels) + cy * c.stride;
    for (int x = 0; x < w; ++x) {
      const int64_t cx = int64_t{rect.Left} + x;
      if (cx < 0 || cx >= c.width) continue;
      std::memcpy(out + size_t(x) * 3, row + cx * bytes, 3);
    }
  }
  return picture;
}

}  // namespace

TRect CalcOutputRect(const TRect& output, int width, int height) {
  if (width <= 0 || height <= 0) return {};
  // Fits width × height into output, keeping its aspect, and centres it. Example: output 0,0 to
  // 400,200 and 200×50: the scale is min(2, 4) = 2, the size 400×100 and the top (200 − 100) / 2 =
  // 50, giving 0,50 to 400,150. A zero, negative or NaN scale gives an empty rectangle.
  const double scale = std::min(double(int64_t{output.Right} - output.Left) / width,
                                double(int64_t{output.Bottom} - output.Top) / height);
  if (!(scale > 0)) return {};
  const auto w = int32_t(std::trunc(width * scale)), h = int32_t(std::trunc(height * scale));
  TRect r;
  r.Left = int32_t(output.Left + (int64_t{output.Right} - (int64_t{output.Left} + w)) / 2);
  r.Top = int32_t(output.Top + (int64_t{output.Bottom} - (int64_t{output.Top} + h)) / 2);
  r.Right = r.Left + w;
  r.Bottom = r.Top + h;
  return r;
}

// --- Base ---------------------------------------------------------------------

TSignaturePreviewVG::TSignaturePreviewVG(DriverGlobals& g, int width, int height)
    : G(g), FWidth(width), FHeight(height), FSmoothData(PrepareSignatureSmoothData(g, width, height)) {
  // Every start sets its own pass count: the data may be shared with a
  // preview that relaxed less.
  std::scoped_lock points(FSmoothData->PointsLock());
  FSmoothData->SetSmoothIterations(kDefaultPasses);
}

TSignaturePreviewVG::~TSignaturePreviewVG() { Stop(); }

void TSignaturePreviewVG::StartThread() {
  // Starts the thread once; a second call finds it joinable and does nothing.
  if (FThread.joinable()) return;
  FThread = std::thread([this] { platform::RunThreadTop("TSignaturePreviewVG.Execute", [this] { Execute(); }); });
}

void TSignaturePreviewVG::Terminate() {
  // FStop ends a bitmap paint, FInterrupt ends a smoothing pass and FTerminated ends the loop; all
  // three are set before FWake, so the woken thread sees them.
  FStop.SetValue(true);
  FInterrupt.SetValue(true);
  FTerminated = true;
  FWake.Set();
}

void TSignaturePreviewVG::Stop() {
  Terminate();
  // On the preview thread itself the join is skipped, since a thread cannot join itself.
  if (FThread.joinable() && FThread.get_id() != std::this_thread::get_id()) FThread.join();
}

void TSignaturePreviewVG::Reinitialize() {
  // FPaintCS keeps Redraw from running during the swap; FDataCS guards only the pointer, so the
  // new data is fully set up before it is published.
  std::scoped_lock paint(FPaintCS);
  // The same size keeps and clears the shared data; another preview may have
  // replaced it since, so it is prepared again.
  std::shared_ptr<TSmoothData> data = PrepareSignatureSmoothData(G, FWidth, FHeight);
  {
    std::scoped_lock points(data->PointsLock());
    data->SetSmoothIterations(PassCount());
  }
  {
    std::scoped_lock hold(FDataCS);
    FSmoothData = std::move(data);
  }
  if (FBitmap) FBitmap->Reinitialize();
}

bool TSignaturePreviewVG::Round(int idleRounds) {
  // Handles three cases: new data is painted at once; pen activity without data only restarts the
  // idle count; otherwise idle rounds add up until a complete redraw is due. The result says
  // whether the picture still needs work.
  if (needToRedraw.exchange(false)) {
    FDirty = true;
    UpdateMainCanvas(false);
    FIdleRounds = 0;
    return true;
  }
  if (FActive.exchange(false)) {
    FIdleRounds = 0;
    return FDirty;
  }
  // At least one round counts, so a caller passing 0 still moves toward the complete redraw.
  FIdleRounds += std::max(idleRounds, 1);
  if (FIdleRounds >= kIdleRoundsBeforeComplete && FDirty) {
    // The interrupt is cleared for the new pass unless a stop was asked for; FDirty stays set only
    // if Redraw marked that pass as interrupted.
    FInterrupt.SetValue(FStop.Value());
    FRedrawInterrupted = false;
    UpdateMainCanvas(true);
    FDirty = FRedrawInterrupted;
    FIdleRounds = 0;
  }
  return FDirty;
}

void TSignaturePreviewVG::Execute() {
  platform::SetCurrentThreadName("pvpad-preview");
  platform::LowerCurrentThreadPriority();
  try {
    int slept = 1;
    while (!FTerminated) {
      if (!Round(slept)) {
        FWake.Wait();  // clean: nothing to do until a producer or the end wakes it
        slept = 1;
        continue;
      }
      // Dirty: the 1 ms rounds until the complete redraw is due are slept in
      // one wait that new ink (or the end) cuts short; a thousand wake-ups a
      // second would cost more than all the painting.
      const int due = std::max(kIdleRoundsBeforeComplete - FIdleRounds, 1);
      // A timed-out wait counts as all the rounds that were due, so the next Round can reach the
      // complete redraw; a wake counts as one round.
      slept = FWake.Wait(uint32_t(due) * kRoundMs) ? 1 : due;
    }
  } catch (const std::exception& e) {
    Log(std::string("TSignaturePreviewVG.Execute: ") + e.what());
  }
}

TRect TSignaturePreviewVG::TargetRect() const {
  std::scoped_lock paint(FPaintCS);
  return outRec;
}

TRect TSignaturePreviewVG::RecordOutputRect() const {
  if (!G.BioDataLock) return {};
  std::scoped_lock hold(*G.BioDataLock);
  return G.globBioData ? G.globBioData->OutputRect : TRect{};
}

bool TSignaturePreviewVG::CanvasRegistered() const {
  if (!G.CanvasLock) return false;
  std::scoped_lock hold(*G.CanvasLock);
  return G.globCanvas != nullptr;
}

void TSignaturePreviewVG::CalcTarget(const TRect& output) {
  // Runs under FPaintCS from Redraw. The scale is the target's width over the preview's: a
  // 400-pixel target for a 200-pixel preview gives 2.
  outRec = CalcOutputRect(output, FWidth, FHeight);
  FSourceRect = output;
  FScaleFactorCalculated = true;
  FScaleFactor = FWidth > 0 ? double(outRec.Right - outRec.Left) / FWidth : 0;
  FBitmap.reset();
  const int w = outRec.Right - outRec.Left, h = outRec.Bottom - outRec.Top;
  // A zero-size target leaves no bitmap, and Redraw then paints nothing.
  if (w <= 0 || h <= 0) return;
  FBitmap = std::make_unique<TSmoothBitmap>(w, h, GetSignaturePalette());
  TBitmap picture;
  if (G.CanvasLock) {
    std::scoped_lock canvas(*G.CanvasLock);
    if (const std::shared_ptr<PVCanvas> c = G.globCanvas) {
      HostCanvasLock host(*c);
      // The bitmap starts from what the canvas shows in the target, so the ink is drawn over the
      // host's picture.
      picture = ReadCanvas(*c, outRec);
    }
  }
  FBitmap->SetInitialPicture(picture.Empty() ? nullptr : &picture);
}

void TSignaturePreviewVG::Redraw(bool completely) {
  std::scoped_lock paint(FPaintCS);
  // A rectangle the host registered or changed since the last paint gets its
  // own bitmap, painted whole.
  bool whole = false;
  if (const TRect output = RecordOutputRect(); !FScaleFactorCalculated || output != FSourceRect) {
    CalcTarget(output);
    whole = true;
  }
  // With the live preview off the target is still recomputed, but nothing is drawn.
  if (G.DriverOptions & PVPAD_OPT_NO_LIVE_PREVIEW) return;
  // The local copy keeps the data alive if Reinitialize swaps it meanwhile.
  const std::shared_ptr<TSmoothData> data = SmoothData();
  {
    std::scoped_lock points(data->PointsLock());
    data->DrawSmooth(completely, &FInterrupt);
    if (completely && FInterrupt.Value()) {
      // Cut short: the bitmap keeps what it shows, what is new comes next round.
      FRedrawInterrupted = true;
      // A new bitmap is painted even after an interrupted pass, since it shows nothing of the
      // signature yet.
      if (!whole) return;
    }
    // A complete paint starts from the initial picture again. One a stop cut
    // short shows part of the signature: the canvas keeps its last picture.
    const bool fromInitial = completely || whole;
    if (FBitmap && !FBitmap->DrawSmooth(*data, fromInitial, &FStop) && fromInitial) return;
  }
  if (FBitmap) CopyToCanvas();
}

void TSignaturePreviewVG::CopyToCanvas() {
  int left, top, right, bottom;
  // Only the box the bitmap reports as changed is written; when nothing has changed the canvas is
  // left alone.
  if (!G.CanvasLock || !FBitmap->TakeChangedBox(left, top, right, bottom)) return;
  std::scoped_lock canvas(*G.CanvasLock);
  const std::shared_ptr<PVCanvas> c = G.globCanvas;
  if (!c) return;
  const int bytes = CanvasPixelBytes(*c);
  if (bytes == 0) return;
  {
    HostCanvasLock host(*c);
    const TBitmap& b = FBitmap->Bitmap();
    // The host's size fields are outside input: the copy is clipped to them.
    const int64_t x0 = std::max<int64_t>(int64_t{outRec.Left} + left, 0);
    const int64_t x1 = std::min<int64_t>(int64_t{outRec.Left} + right, c->width);
    const int64_t y0 = std::max<int64_t>(int64_t{outRec.Top} + top, 0);
    const int64_t y1 = std::min<int64_t>(int64_t{outRec.Top} + bottom, c->height);
    for (int64_t y = y0; y < y1; ++y) {
      const uint8_t* src = b.Row(int(y - outRec.Top));
      auto* dst = static_cast<uint8_t*>(c->pixels) + y * c->stride;
      // Only three bytes go per pixel; a 32-bit canvas keeps its fourth byte.
      for (int64_t x = x0; x < x1; ++x) std::memcpy(dst + x * bytes, src + (x - outRec.Left) * 3, 3);
    }
  }
  // The host's change handler runs while CanvasLock is still held but after the host's own lock is
  // released.
  if (G.CanvasChanged) G.CanvasChanged();
}

// --- Encrypted pads -------------------------------------------------------------

TSignaturePreviewVGEncrypted::TSignaturePreviewVGEncrypted(DriverGlobals& g, int width, int height)
    : TSignaturePreviewVG(g, width, height) {
  char line[96];
  std::snprintf(line, sizeof line, "TSignaturePreviewVGEncrypted.Create: size = %dx%d", width, height);
  Log(line);
}

std::unique_ptr<TSignaturePreviewVGEncrypted> TSignaturePreviewVGEncrypted::Make(DriverGlobals& g, int width,
                                                                                int height) {
  return Started<TSignaturePreviewVGEncrypted>(g, width, height);
}

std::unique_ptr<TSignaturePreviewVGEncrypted> TSignaturePreviewVGEncrypted::MakeOfClass(TPreviewClass kind,
                                                                                       DriverGlobals& g, int width,
                                                                                       int height) {
  // Unknown classes get the plain encrypted preview with the given size; V2 is made without the
  // given size.
  switch (kind) {
    case pcVGV2: return Started<TSignaturePreviewVGV2>(g);
    case pcVGRoamix: return Started<TSignaturePreviewVGRoamix>(g, width, height);
    case pcVGTinzel: return Started<TSignaturePreviewVGTinzel>(g, width, height);
    case pcVGVintor: return Started<TSignaturePreviewVGVintor>(g, width, height);
    case pcVGVitalix: return Started<TSignaturePreviewVGVitalix>(g, width, height);
    default: return Make(g, width, height);
  }
}

void TSignaturePreviewVGEncrypted::Reinitialize() {
  TSignaturePreviewVG::Reinitialize();
  // With the counter at 2, the next PenDataArrived finds it at 2 or more and clears globDataReady
  // before counting starts again from 0.
  FPreviewUpdateCyclesCounter.SetValue(2);
}

void TSignaturePreviewVGEncrypted::AddFrame(const THIDReport03& Data) {
  // A new cycle over the raster begins; two since the last pen movement
  // mean the pad has sent all of it.
  if (Data.AddrOfBitmap == 0 && FPreviewUpdateCyclesCounter.Inc() == 2 && G.globDataReady)
    G.globDataReady->Set(true);
  // BCS lets only one report decode at a time; a redraw is asked for only when the data's AddFrame
  // returns true.
  std::scoped_lock decode(BCS);
  if (Data.BitmapDataLen != 0 && SmoothData()->AddFrame(Data)) SetNeedToRedraw();
}

void TSignaturePreviewVGEncrypted::PenDataArrived() {
  // Marks pen activity, which makes Round put off the complete redraw.
  MarkActive();
  if (FPreviewUpdateCyclesCounter.Xchg(0) >= 2 && G.globDataReady) G.globDataReady->Set(false);
}

// Unlike the first-generation preview, this redraws without checking that a canvas is registered.
void TSignaturePreviewVGEncrypted::UpdateMainCanvas(bool completely) { Redraw(completely); }

std::unique_ptr<TSignaturePreviewVGV2> TSignaturePreviewVGV2::Make(DriverGlobals& g) {
  return Started<TSignaturePreviewVGV2>(g);
}

std::unique_ptr<TSignaturePreviewVGRoamix> TSignaturePreviewVGRoamix::Make(DriverGlobals& g, int width, int height) {
  return Started<TSignaturePreviewVGRoamix>(g, width, height);
}

void TSignaturePreviewVGRoamix::ApplyOddFix() {
  Log("TSignaturePreviewVGRoamix.ApplyOddFix called.");
  SmoothData()->ApplyOddWidthFix(true);
}

void TSignaturePreviewVGRoamix::ApplyOddFix(const THidInputVGEncryptedFirmwareVersion* FwVersion) {
  // Without a firmware version the fix is always applied.
  if (!FwVersion) {
    ApplyOddFix();
    return;
  }
  char line[96];
  std::snprintf(line, sizeof line, "TSignaturePreviewVGRoamix.ApplyOddFix(%d) called.", int(FwVersion->Revision));
  Log(line);
  // Firmware from kOddWidthFixedRevision on turns the fix off.
  SmoothData()->ApplyOddWidthFix(FwVersion->Revision < kOddWidthFixedRevision);
}

std::unique_ptr<TSignaturePreviewVGTinzel> TSignaturePreviewVGTinzel::Make(DriverGlobals& g, int width, int height) {
  return Started<TSignaturePreviewVGTinzel>(g, width, height);
}

std::unique_ptr<TSignaturePreviewVGVintor> TSignaturePreviewVGVintor::Make(DriverGlobals& g, int width, int height) {
  return Started<TSignaturePreviewVGVintor>(g, width, height);
}

std::unique_ptr<TSignaturePreviewVGVitalix> TSignaturePreviewVGVitalix::Make(DriverGlobals& g, int width,
                                                                           int height) {
  return Started<TSignaturePreviewVGVitalix>(g, width, height);
}

// --- First generation -------------------------------------------------------------

TSignaturePreviewVGV1::TSignaturePreviewVGV1(DriverGlobals& g) : TSignaturePreviewVG(g, kWidth, kHeight) {
  const std::shared_ptr<TSmoothData> data = SmoothData();
  std::scoped_lock points(data->PointsLock());
  // Replaces the pass count that the base constructor set.
  data->SetSmoothIterations(kPasses);
}

std::unique_ptr<TSignaturePreviewVGV1> TSignaturePreviewVGV1::Make(DriverGlobals& g) {
  std::unique_ptr<TSignaturePreviewVGV1> made(new TSignaturePreviewVGV1(g));
  // The thread starts only once the object is fully built, so Execute never sees a partly built
  // preview.
  made->StartThread();
  return made;
}

TSignaturePreviewVGV1::TInputTransform TSignaturePreviewVGV1::InputTransform() {
  TInputTransform t;
  if (!G.BioDataLock) return t;
  std::scoped_lock hold(*G.BioDataLock);
  if (!G.globBioData) return t;
  const TRect& r = G.globBioData->OutputRect;
  const int64_t w = int64_t{r.Right} - r.Left, h = int64_t{r.Bottom} - r.Top;
  // The factor is fixed by the first non-empty OutputRect and then kept; the offsets are read
  // again on each call. Example: a 320×100 preview and a 640×100 rectangle give max(1, 0.5) = 1.
  if (!FInputScaleFactorCalculated) {
    if (w <= 0 || h <= 0) return t;  // no canvas yet: points are ignored
    FInputScaleFactor = float(std::max(double(FHeight) / double(h), double(FWidth) / double(w)));
    FInputScaleFactorCalculated = true;
  }
  t.Known = true;
  t.Factor = FInputScaleFactor;
  t.OffsetX = G.globBioData->TransformOffsetX;
  t.OffsetY = G.globBioData->TransformOffsetY;
  return t;
}

void TSignaturePreviewVGV1::AddPoint(const TInputTransform& t, double x, double y) {
  if (!t.Known) return;
  {
    const std::shared_ptr<TSmoothData> data = SmoothData();
    std::scoped_lock points(data->PointsLock());
    // Example: offset 100 and factor 0.5 move input x 300 to 100.
    data->AddPixel(float((x - t.OffsetX) * t.Factor), float((y - t.OffsetY) * t.Factor));
  }
  SetNeedToRedraw();
}

void TSignaturePreviewVGV1::AddInputPoint(double x, double y) { AddPoint(InputTransform(), x, y); }

void TSignaturePreviewVGV1::MoveTo(double x, double y) {
  AddInputPoint(x, y);
  previousX = x;
  previousY = y;
}

void TSignaturePreviewVGV1::DrawLine(double x, double y, int32_t /*z*/) {
  const double dx = x - previousX, dy = y - previousY;
  const double d = std::sqrt(dx * dx + dy * dy);
  // A pen far off the raster is not stepped through pixel by pixel.
  const double limit = 4.0 * (double(FWidth) + double(FHeight));
  // n is the distance rounded up; the loop adds n + 1 evenly spaced points that end exactly at (x,
  // y) and never repeat the start. Example: (0,0) to (3,4) gives d = 5 and six points at each
  // sixth of the way. A non-finite distance gives a single point, at f = 1.
  const auto n = int64_t(std::ceil(std::isfinite(d) ? std::min(d, limit) : 0.0));
  const TInputTransform t = InputTransform();
  for (int64_t i = 1; i <= n + 1; ++i) {
    const double f = double(i) / double(n + 1);
    AddPoint(t, previousX + dx * f, previousY + dy * f);
  }
  previousX = x;
  previousY = y;
}

void TSignaturePreviewVGV1::UpdateMainCanvas(bool completely) {
  // Nothing is painted while no canvas is registered.
  if (!CanvasRegistered()) return;
  Redraw(completely);
}

}  // namespace pvpad
