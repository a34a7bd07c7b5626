#pragma once
// The 16-bit run-length image stream of the colour pads (words little-endian):
//   header  mode (1 opaque, 2 transparent), width, height, 16[, transparent code]
//   items   a code word (one pixel) or CAFE, count (1..65535), code; raster
//           order, runs crossing row ends, rows not padded
// Code: bits 15-11 blue >> 3, 10-5 green >> 2, 4-0 red >> 3. Written
// transparent, exact magenta becomes F81F and any other pixel of code F81F F01E.
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "platform/Bitmap.h"

namespace pvpad {

struct TBmpInfoHeader {
  uint16_t bmpMode = 0, bmpWidth = 0, bmpHeight = 0, bmpBpp = 0, bmpTransparentColor = 0;
};

inline constexpr uint16_t kRunMark = 0xCAFE;
inline constexpr uint16_t kTransparentCode = 0xF81F;
inline constexpr uint32_t kMagenta = 0x00FF00FF;  // COLORREF

uint16_t PixelCode(uint32_t colorref);

// A 24-bit copy of a bitmap of any of our depths.
TBitmap CopyBitmapTo24Bit(const TBitmap& bitmap);

class TImgMaker {
 public:
  explicit TImgMaker(TBitmap& image) : FImage(image) {}
  // False only for a picture of no usable depth. A 1-bit source is switched to 24 bits.
  bool Convert(bool transparent);
  const std::vector<uint8_t>& DataStream() const { return FStream; }

 private:
  void Put(uint16_t word);
  TBitmap& FImage;  // not owned
  std::vector<uint8_t> FStream;
};

class TImgDecoder {
 public:
  // `transparent` says where the items begin (byte 10, else 8); the header's
  // mode is not consulted. False, with a log line, for a broken stream.
  bool Decode(std::string_view data, bool transparent);
  const TBitmap& Bitmap() const { return FBitmap; }
  uint32_t TransparentColor = 0;  // COLORREF, black
  const TBmpInfoHeader& Header() const { return FHeader; }

 private:
  TBmpInfoHeader FHeader;
  TBitmap FBitmap;
};

class TImgDiff {
 public:
  // Both 24 or both 32 bits, of one size; equal pixels become TransparentColor.
  bool MakeDiff(const TBitmap& bgImg, const TBitmap& fgImg);
  const TBitmap& Bitmap() const { return FDiffImage; }
  uint32_t TransparentColor = kMagenta;

 private:
  TBitmap FDiffImage;
};

}  // namespace pvpad
