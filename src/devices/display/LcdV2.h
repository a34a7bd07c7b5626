#pragma once
// The serial pads' display (TLCDV2): a byte protocol on the pad's port.
//   11                  clear the text layer        (flush, 250 ms)
//   10                  clear the pixel layer       (after 11: flush; 200 ms)
//   20+hi lo c          one byte at address A
//   50+hi lo n-2 c..c   n = 2..257 bytes from A
//   82 f0..f2047        the 8x8 font, one write   (flush, 300 ms)
// Text cells: A = row * 40 + column; pixel byte i: A = 1200 + i.
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "devices/display/LcdBase.h"

namespace pvpad {

// Where TLCDV2's bytes go: the pad's serial port, or a test's recorder.
class TLCDWriter {
 public:
  virtual ~TLCDWriter() = default;
  // Both throw on a port error.
  virtual void Write(std::string_view bytes) = 0;
  virtual void Flush() = 0;
};

class TLCDV2 final : public TLCDBase {
 public:
  static constexpr int kTextColumns = 40;
  static constexpr uint32_t kPixelBase = 1200;
  static constexpr uint32_t kMaxRun = 257;

  TLCDV2(std::unique_ptr<TLCDWriter> port, int32_t width, int32_t height);

  void FlushPort() override;
  bool TextOut(uint16_t x, uint16_t y, std::string_view text) override;
  void DrawImage(uint16_t x, uint16_t y, const TBitmap& image) override;
  void ClearText() override;
  void ClearScreen() override;
  void Load8x8Font(const LCDFont8x8Data& font) override;
  LCDWriteModeType SetWriteMode(LCDWriteModeType mode) override;
  LCDWriteModeType GetWriteMode() const override { return WriteMode; }
  void FlushPixels() override;
  void SetPixel(uint16_t x, uint16_t y) override;
  void ResetPixel(uint16_t x, uint16_t y) override;

 private:
  void Changed(int64_t index);
  void SendRun(uint32_t start, uint32_t count);
  int TextRows() const { return FHeight / 8; }

  std::unique_ptr<TLCDWriter> Port;
  std::vector<uint8_t> ChangedMap;  // a bit a buffer byte
  bool PixelsDelayed = false;
  uint32_t DelayedPixelsStart = 0, DelayedPixelsCount = 0;
};

}  // namespace pvpad
