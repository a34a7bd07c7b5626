#pragma once
// Our bitmap: 1, 24 or 32 bits per pixel, rows top to bottom, pixel bytes
// B,G,R(,A) as in a Windows DIB; a 1-bit row packs pixels most significant bit
// first, with 1 a white and 0 a black pixel (the Windows monochrome palette).
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

struct PVBitmap;

namespace pvpad {

class TBitmap {
 public:
  TBitmap() = default;
  TBitmap(int width, int height, int bitsPerPixel);
  int Width() const { return width_; }
  int Height() const { return height_; }
  int BitsPerPixel() const { return bpp_; }
  int Stride() const { return stride_; }  // bytes per row, rows padded to 4 bytes
  uint8_t* Row(int y) { return pixels_.data() + size_t(y) * stride_; }
  const uint8_t* Row(int y) const { return pixels_.data() + size_t(y) * stride_; }
  // Colour as COLORREF 0x00BBGGRR; 1-bit pixels read 0 (black) or 0x00FFFFFF.
  uint32_t Pixel(int x, int y) const;
  void SetPixel(int x, int y, uint32_t colorref);
  bool Empty() const { return width_ <= 0 || height_ <= 0; }

 private:
  int width_ = 0, height_ = 0, bpp_ = 24, stride_ = 0;
  std::vector<uint8_t> pixels_;
};

// The one check and copy of a bitmap a host hands in: the size field must
// cover the record, bits per pixel 1, 24 or 32, sides 1..4096, a stride of at
// least one packed row and a pixel pointer. Rows are copied into our layout;
// the host's memory is not touched afterwards. Empty when any check fails.
std::optional<TBitmap> CopyBitmapFromHandle(const PVBitmap* handle);

}  // namespace pvpad
