/*
 * Turns newly inked pixels of the pad's raster into frames on a background thread and serves those
 * frames to readers. Execute wakes every kRoundMs until FStop is set. Each time, ReadyRaster hands
 * over a copy of the raster if the readiness rule allows it and the raster has changed. Round then
 * lets the thread's TBitmapTraceState compare that copy with the raster it last saw, and appends
 * the new frames under TraceLock. Readers move through the same frame list with the cursor
 * FCurFrameNum, or read by index, under that lock.
 */
#include "record/BitmapTracer.h"

#include <PVPad.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <stdexcept>

#include "base/ThreadSafe.h"
#include "platform/Thread.h"
#include "platform/ThreadTop.h"
#include "platform/Time.h"
#include "record/HostFrames.h"
#include "record/SmoothData.h"
#include "state/DriverGlobals.h"

namespace pvpad {

void TBitmapTraceState::Round(const std::vector<uint8_t>& raster, int width, int height, uint32_t nowMs,
                              std::vector<TDataFrameEx>& out) {
  // A zero or negative size leaves both the remembered raster and `out` untouched.
  if (width <= 0 || height <= 0) return;
  // Begin only resets the remembered raster and the start time, so frame numbers, line numbers and
  // the previous point carry on across a size change.
  if (width != FWidth || height != FHeight) Begin(width, height, nowMs);
  // A raster whose length differs from width x height is compared, and remembered, only over the
  // shorter length.
  const size_t n = std::min(raster.size(), FBitmap.size());
  // Unsigned subtraction still gives the elapsed time across a wrap: a start of 0xFFFFFFF0 and a
  // now of 0x10 give 0x20, that is 32 ms.
  const uint32_t timeCode = nowMs - FStartTime;  // tick counts wrap
  constexpr size_t kBlock = 64;  // most of a raster is as it was: whole blocks are skipped
  for (size_t i = 0; i < n; ++i) {
    // Skipping happens only at a block start with a whole block left. A shorter tail is checked
    // byte by byte, and the `i += 63` plus the loop's `++i` lands on the next block start.
    if (i % kBlock == 0 && i + kBlock <= n && std::memcmp(&raster[i], &FBitmap[i], kBlock) == 0) {
      i += kBlock - 1;
      continue;
    }
    // Only a change from 0 to 1 makes a frame; a pixel cleared in the raster, or any other byte
    // value, is ignored.
    if (raster[i] != 1 || FBitmap[i] != 0) continue;
    // Frames hold 16-bit coordinates: a raster side is at most a few thousand pixels.
    const auto x = int32_t(int16_t((i % size_t(width)) * 2));
    // Example: width 10, index 23 is pixel (3, 2), giving x 6 and y 4. Casting through int16_t
    // wraps any value above 32767.
    const auto y = int32_t(int16_t((i / size_t(width)) * 2));
    if (FHavePrevious) {
      const int64_t dx = x - FPrevX, dy = y - FPrevY;
      // A jump of more than 10 frame units starts a line: from (6, 4) to (20, 4) is 196 > 100. A
      // neighbouring pixel is only 2 units away (a squared distance of 4), so it stays on the same
      // line.
      if (dx * dx + dy * dy > kNewLineDistance2) ++lineNumber;
    }
    out.push_back({uint32_t(x), uint32_t(y), 255, frameindex++, lineNumber & 0xFF, timeCode});
    FHavePrevious = true;
    FPrevX = x;
    FPrevY = y;
  }
  // Only the compared part is copied, so the next round compares against exactly what this round
  // saw.
  std::copy_n(raster.begin(), n, FBitmap.begin());
}

void TBitmapTraceState::Begin(int width, int height, uint32_t nowMs) {
  // Negative sizes become 0, which leaves Started false.
  FWidth = std::max(width, 0);
  FHeight = std::max(height, 0);
  FBitmap.assign(size_t(FWidth) * size_t(FHeight), 0);
  FStartTime = nowMs;
}

// Joining here keeps the thread from using members after they are destroyed.
TBitmapTracer::~TBitmapTracer() { Stop(); }

void TBitmapTracer::Clear() {
  std::scoped_lock hold(TraceLock);
  globTracedBiodata.clear();
  FCurFrameNum = 0;
}

void TBitmapTracer::Start() {
  std::scoped_lock thread(FThreadCS);
  // A thread of the last capture would trace on with its old raster and start time.
  FStop.Set();
  if (FTraceThread.joinable()) FTraceThread.join();
  Clear();
  // Without G the thread is never started and FStop stays set.
  if (!G) return;
  FStop.Reset();
  FTraceThread = std::thread([this] { platform::RunThreadTop("TBitmapTraceThread.Execute", [this] { Execute(); }); });
}

void TBitmapTracer::Stop() {
  std::scoped_lock thread(FThreadCS);
  FStop.Set();
  if (FTraceThread.joinable()) FTraceThread.join();
}

bool TBitmapTracer::ReadyRaster(TBitmapTraceState& state, std::vector<uint8_t>& raster, int& width, int& height,
                                std::shared_ptr<TSmoothData>& last, uint64_t& seen) const {
  const std::shared_ptr<TSmoothData> data = G->SignatureSmoothData();
  if (!data || data->Width() <= 0 || data->Height() <= 0) return false;
  width = data->Width();
  height = data->Height();
  // Times count from when the capture's raster is first known.
  if (!state.Started() || state.Width() != width || state.Height() != height)
    state.Begin(width, height, platform::TickCount());
  // The raw raster's own rule: none while the display shows an image, and
  // with the wait option only once the pad's raster is complete.
  if (G->globSE.Mode == 1) return false;
  if ((G->DriverOptions & PVPAD_OPT_WAIT_FOR_BITMAP) && !(G->globDataReady && G->globDataReady->Value())) return false;
  // Read before the copy: a pixel inked meanwhile makes the next round look again.
  const uint64_t version = data->RasterVersion();
  // A new smoothing object always passes, even when its version number equals the old one's.
  if (data == last && version == seen) return false;
  last = data;
  seen = version;
  raster = data->RawPixels();
  return !raster.empty();
}

// The state is local, so every thread started by Start begins with a clear raster and counters of
// 0.
void TBitmapTracer::Execute() {
  platform::SetCurrentThreadName("pvpad-tracer");
  TBitmapTraceState state;
  std::vector<uint8_t> raster;
  int width = 0, height = 0;
  std::shared_ptr<TSmoothData> last;
  uint64_t seen = 0;
  // Wait returns true once FStop is set, ending the loop; a timeout after kRoundMs runs one more
  // check.
  while (!FStop.Wait(kRoundMs)) {
    if (!ReadyRaster(state, raster, width, height, last, seen)) continue;
    Round(state, raster, width, height, platform::TickCount());
  }
}

void TBitmapTracer::Round(TBitmapTraceState& state, const std::vector<uint8_t>& raster, int width, int height,
                          uint32_t nowMs) {
  std::vector<TDataFrameEx> fresh;
  // The comparison runs outside the lock; TraceLock is held only for the append.
  state.Round(raster, width, height, nowMs, fresh);
  if (fresh.empty()) return;
  std::scoped_lock hold(TraceLock);
  globTracedBiodata.insert(globTracedBiodata.end(), fresh.begin(), fresh.end());
}

size_t TBitmapTracer::FrameCount() const {
  std::scoped_lock hold(TraceLock);
  return globTracedBiodata.size();
}

size_t TBitmapTracer::UnreadCount() const {
  std::scoped_lock hold(TraceLock);
  // The min keeps the subtraction from going below zero if the cursor is ever past the end.
  return globTracedBiodata.size() - std::min(FCurFrameNum, globTracedBiodata.size());
}

bool TBitmapTracer::FramesAvailable() const {
  std::scoped_lock hold(TraceLock);
  return FCurFrameNum < globTracedBiodata.size();
}

std::optional<TDataFrameEx> TBitmapTracer::NextFrame() {
  std::scoped_lock hold(TraceLock);
  if (FCurFrameNum >= globTracedBiodata.size()) return std::nullopt;
  return globTracedBiodata[FCurFrameNum++];
}

bool TBitmapTracer::GetFrame(TDataFrame& frame) {
  const std::optional<TDataFrameEx> next = NextFrame();
  if (next) frame = ToDataFrame(*next);
  return next.has_value();
}

TDataFrame TBitmapTracer::GetIndexedFrame(int32_t index) const {
  std::scoped_lock hold(TraceLock);
  if (index < 0 || size_t(index) >= globTracedBiodata.size()) {
    char text[96];
    std::snprintf(text, sizeof text, "TBitmapTracer.GetIndexedFrame: index %d is out of bounds", int(index));
    throw std::out_of_range(text);
  }
  return ToDataFrame(globTracedBiodata[size_t(index)]);
}

std::vector<TDataFrameEx> TBitmapTracer::Frames() const {
  std::scoped_lock hold(TraceLock);
  // A copy is returned, so the caller reads it without the lock.
  return globTracedBiodata;
}

}  // namespace pvpad
