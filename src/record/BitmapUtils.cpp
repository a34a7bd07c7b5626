/*
 * Pixel helpers for TBitmap colours. Luminance weights red, then green, then blue, taken from the
 * low byte upward, and any pixel darker than 250 counts as ink. FindInkBounds gives the ink box to
 * both the crop and the fit, which copy pixels through StretchCopy.
 */
#include "record/BitmapUtils.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace pvpad {
namespace {

constexpr uint32_t kWhitePixel = 0x00FFFFFF;
constexpr double kInkLuminance = 250.0;

// Nearest-pixel stretch of src's box onto dst's box.
void StretchCopy(const TBitmap& src, int sx, int sy, int sw, int sh, TBitmap& dst, int dx, int dy, int dw, int dh) {
  for (int y = 0; y < dh; ++y)
    for (int x = 0; x < dw; ++x)
      dst.SetPixel(dx + x, dy + y, src.Pixel(sx + int(int64_t(x) * sw / dw), sy + int(int64_t(y) * sh / dh)));
}

}  // namespace

double PixelLuminance(uint32_t color) {
  return 0.299 * double(color & 0xFF) + 0.587 * double((color >> 8) & 0xFF) + 0.114 * double((color >> 16) & 0xFF);
}

// A channel sum above 381 means an average above 127.
bool IsWhitePixel(uint32_t color) { return int(color & 0xFF) + int((color >> 8) & 0xFF) + int((color >> 16) & 0xFF) > 381; }

void FillWhite(TBitmap& bitmap) {
  // Other pixel formats go pixel by pixel through SetPixel.
  if (bitmap.BitsPerPixel() == 24) {  // every byte of a white 24-bit row is 0xFF
    for (int y = 0; y < bitmap.Height(); ++y) std::memset(bitmap.Row(y), 0xFF, size_t(bitmap.Width()) * 3);
    return;
  }
  for (int y = 0; y < bitmap.Height(); ++y)
    for (int x = 0; x < bitmap.Width(); ++x) bitmap.SetPixel(x, y, kWhitePixel);
}

TInkBounds FindInkBounds(const TBitmap& bitmap) {
  TInkBounds b{bitmap.Width(), bitmap.Height(), -1, -1};
  for (int y = 0; y < bitmap.Height(); ++y)
    for (int x = 0; x < bitmap.Width(); ++x)
      if (PixelLuminance(bitmap.Pixel(x, y)) < kInkLuminance) {
        b.left = std::min(b.left, x);
        b.top = std::min(b.top, y);
        b.right = std::max(b.right, x);
        b.bottom = std::max(b.bottom, y);
      }
  // `right` still at -1 means no pixel counted as ink.
  if (b.right < 0) return TInkBounds{};
  return b;
}

void WhitenBrightPixels(TBitmap& bitmap, double level) {
  for (int y = 0; y < bitmap.Height(); ++y)
    for (int x = 0; x < bitmap.Width(); ++x)
      if (PixelLuminance(bitmap.Pixel(x, y)) >= level) bitmap.SetPixel(x, y, kWhitePixel);
}

void CropBitmapToInk(TBitmap& bitmap) {
  const TInkBounds b = FindInkBounds(bitmap);
  // For a bitmap without ink the box is all 0, so w and h are 1 and the crop keeps only pixel (0,
  // 0).
  const int w = b.right - b.left + 1, h = b.bottom - b.top + 1;
  TBitmap cropped(w, h, bitmap.BitsPerPixel());
  StretchCopy(bitmap, b.left, b.top, w, h, cropped, 0, 0, w, h);
  bitmap = std::move(cropped);
}

void FitInkToBitmap(TBitmap& bitmap) {
  if (bitmap.Empty()) return;
  const TInkBounds b = FindInkBounds(bitmap);
  // The crop's ink box, so one-pixel-wide ink has width 1.
  const int w = b.right - b.left + 1, h = b.bottom - b.top + 1;
  // Example: a 200 x 100 bitmap with 50 x 10 ink gives s = min(4, 10) = 4, so the ink is drawn at
  // 200 x 40, starting at y = 30.
  const double s = std::min(double(bitmap.Width()) / w, double(bitmap.Height()) / h);
  const int dw = std::max(1, int(std::floor(w * s))), dh = std::max(1, int(std::floor(h * s)));
  // The copy is needed because the bitmap is filled with white before the stretch reads from it.
  const TBitmap copy = bitmap;
  FillWhite(bitmap);
  StretchCopy(copy, b.left, b.top, w, h, bitmap, (bitmap.Width() - dw) / 2, (bitmap.Height() - dh) / 2, dw, dh);
}

}  // namespace pvpad
