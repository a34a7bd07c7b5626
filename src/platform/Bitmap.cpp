/*
 * TBitmap owns a zero-filled pixel buffer laid out like a DIB. Its constructor checks the depth
 * and size, and computes the padded stride. Pixel and SetPixel convert between COLORREF values and
 * the packed bytes or bits, ignoring out-of-range coordinates. CopyBitmapFromHandle checks a
 * host's PVBitmap record, then copies it row by row into a new TBitmap.
 */
#include "platform/Bitmap.h"

#include <cstring>
#include <stdexcept>

#include "PVPad.h"

namespace pvpad {
namespace {
constexpr int64_t kMaxPixelBytes = int64_t(256) << 20;  // far above any pad or signature picture
}  // namespace

TBitmap::TBitmap(int width, int height, int bitsPerPixel) : bpp_(bitsPerPixel) {
  if (bitsPerPixel != 1 && bitsPerPixel != 24 && bitsPerPixel != 32)
    throw std::invalid_argument("TBitmap: bits per pixel must be 1, 24 or 32");
  // Sides of zero or less leave width, height and stride at 0, with no buffer, but the depth is
  // still recorded.
  if (width <= 0 || height <= 0) return;  // an empty bitmap
  // For example, 10 pixels at 24 bits give (240 + 31) / 32 * 4 = 32 bytes, and 10 pixels at 1 bit
  // give 4 bytes. The 64-bit arithmetic keeps the product from overflowing before the limit check.
  int64_t stride = ((int64_t(width) * bitsPerPixel + 31) / 32) * 4;  // DIB rows end on 4 bytes
  if (stride * height > kMaxPixelBytes) throw std::length_error("TBitmap: picture too large");
  width_ = width;
  height_ = height;
  stride_ = int(stride);
  pixels_.assign(size_t(stride * height), 0);
}

uint32_t TBitmap::Pixel(int x, int y) const {
  if (x < 0 || y < 0 || x >= width_ || y >= height_) return 0;
  const uint8_t* row = Row(y);
  // Pixel x lives in byte x / 8, at bit 7 - x % 8 counted from the most significant bit.
  if (bpp_ == 1) return (row[x >> 3] & (0x80 >> (x & 7))) ? 0x00FFFFFFu : 0;
  const uint8_t* p = row + size_t(x) * (bpp_ / 8);
  return uint32_t(p[2]) | (uint32_t(p[1]) << 8) | (uint32_t(p[0]) << 16);
}

void TBitmap::SetPixel(int x, int y, uint32_t colorref) {
  if (x < 0 || y < 0 || x >= width_ || y >= height_) return;
  uint8_t r = colorref & 0xFF, g = (colorref >> 8) & 0xFF, b = (colorref >> 16) & 0xFF;
  uint8_t* row = Row(y);
  if (bpp_ == 1) {
    // The nearer of the two palette colours.
    uint8_t mask = uint8_t(0x80 >> (x & 7));
    // The cutoff is at half of the largest sum, 765. A grey of 0x80 per channel sums to 384 and
    // becomes white; 0x7F sums to 381 and becomes black.
    if (int(r) + g + b >= 383) row[x >> 3] |= mask;
    else row[x >> 3] &= uint8_t(~mask);
    return;
  }
  uint8_t* p = row + size_t(x) * (bpp_ / 8);
  p[0] = b;
  p[1] = g;
  p[2] = r;  // a 32-bit pixel keeps its fourth byte
}

std::optional<TBitmap> CopyBitmapFromHandle(const PVBitmap* handle) {
  constexpr int kMaxSide = 4096;
  if (!handle || handle->size < sizeof(PVBitmap) || !handle->pixels) return std::nullopt;
  int bpp = handle->bitsPerPixel;
  if (bpp != 1 && bpp != 24 && bpp != 32) return std::nullopt;
  if (handle->width < 1 || handle->width > kMaxSide || handle->height < 1 || handle->height > kMaxSide)
    return std::nullopt;
  // This is the packed row length without padding, for example (10 * 1 + 7) / 8 = 2 bytes. Only
  // that many bytes are copied, so the padding in our rows stays zero.
  int64_t rowBytes = (int64_t(handle->width) * bpp + 7) / 8;
  if (handle->stride < rowBytes) return std::nullopt;
  // The side limit keeps this under kMaxPixelBytes: 4096 by 4096 at 32 bits is 64 MiB.
  TBitmap copy(handle->width, handle->height, bpp);
  const auto* src = static_cast<const uint8_t*>(handle->pixels);
  for (int y = 0; y < handle->height; ++y)
    std::memcpy(copy.Row(y), src + size_t(y) * size_t(handle->stride), size_t(rowBytes));
  return copy;
}

}  // namespace pvpad
