#pragma once
// The low-level display: a 1-bit picture of one pad's display and the bytes
// or commands that put texts, pixels and images on it. TLCDFake stands in when
// there is no display.
#include <array>
#include <cstdint>
#include <memory>
#include <string_view>

#include "devices/display/LcdBuffer.h"

namespace pvpad {

class TBitmap;

enum LCDWriteModeType : uint8_t { wmImmediate = 0, wmDelayed = 1, wmAccumulative = 2 };

// 8x8 glyphs of the 256 codes, 8 bytes a code, a byte a row from the top,
// the most significant bit leftmost.
using LCDFont8x8Data = std::array<uint8_t, 2048>;
// The built-in code page 437 font (generated at build time).
const LCDFont8x8Data& BuiltinLCDFont8x8();

class TLCDBase {
 public:
  TLCDBase(int32_t width, int32_t height) : FWidth(width), FHeight(height) {}
  virtual ~TLCDBase() = default;
  TLCDBase(const TLCDBase&) = delete;
  TLCDBase& operator=(const TLCDBase&) = delete;

  // True for the "no display" stand-in.
  virtual bool IsPlaceholder() const { return false; }
  virtual void FlushPort() = 0;
  // x, y in character cells.
  virtual bool TextOut(uint16_t x, uint16_t y, std::string_view text) = 0;
  // Exactly black pixels set, all others reset.
  virtual void DrawImage(uint16_t x, uint16_t y, const TBitmap& image) = 0;
  virtual void ClearText() = 0;
  virtual void ClearScreen() = 0;
  virtual void Load8x8Font(const LCDFont8x8Data& font) = 0;
  // Returns the previous mode.
  virtual LCDWriteModeType SetWriteMode(LCDWriteModeType mode) = 0;
  virtual LCDWriteModeType GetWriteMode() const = 0;
  virtual void FlushPixels() = 0;
  virtual void SetPixel(uint16_t x, uint16_t y) = 0;
  virtual void ResetPixel(uint16_t x, uint16_t y) = 0;

  void DrawBitmap(int32_t x, int32_t y, const TBitmap& bitmap) { DrawImage(uint16_t(x), uint16_t(y), bitmap); }
  int32_t Width() const { return FWidth; }
  int32_t Height() const { return FHeight; }
  const TLCDBufferBase* PixelBuffer() const { return Buffer.get(); }

 protected:
  LCDWriteModeType WriteMode = wmImmediate;
  int32_t FWidth, FHeight;
  std::unique_ptr<TLCDBufferBase> Buffer;
};

class TLCDFake final : public TLCDBase {
 public:
  TLCDFake() : TLCDBase(0, 0) {}
  bool IsPlaceholder() const override { return true; }
  void FlushPort() override {}
  bool TextOut(uint16_t, uint16_t, std::string_view) override { return false; }
  void DrawImage(uint16_t, uint16_t, const TBitmap&) override {}
  void ClearText() override {}
  void ClearScreen() override {}
  void Load8x8Font(const LCDFont8x8Data&) override {}
  LCDWriteModeType SetWriteMode(LCDWriteModeType) override { return wmImmediate; }
  LCDWriteModeType GetWriteMode() const override { return wmImmediate; }
  void FlushPixels() override {}
  void SetPixel(uint16_t, uint16_t) override {}
  void ResetPixel(uint16_t, uint16_t) override {}
};

}  // namespace pvpad
