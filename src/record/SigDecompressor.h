#pragma once
// The pad's raster as one flag a pixel, and the decoder of its run-length
// fragments (the bitmap field of the encrypted pads' pen reports).
#include <cstddef>
#include <cstdint>
#include <vector>

namespace pvpad {

class TPadBitmap {
 public:
  TPadBitmap(int width, int height);
  int Width() const { return FWidth; }
  int Height() const { return FHeight; }
  void Clear();
  // Throw std::out_of_range outside the raster.
  bool GetAt(int x, int y) const;
  void SetAt(int x, int y, bool value);
  // Sets a pixel inside the raster; true when it was clear (it is then also
  // remembered as new until TakeNewPixels).
  bool Ink(int x, int y);
  // Pixel indices (y * width + x) inked since the last call, in inking order.
  std::vector<uint32_t> TakeNewPixels();
  // One byte a pixel, 1 inked, row-major.
  const std::vector<uint8_t>& RawData() const { return FArr; }

 private:
  size_t Index(int x, int y) const;
  int FWidth, FHeight;
  std::vector<uint8_t> FArr;
  std::vector<uint32_t> FNew;
};

class TSigDecompressor {
 public:
  static constexpr size_t kFieldSize = 43;  // bytes of the report's bitmap field

  TSigDecompressor(int width, int height);
  // Some pads send rows of even length for a raster of odd width.
  void ApplyOddWidthFix(bool fixEnabled);
  int FixedWidth() const { return FFixedWidth; }
  // Decodes the first `len` bytes (at most the field's 43) of a fragment that
  // continues the stream at `startPos`; true when a pixel was newly set.
  bool ParseDataRLE(const uint8_t (&data)[kFieldSize], TPadBitmap& bitmap, size_t len, uint32_t startPos) const;

 private:
  int FWidth, FHeight, FFixedWidth;
};

}  // namespace pvpad
