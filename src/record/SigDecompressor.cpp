/*
 * TPadBitmap stores one byte a pixel and a list of newly inked indices, which TakeNewPixels hands
 * over and empties. TSigDecompressor decodes run-length fragments into it through Ink, so each
 * pixel set for the first time is also recorded as new.
 */
#include "record/SigDecompressor.h"

#include <algorithm>
#include <stdexcept>

namespace pvpad {

TPadBitmap::TPadBitmap(int width, int height)
    : FWidth(std::max(width, 0)), FHeight(std::max(height, 0)), FArr(size_t(FWidth) * size_t(FHeight), 0) {}

void TPadBitmap::Clear() {
  std::fill(FArr.begin(), FArr.end(), 0);
  // Clear also drops new pixels not yet taken.
  FNew.clear();
}

size_t TPadBitmap::Index(int x, int y) const {
  if (x < 0 || y < 0 || x >= FWidth || y >= FHeight) throw std::out_of_range("TPadBitmap: index out of range");
  return size_t(y) * size_t(FWidth) + size_t(x);
}

bool TPadBitmap::GetAt(int x, int y) const { return FArr[Index(x, y)] != 0; }

void TPadBitmap::SetAt(int x, int y, bool value) {
  if (value) Ink(x, y);
  else FArr[Index(x, y)] = 0;
}

bool TPadBitmap::Ink(int x, int y) {
  const size_t i = Index(x, y);
  if (FArr[i]) return false;
  FArr[i] = 1;
  FNew.push_back(uint32_t(i));
  return true;
}

std::vector<uint32_t> TPadBitmap::TakeNewPixels() {
  std::vector<uint32_t> taken;
  taken.swap(FNew);
  return taken;
}

TSigDecompressor::TSigDecompressor(int width, int height) : FWidth(width), FHeight(height), FFixedWidth(width) {}

void TSigDecompressor::ApplyOddWidthFix(bool fixEnabled) {
  // An odd width is rounded up to even (101 becomes 102); an even width stays as it is.
  FFixedWidth = fixEnabled ? FWidth + (FWidth & 1) : FWidth;
}

bool TSigDecompressor::ParseDataRLE(const uint8_t (&data)[kFieldSize], TPadBitmap& bitmap, size_t len,
                                    uint32_t startPos) const {
  if (FFixedWidth <= 0) return false;
  len = std::min(len, kFieldSize);
  const int width = std::min(FWidth, bitmap.Width()), height = std::min(FHeight, bitmap.Height());
  uint32_t pos = startPos;
  bool newPixel = false;
  for (size_t i = 0; i < len;) {
    const uint8_t b = data[i];
    if (b == 0) {
      // A skip; its count is the field's next byte (none after the last).
      if (i + 1 < kFieldSize) pos += data[i + 1];
      i += 2;
      continue;
    }
    // One column of a band of 8 rows, bit 0 the top row.
    const uint32_t column = pos % uint32_t(FFixedWidth);
    // Positions run across one band of 8 rows at a time: with a fixed width of 102, pos 205 is
    // column 1 of band 2, which covers rows 16 to 23.
    const uint64_t top = uint64_t(pos / uint32_t(FFixedWidth)) * 8;
    for (int k = 0; k < 8; ++k) {
      if (!(b & (1u << k))) continue;
      const uint64_t row = top + uint64_t(k);
      // Bits in the padding column of the odd-width fix, or below the raster, are dropped.
      if (column < uint32_t(width) && row < uint64_t(height)) newPixel |= bitmap.Ink(int(column), int(row));
    }
    ++pos;
    ++i;
  }
  return newPixel;
}

}  // namespace pvpad
