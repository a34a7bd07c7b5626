/*
 * Paints each listed point of a TSmoothData as a disc whose shade fades from ink to white with
 * distance. Each pixel keeps the darker of what it holds and the disc's shade, judged by
 * luminance. The count of painted list entries lets an incremental call paint only new points.
 * Every disc grows a changed box, and TakeChangedBox hands that box out once and then empties it.
 */
#include "record/SmoothBitmap.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "base/FileLog.h"
#include "base/ThreadSafe.h"
#include "record/BitmapUtils.h"
#include "record/SmoothData.h"

namespace pvpad {
namespace {

constexpr double kRadius = 2.5;  // output pixels from solid ink to white
constexpr size_t kStopCheckPoints = 10;

}  // namespace

TSmoothBitmap::TSmoothBitmap(int width, int height, std::shared_ptr<const TSignaturePalette> palette)
    : FBitmap(width, height, 24), FPalette(std::move(palette)) {
  // The luminance of every palette entry is computed once here, so DrawDisc can look it up for
  // each pixel.
  for (int i = 0; i <= TSignaturePalette::kLast; ++i) FShadeLuminance[size_t(i)] = PixelLuminance(FPalette->GetColor(i));
  FillWhite(FBitmap);
  MarkAllChanged();
}

void TSmoothBitmap::MarkAllChanged() {
  FChangedLeft = FChangedTop = 0;
  FChangedRight = FBitmap.Width();
  FChangedBottom = FBitmap.Height();
}

bool TSmoothBitmap::TakeChangedBox(int& left, int& top, int& right, int& bottom) {
  // A box with right not beyond left, or bottom not beyond top, counts as empty; the reset to all
  // zeros below makes it empty.
  if (FChangedRight <= FChangedLeft || FChangedBottom <= FChangedTop) return false;
  left = FChangedLeft, top = FChangedTop, right = FChangedRight, bottom = FChangedBottom;
  FChangedLeft = FChangedTop = FChangedRight = FChangedBottom = 0;
  return true;
}

void TSmoothBitmap::Reinitialize() {
  FInitialBitmap.reset();
  FPreviousLength = 0;
  FillWhite(FBitmap);
  MarkAllChanged();
}

void TSmoothBitmap::SetInitialPicture(const TBitmap* picture) {
  TBitmap initial(FBitmap.Width(), FBitmap.Height(), 24);
  FillWhite(initial);
  // The picture is scaled by nearest-neighbour sampling, with the products taken in 64 bits. For
  // example, a 200-wide picture in a 100-wide bitmap samples every second column.
  if (picture && !picture->Empty())
    for (int y = 0; y < initial.Height(); ++y)
      for (int x = 0; x < initial.Width(); ++x)
        initial.SetPixel(x, y, picture->Pixel(int(int64_t(x) * picture->Width() / initial.Width()),
                                              int(int64_t(y) * picture->Height() / initial.Height())));
  FInitialBitmap = std::move(initial);
  FBitmap = *FInitialBitmap;
  MarkAllChanged();
}

void TSmoothBitmap::RevertToInitialPicture() {
  if (FInitialBitmap) FBitmap = *FInitialBitmap;
  else FillWhite(FBitmap);
  MarkAllChanged();
}

void TSmoothBitmap::DrawDisc(float xr, float yr, double scaleX, double scaleY) {
  // At 2.5 output pixels a source pixel or more, the fading ring would have
  // no width: the disc then reaches one output pixel beyond the solid part.
  const double radius = scaleX >= kRadius ? scaleX + 1.0 : kRadius;
  const int reach = int(std::ceil(radius)) + 1;
  const int cx = int(std::trunc(double(xr) * scaleX)), cy = int(std::trunc(double(yr) * scaleY));
  const bool packed = FBitmap.BitsPerPixel() == 24;
  const int left = std::max(cx - reach, 0), top = std::max(cy - reach, 0);
  const int right = std::min(cx + reach, FBitmap.Width() - 1) + 1, bottom = std::min(cy + reach, FBitmap.Height() - 1) + 1;
  if (right > left && bottom > top) {
    if (FChangedRight <= FChangedLeft || FChangedBottom <= FChangedTop) {
      FChangedLeft = left, FChangedTop = top, FChangedRight = right, FChangedBottom = bottom;
    } else {
      FChangedLeft = std::min(FChangedLeft, left), FChangedTop = std::min(FChangedTop, top);
      FChangedRight = std::max(FChangedRight, right), FChangedBottom = std::max(FChangedBottom, bottom);
    }
  }
  for (int row = std::max(cy - reach, 0); row <= std::min(cy + reach, FBitmap.Height() - 1); ++row) {
    uint8_t* line = FBitmap.Row(row);
    const double dy = double(yr) - row / scaleY;
    for (int col = std::max(cx - reach, 0); col <= std::min(cx + reach, FBitmap.Width() - 1); ++col) {
      const double dx = double(xr) - col / scaleX;
      // The distance is measured in output pixels, using x's scale for both axes.
      const double dist2 = (dx * dx + dy * dy) * scaleX * scaleX;
      if (dist2 > radius * radius) continue;
      uint8_t* p = line + size_t(col) * 3;
      const uint32_t pixel = packed ? uint32_t(p[2]) | uint32_t(p[1]) << 8 | uint32_t(p[0]) << 16 : FBitmap.Pixel(col, row);
      // A pixel of value 0 is black and cannot get darker, so it is skipped.
      if (pixel == 0) continue;
      // g is 0 inside the solid radius scaleX and 1 at the disc's edge, and its square picks the
      // shade. For example, with scaleX 1 and radius 2.5, a pixel at distance 1.75 gives g = 0.5
      // and shade 256.
      const double g = std::max(0.0, (std::sqrt(dist2) - scaleX) / (radius - scaleX));
      const int shade = int(std::nearbyint(g * g * TSignaturePalette::kLast));
      const uint32_t color = FPalette->GetColor(shade);
      const double luminance = shade >= 0 && shade <= TSignaturePalette::kLast ? FShadeLuminance[size_t(shade)]
                                                                               : PixelLuminance(color);
      // Only a darker shade is written, so overlapping discs and the initial picture keep the
      // darkest ink.
      if (luminance < PixelLuminance(pixel)) {
        if (packed) p[0] = uint8_t(color >> 16), p[1] = uint8_t(color >> 8), p[2] = uint8_t(color);
        else FBitmap.SetPixel(col, row, color);
      }
    }
  }
}

bool TSmoothBitmap::DrawSmooth(const TSmoothData& source, bool completely, const TThreadSafeBoolean* stop) {
  if (FBitmap.Empty() || source.Width() <= 0 || source.Height() <= 0) return true;
  const double scaleX = double(FBitmap.Width()) / source.Width();
  const double scaleY = double(FBitmap.Height()) / source.Height();
  size_t first = FPreviousLength;
  if (completely) {
    RevertToInitialPicture();
    first = 0;
  }
  const size_t length = source.ListLength();
  bool whole = true;
  for (size_t i = first; i < length; ++i) {
    const TPointInfo& p = source.ListPoint(i);
    DrawDisc(p.xr, p.yr, scaleX, scaleY);
    // The flag is checked only at list indices divisible by ten.
    if (i % kStopCheckPoints == 0 && stop && stop->Value()) {
      GetFileLog().AddLine("TSmoothBitmap.DrawSmooth: Stop is raised, exiting on iteration " + std::to_string(i) + ".");
      whole = i + 1 == length;
      break;
    }
  }
  // The painted count becomes the full length even after an early stop, so points skipped then are
  // painted only by a complete call.
  FPreviousLength = length;
  return whole;
}

}  // namespace pvpad
