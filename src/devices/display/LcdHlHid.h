#pragma once
// The high-level displays of the HID pads with a monochrome display.
//   TLCDHLHID             first generation: Clear shows the extra sign image
//                         (page layout: 32-byte pieces of command 10), or clears
//                         the pad when no default picture is asked
//   TLCDHLVGV3            third generation: WriteBitmap puts the extra sign image
//                         into the pad's sign bitmap (50-byte pieces of 211)
//   TLCDHLVGEncrypted_BW  black-and-white models: WriteBitmap scales the logical
//                         picture to the physical display (Lanczos3), moves it
//                         down, and sends it over the logical pages (57 bytes)
//   TLCDHLVGTinzel        colour pads: draws nothing; their pictures are the
//                         document viewer's and the sign page's
// Pieces end at page ends. The extra image is read through its own sides,
// white outside them, whatever size the host gave it.
#include <algorithm>
#include <cstdint>
#include <vector>

#include "devices/display/LcdHl.h"
#include "devices/display/LcdPadPort.h"
#include "model/DeviceKind.h"

namespace pvpad {

class TLCDHLHID final : public TLCDHLBase2 {
 public:
  using TLCDHLBase2::TLCDHLBase2;
  void Clear(bool defaultPicture, bool savedImage, bool savedText) override;
};

// What the capture start asks of the pads that keep a sign bitmap.
class TLCDHLStartBitmap {
 public:
  virtual ~TLCDHLStartBitmap() = default;
  // Never throws: failures are logged.
  virtual void WriteBitmap(bool savedImage, bool savedText) = 0;
};

class TLCDHLVGV3 final : public TLCDHLBase2, public TLCDHLStartBitmap {
 public:
  using TLCDHLBase2::TLCDHLBase2;
  // The pad's picture is its sign bitmap, written by WriteBitmap.
  void Clear(bool, bool, bool) override {}
  void WriteBitmap(bool savedImage, bool savedText) override;
};

class TLCDHLVGEncrypted_BW : public TLCDHLBase2, public TLCDHLStartBitmap {
 public:
  using TLCDHLBase2::TLCDHLBase2;
  void Clear(bool, bool, bool) override {}
  void WriteBitmap(bool savedImage, bool savedText) override;
  // The extra sign image at the physical size, in the page layout; the
  // stored image stays as the host set it. Empty when there is none.
  TLCDBufferHID ResizeSignImage() const;
  virtual TDeviceKind GetDeviceKind() const = 0;

 protected:
  int32_t FDisplacementY = 0;
};

class TLCDHLVGRoamix final : public TLCDHLVGEncrypted_BW {
 public:
  explicit TLCDHLVGRoamix(TLCDHLData* data) : TLCDHLVGEncrypted_BW(data) { FDisplacementY = 3; }
  TDeviceKind GetDeviceKind() const override { return dkVireoGlyphRoamix; }
};
class TLCDHLVGVintor final : public TLCDHLVGEncrypted_BW {
 public:
  using TLCDHLVGEncrypted_BW::TLCDHLVGEncrypted_BW;
  TDeviceKind GetDeviceKind() const override { return dkVireoGlyphVintor; }
};
class TLCDHLVGVitalix final : public TLCDHLVGEncrypted_BW {
 public:
  using TLCDHLVGEncrypted_BW::TLCDHLVGEncrypted_BW;
  TDeviceKind GetDeviceKind() const override { return dkVireoGlyphVitalix; }
};

class TLCDHLVGTinzel final : public TLCDHLBase {
 public:
  // `device` is borrowed: the display goes before the pad object does.
  TLCDHLVGTinzel(TLCDHLData* data, TLCDPadPort& device) : TLCDHLBase(data), FDevice(device) {}
  void Clear(bool, bool, bool) override {}
  void DrawImage(uint16_t, uint16_t, const TBitmap&) override {}
  // Kinds 0 and 1 and from 6 on do nothing (0); 2-5 are refused during a capture (-1).
  int32_t DrawImageEx(uint16_t imageKind, uint16_t x, uint16_t y, const PVBitmap* image) override;
  int16_t TextOut(uint16_t, uint16_t, std::string_view) override { return 0; }
  void LineOut(uint16_t, uint16_t, uint16_t, uint16_t) override {}
  TLCDPadPort& Device() const { return FDevice; }

 private:
  TLCDPadPort& FDevice;
};

// The pieces of a page picture: pages [0, pages), columns [0, width), at most
// `maxBytes` a piece, each ending at its page's end; `byteAt(column, page)`
// gives a byte, `send(column, page, bytes, count)` sends a piece and answers
// false to stop. False when a piece was refused.
template <class ByteAt, class Send>
bool SendPagePieces(int32_t width, int32_t pages, int32_t maxBytes, ByteAt&& byteAt, Send&& send) {
  std::vector<uint8_t> piece;
  for (int32_t page = 0; page < pages; ++page)
    for (int32_t column = 0; column < width;) {
      const int32_t n = std::min(width - column, maxBytes);
      piece.resize(size_t(n));
      for (int32_t k = 0; k < n; ++k) piece[size_t(k)] = byteAt(column + k, page);
      if (!send(column, page, piece.data(), uint16_t(n))) return false;
      column += n;
    }
  return true;
}

// The byte of column `column`, page `page` of a picture through its own sides: 0 outside.
uint8_t PageByte(const TLCDBufferBase& picture, int32_t column, int32_t page);

}  // namespace pvpad
