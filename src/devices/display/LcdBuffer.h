#pragma once
// 1-bit pixel buffers of the monochrome displays; a set bit is a dark pixel.
//   TLCDBufferV2:  rows of ceil(width / 8) bytes, the most significant bit leftmost
//   TLCDBufferHID: pages of 8 rows, one byte a column, the least significant bit on top
#include <cstdint>
#include <memory>
#include <vector>

namespace pvpad {

class TLCDBufferBase {
 public:
  virtual ~TLCDBufferBase() = default;
  virtual std::unique_ptr<TLCDBufferBase> Clone() const = 0;
  // Stores the computed index also when it lies outside Data (then false).
  virtual bool GetByteIndex(int32_t x, int32_t y, int64_t& byteIndex) const = 0;
  virtual int GetBitIndex(int32_t x, int32_t y) const = 0;

  void AssignTo(TLCDBufferBase& buffer) const;
  void SetPixel(int32_t x, int32_t y);
  void ResetPixel(int32_t x, int32_t y);
  // Non-zero when set; 0 for a pixel outside the buffer.
  uint8_t GetPixel(int32_t x, int32_t y) const;
  void Clear();

  int32_t Width = 0, Height = 0;
  std::vector<uint8_t> Data;

 protected:
  TLCDBufferBase(int32_t width, int32_t height) : Width(width), Height(height) {}
  bool Index(int32_t x, int32_t y, size_t& index) const;
};

class TLCDBufferV2 final : public TLCDBufferBase {
 public:
  TLCDBufferV2(int32_t width, int32_t height);
  std::unique_ptr<TLCDBufferBase> Clone() const override;
  bool GetByteIndex(int32_t x, int32_t y, int64_t& byteIndex) const override;
  int GetBitIndex(int32_t x, int32_t y) const override;
};

class TLCDBufferHID final : public TLCDBufferBase {
 public:
  TLCDBufferHID(int32_t width, int32_t height);
  std::unique_ptr<TLCDBufferBase> Clone() const override;
  bool GetByteIndex(int32_t x, int32_t y, int64_t& byteIndex) const override;
  int GetBitIndex(int32_t x, int32_t y) const override;
};

}  // namespace pvpad
