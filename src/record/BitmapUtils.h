#pragma once
// Small bitmap operations of the read-outs. Colours are COLORREF 0x00BBGGRR.
#include <cstdint>

#include "platform/Bitmap.h"

namespace pvpad {

double PixelLuminance(uint32_t color);
// Used by the display's column encoder.
bool IsWhitePixel(uint32_t color);
void FillWhite(TBitmap& bitmap);

struct TInkBounds {
  int left = 0, top = 0, right = 0, bottom = 0;
};
// The box of all pixels with luminance below 250; all 0 without such a pixel.
TInkBounds FindInkBounds(const TBitmap& bitmap);
// Every pixel at least this bright becomes white.
void WhitenBrightPixels(TBitmap& bitmap, double level);
// The bitmap becomes its ink box (1 x 1 for a white bitmap).
void CropBitmapToInk(TBitmap& bitmap);
// The ink box, scaled to fill the bitmap with its aspect ratio kept, centred on white.
void FitInkToBitmap(TBitmap& bitmap);

}  // namespace pvpad
