/*
 * Stores and addresses the 1-bit pixels of the two buffer layouts. The base class bounds-checks
 * coordinates in Index, then asks the layout's GetByteIndex and GetBitIndex where the pixel lives.
 * SetPixel, ResetPixel and GetPixel all go through that check, so out-of-range coordinates are
 * ignored or read as 0. Clone builds a 0x0 buffer of the same layout and copies the size and bytes
 * into it with AssignTo.
 */
#include "devices/display/LcdBuffer.h"

#include <algorithm>

namespace pvpad {
namespace {

// The product is taken in size_t, so large sides cannot overflow int. It is 0 when either side is
// zero or negative, so a bad size yields an empty Data.
size_t Sized(int32_t a, int32_t b) { return a > 0 && b > 0 ? size_t(a) * size_t(b) : 0; }

}  // namespace

void TLCDBufferBase::AssignTo(TLCDBufferBase& buffer) const {
  buffer.Width = Width;
  buffer.Height = Height;
  buffer.Data = Data;
}

bool TLCDBufferBase::Index(int32_t x, int32_t y, size_t& index) const {
  // Coordinates outside the picture would alias other pixels of the layout.
  if (x < 0 || y < 0 || x >= Width || y >= Height) return false;
  int64_t i = 0;
  // The layout's own check against Data's length guards reads even if Width and Height ask for
  // more bytes than Data holds.
  if (!GetByteIndex(x, y, i)) return false;
  index = size_t(i);
  return true;
}

void TLCDBufferBase::SetPixel(int32_t x, int32_t y) {
  if (size_t i; Index(x, y, i)) Data[i] = uint8_t(Data[i] | (1u << GetBitIndex(x, y)));
}

void TLCDBufferBase::ResetPixel(int32_t x, int32_t y) {
  if (size_t i; Index(x, y, i)) Data[i] = uint8_t(Data[i] & ~(1u << GetBitIndex(x, y)));
}

uint8_t TLCDBufferBase::GetPixel(int32_t x, int32_t y) const {
  if (size_t i; Index(x, y, i)) return uint8_t(Data[i] & (1u << GetBitIndex(x, y)));
  return 0;
}

void TLCDBufferBase::Clear() { std::fill(Data.begin(), Data.end(), uint8_t{0}); }

TLCDBufferV2::TLCDBufferV2(int32_t width, int32_t height) : TLCDBufferBase(width, height) {
  // Each row is rounded up to whole bytes: width 20, height 3 gives (20+7)/8 = 3 bytes a row, 9
  // bytes in all.
  Data.assign(Sized((std::max(width, 0) + 7) / 8, height), 0);
}

std::unique_ptr<TLCDBufferBase> TLCDBufferV2::Clone() const {
  auto copy = std::make_unique<TLCDBufferV2>(0, 0);
  AssignTo(*copy);
  return copy;
}

bool TLCDBufferV2::GetByteIndex(int32_t x, int32_t y, int64_t& byteIndex) const {
  // Bits are counted across the whole picture, so rows are packed with no padding. Example: width
  // 16, x 10, y 2 gives (32+10)>>3 = 5, and bit 7-2 = 5.
  byteIndex = (int64_t(y) * Width + x) >> 3;
  return byteIndex >= 0 && byteIndex < int64_t(Data.size());
}

int TLCDBufferV2::GetBitIndex(int32_t x, int32_t) const { return 7 - (x & 7); }

TLCDBufferHID::TLCDBufferHID(int32_t width, int32_t height) : TLCDBufferBase(width, height) {
  Data.assign(Sized((std::max(height, 0) + 7) / 8, width), 0);
}

std::unique_ptr<TLCDBufferBase> TLCDBufferHID::Clone() const {
  auto copy = std::make_unique<TLCDBufferHID>(0, 0);
  AssignTo(*copy);
  return copy;
}

bool TLCDBufferHID::GetByteIndex(int32_t x, int32_t y, int64_t& byteIndex) const {
  // Picks page y/8 of Width bytes, then column x. Example: width 128, x 5, y 19 gives page 2, byte
  // 261 and bit 19&7 = 3.
  byteIndex = int64_t(y >> 3) * Width + x;
  return byteIndex >= 0 && byteIndex < int64_t(Data.size());
}

int TLCDBufferHID::GetBitIndex(int32_t, int32_t y) const { return y & 7; }

}  // namespace pvpad
