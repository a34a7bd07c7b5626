#pragma once
// The 1-bit column encoding of the black-and-white displays: bands of 8 rows,
// one byte a column of a band (index band * width + column), bit i the pixel
// of row 8 * band + i, a set bit dark. The page layout of TLCDBufferHID.
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/Bitmap.h"

namespace pvpad {

// Right and bottom inclusive.
struct TEncoderRect {
  int32_t Left = 0, Top = 0, Right = -1, Bottom = -1;
};

class TBE_ImgHandlerBase {
 public:
  virtual ~TBE_ImgHandlerBase() = default;
  virtual int32_t GetImageWidth() const = 0;
  virtual int32_t GetImageHeight() const = 0;
  // COLORREF; white outside the picture, and writes there are ignored.
  virtual uint32_t GetRGB(int32_t x, int32_t y) const = 0;
  virtual void SetRGB(int32_t x, int32_t y, uint32_t color) = 0;
};

class TBE_ImgHandlerBitmap final : public TBE_ImgHandlerBase {
 public:
  explicit TBE_ImgHandlerBitmap(TBitmap& bitmap) : Bitmap(bitmap) {}
  int32_t GetImageWidth() const override { return Bitmap.Width(); }
  int32_t GetImageHeight() const override { return Bitmap.Height(); }
  uint32_t GetRGB(int32_t x, int32_t y) const override;
  void SetRGB(int32_t x, int32_t y, uint32_t color) override;

 private:
  TBitmap& Bitmap;  // not owned
};

class TBitmapEncoderBase {
 public:
  explicit TBitmapEncoderBase(TBitmap& bitmap) : ImgHandler(std::make_unique<TBE_ImgHandlerBitmap>(bitmap)) {}
  virtual ~TBitmapEncoderBase() = default;
  virtual void AllocateBuffer(const TEncoderRect& rect);
  virtual void Encode(const TEncoderRect& rect) = 0;
  // The whole picture.
  void Encode();
  uint32_t BufferSize() const { return FBufferSize; }

  std::unique_ptr<TBE_ImgHandlerBase> ImgHandler;
  std::vector<uint8_t> Buffer;

 protected:
  uint32_t FBufferSize = 0;
};

class TBitmapEncoderColumn : public TBitmapEncoderBase {
 public:
  using TBitmapEncoderBase::TBitmapEncoderBase;
  using TBitmapEncoderBase::Encode;
  // Both throw std::out_of_range when Buffer is too small for the picture.
  void Encode(const TEncoderRect& rect) override;
  void Decode();
};

}  // namespace pvpad
