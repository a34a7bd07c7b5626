/*
 * Replays a record's output frames: BeginReplay sets the clock and the cursor, and Tick draws each
 * frame whose time has come. Each frame is rounded to whole pixels, its pressure is scaled and
 * capped, and a stroke is walked from the saved position in one-unit steps, calling DrawPoint at
 * each step. The smooth drawer's DrawPoint feeds a TSmoothData sized to the record's output
 * rectangle. Draw replays everything at once, smooths it, paints it into a bitmap the size of the
 * clip, and copies that bitmap into the canvas.
 */
#include "record/BioDataDrawer.h"

#include <algorithm>
#include <cmath>
#include <mutex>

#include "platform/Bitmap.h"
#include "platform/Time.h"
#include "record/BioData.h"
#include "record/SignaturePalette.h"
#include "record/SmoothBitmap.h"
#include "record/SmoothData.h"

namespace pvpad {

void TBioDataDrawerBase::BeginReplay(bool Realtime) {
  FFirstFrame = true;
  FRealtime = Realtime;
  FCurrentFrame = 0;
  const auto& frames = FBioData.OutputFrames;
  // Moving the start back by the first frame's time code makes the first frame due at once, and
  // each later frame due at its offset from it.
  FStartTime = platform::TickCount() - (frames.empty() ? 0 : frames.front().TimeCode);
  if (!Realtime) Tick();
}

bool TBioDataDrawerBase::Tick() {
  const auto& frames = FBioData.OutputFrames;
  while (FCurrentFrame < frames.size()) {
    const TOutputBioDataItem& frame = frames[FCurrentFrame];
    // Both unsigned: tick counts wrap.
    if (FRealtime && platform::TickCount() - FStartTime < frame.TimeCode) return true;
    DrawFrame(frame);
    ++FCurrentFrame;
  }
  return false;
}

void TBioDataDrawerBase::DrawFrame(const TOutputBioDataItem& frame) {
  const auto x = float(RoundHalfEven(frame.x)), y = float(RoundHalfEven(frame.y));
  const bool newStroke = FFirstFrame || frame.LineNumber != FOldLineNumber;
  FFirstFrame = false;
  FOldLineNumber = frame.LineNumber;
  // Pressure is capped to the int32 range, halved for 256-level pads, then capped at 127: z = 300
  // on such a pad gives 150, then 127.
  int32_t z = int32_t(std::min<uint32_t>(frame.z, 0x7FFFFFFF));
  if (FBioData.Pad255) z /= 2;
  z = std::min(z, 127);
  // A new stroke starts at its own first point, so no line joins it to the previous stroke, and
  // that first point draws nothing.
  if (newStroke) {
    FSaveX = x;
    FSaveY = y;
  }
  DrawStrokeTo(z, x, y);
}

void TBioDataDrawerBase::DrawStrokeTo(int32_t z, float x, float y) {
  const float dx = x - FSaveX, dy = y - FSaveY;
  const float d2 = dx * dx + dy * dy;
  // Short moves keep the saved position, so they add up.
  if (!(d2 > 1.0f)) return;
  const float d = std::sqrt(d2);
  const float sx = dx / d, sy = dy / d;
  float px = FSaveX, py = FSaveY;
  // A move of 3.6 takes 3 unit steps; the last 0.6 is not drawn, but the saved position still
  // jumps to the target.
  for (auto k = int64_t(std::trunc(d)); k > 0; --k) {
    px += sx;
    py += sy;
    DrawPoint(z, px, py);
  }
  FSaveX = x;
  FSaveY = y;
}

TBioDataDrawerSmooth::TBioDataDrawerSmooth(const TBioData& ABioData, uint32_t AColor)
    : TBioDataDrawerBase(ABioData, AColor),
      FSmoothData(std::make_unique<TSmoothData>(ABioData.OutputRect.Right, ABioData.OutputRect.Bottom)) {}

TBioDataDrawerSmooth::~TBioDataDrawerSmooth() = default;

void TBioDataDrawerSmooth::DrawPoint(int32_t /*z*/, float x, float y) { FSmoothData->AddPixel(x, y); }

void TBioDataDrawerSmooth::Draw(TBitmap& canvas, const TRect& clip, bool /*Realtime*/) {
  // A non-realtime replay runs every frame into FSmoothData before it is smoothed and painted.
  BeginReplay(false);
  const int w = clip.Right - clip.Left, h = clip.Bottom - clip.Top;
  if (w <= 0 || h <= 0) return;
  std::scoped_lock points(FSmoothData->PointsLock());
  FSmoothData->DrawSmooth(true, nullptr);
  TSmoothBitmap painter(w, h, GetSignaturePalette());
  painter.DrawSmooth(*FSmoothData, true, nullptr);
  const TBitmap& b = painter.Bitmap();
  // Canvas pixels are limited to both the clip and the canvas, and each is read from the
  // clip-sized bitmap at its clip-relative position.
  for (int y = std::max(clip.Top, 0); y < std::min(clip.Bottom, canvas.Height()); ++y)
    for (int x = std::max(clip.Left, 0); x < std::min(clip.Right, canvas.Width()); ++x)
      canvas.SetPixel(x, y, b.Pixel(x - clip.Left, y - clip.Top));
}

}  // namespace pvpad
