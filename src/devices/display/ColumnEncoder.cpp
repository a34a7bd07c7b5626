/*
 * Packs a picture into the column format and back. Encode reads pixels through ImgHandler and
 * turns each into one bit by brightness. It stores one byte per column of each 8-row band, in a
 * Buffer sized by AllocateBuffer for the rectangle. Decode writes Buffer's bits back over the
 * whole picture as black or white pixels.
 */
#include "devices/display/ColumnEncoder.h"

#include <stdexcept>

namespace pvpad {
namespace {

constexpr uint32_t kWhite = 0x00FFFFFF;
// Example: (127, 127, 127) sums to 381 and is dark; (128, 127, 127) sums to 382 and is light.
constexpr uint32_t kDarkSum = 381;  // red + green + blue at most this is dark

// Rounds up: 10 rows give 2 bands; zero or negative heights give 0.
int64_t Bands(int64_t height) { return height > 0 ? (height + 7) / 8 : 0; }

}  // namespace

uint32_t TBE_ImgHandlerBitmap::GetRGB(int32_t x, int32_t y) const {
  // Pixels outside the bitmap read as white, so they encode as clear bits.
  if (x < 0 || y < 0 || x >= Bitmap.Width() || y >= Bitmap.Height()) return kWhite;
  return Bitmap.Pixel(x, y);
}

void TBE_ImgHandlerBitmap::SetRGB(int32_t x, int32_t y, uint32_t color) { Bitmap.SetPixel(x, y, color); }

void TBitmapEncoderBase::AllocateBuffer(const TEncoderRect& rect) {
  // 64-bit so Right - Left + 1 cannot overflow; an empty or inverted rectangle gives a zero-size
  // buffer.
  const int64_t w = int64_t(rect.Right) - rect.Left + 1;
  const int64_t size = w > 0 ? Bands(int64_t(rect.Bottom) - rect.Top + 1) * w : 0;
  FBufferSize = uint32_t(size);
  Buffer.assign(size_t(size), 0);
}

void TBitmapEncoderBase::Encode() {
  Encode({0, 0, ImgHandler->GetImageWidth() - 1, ImgHandler->GetImageHeight() - 1});
}

void TBitmapEncoderColumn::Encode(const TEncoderRect& rect) {
  AllocateBuffer(rect);
  const int64_t w = int64_t(rect.Right) - rect.Left + 1;
  const int64_t bands = Bands(int64_t(rect.Bottom) - rect.Top + 1);
  for (int64_t b = 0; b < bands; ++b)
    for (int64_t c = 0; c < w; ++c) {
      uint8_t byte = 0;
      for (int i = 0; i < 8; ++i) {
        // Shifting before each OR leaves the first row read in bit 0 after eight steps, so row i
        // ends in bit i.
        byte = uint8_t(byte >> 1);
        const int64_t x = rect.Left + c, y = rect.Top + 8 * b + i;
        // Rows past Bottom in the last band count as white: for a height of 10, band 1 holds rows
        // 8 and 9 and six clear bits.
        const uint32_t color = y <= rect.Bottom ? ImgHandler->GetRGB(int32_t(x), int32_t(y)) : kWhite;
        if ((color & 0xFF) + ((color >> 8) & 0xFF) + ((color >> 16) & 0xFF) <= kDarkSum) byte |= 0x80;
      }
      const int64_t index = b * w + c;
      if (index >= int64_t(FBufferSize) || index >= int64_t(Buffer.size()))
        throw std::out_of_range("TBitmapEncoderColumn.Encode: range checking error.");
      Buffer[size_t(index)] = byte;
    }
}

void TBitmapEncoderColumn::Decode() {
  // Decode goes by the whole picture's width and height, so Buffer must have been encoded with the
  // picture's width.
  FBufferSize = uint32_t(Buffer.size());
  const int64_t w = ImgHandler->GetImageWidth(), bands = Bands(ImgHandler->GetImageHeight());
  for (int64_t i = 0; i < bands; ++i)
    for (int64_t j = 0; j < w; ++j) {
      const int64_t index = j + w * i;
      if (index >= int64_t(FBufferSize)) throw std::out_of_range("TBitmapEncoderColumn.Decode: range checking error.");
      for (int k = 0; k < 8; ++k)
        ImgHandler->SetRGB(int32_t(j), int32_t(8 * i + k), (Buffer[size_t(index)] >> k) & 1 ? 0 : kWhite);
    }
}

}  // namespace pvpad
