#pragma once
// Resampling of the black-and-white displays' pictures.
//   Lanczos3, separable: destination pixel i is centred at (i + 0.5) * s - 0.5
//   in the source (s = source / destination), kernel sinc(x) * sinc(x / 3) on
//   |x| < 3, widened by s when shrinking; taps outside the picture are left out
//   and the weights normalised; grey rounded and kept in 0..255.
//   Nearest neighbour: destination i takes source floor((i + 0.5) * s).
#include <cstdint>
#include <vector>

#include "devices/display/LcdBuffer.h"
#include "platform/Bitmap.h"

namespace pvpad {

// The column encoder's threshold: red + green + blue at most 381 is dark.
inline constexpr uint32_t kDarkColorSum = 381;
inline bool IsDarkColor(uint32_t colorref) {
  return (colorref & 0xFF) + ((colorref >> 8) & 0xFF) + ((colorref >> 16) & 0xFF) <= kDarkColorSum;
}
inline bool IsDarkGrey(uint8_t grey) { return 3u * grey <= kDarkColorSum; }

// Grey pictures, row-major, one byte a pixel. Sides 1..4096 (an empty result
// otherwise); equal sides copy.
std::vector<uint8_t> ResampleLanczos3(const std::vector<uint8_t>& grey, int width, int height, int toWidth,
                                      int toHeight);

// Source index of destination index i.
inline int NearestSourceIndex(int i, int sourceSize, int destinationSize) {
  return int((int64_t(2) * i + 1) * sourceSize / (int64_t(2) * destinationSize));
}
// A 1-bit copy (dark as the column encoder decides) scaled to the given size
// without interpolation; empty for an empty picture or size.
TBitmap ResizeNearestOneBit(const TBitmap& image, int toWidth, int toHeight);

// `width` x `height` pixels of a display buffer read through its own index and
// size (white outside it), Lanczos3 to `toWidth` x `toHeight`, moved down by
// `displacementY` rows (white above), in the page layout.
TLCDBufferHID ResizePagePicture(const TLCDBufferBase& source, int width, int height, int toWidth, int toHeight,
                                int displacementY);

// The pixel of a buffer at (x, y) through its own sides: false outside.
bool BufferPixel(const TLCDBufferBase& buffer, int32_t x, int32_t y);

}  // namespace pvpad
