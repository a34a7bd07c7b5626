#pragma once
// The HID pads' monochrome displays. The picture lives in a page buffer
// (TLCDBufferHID); FlushPixels sends all of it, page by page, in pieces of
// the range size that end at page ends:
//   TLCDHID             command 10, 32 bytes: column = Address mod Width, page = Address div Width
//   TLCDVGV3            command 211, 50 bytes at Address
//   TLCDVGEncrypted_BW  command 211, 50 bytes at Address (logical display)
// With the option PVPAD_OPT_IMAGE_INK_ONLY the pieces are ORed into the pad's
// picture (DrawMode / WriteMode 1), so only ink pixels change there.
// The pad is reached through its TLCDPadPort, borrowed: the display object
// must go before the pad object does.
#include <cstdint>

#include "devices/display/LcdBase.h"
#include "devices/display/LcdPadPort.h"
#include "model/DeviceKind.h"

namespace pvpad {

// No texts on these displays; pixels only go into the buffer until FlushPixels.
class TLCDVGBase : public TLCDBase {
 public:
  using TLCDBase::TLCDBase;
  void FlushPort() override {}
  bool TextOut(uint16_t, uint16_t, std::string_view) override { return false; }
  void ClearText() override {}
  void ClearScreen() override {}
  void Load8x8Font(const LCDFont8x8Data&) override {}
  LCDWriteModeType SetWriteMode(LCDWriteModeType mode) override;
  LCDWriteModeType GetWriteMode() const override { return WriteMode; }
  void SetPixel(uint16_t x, uint16_t y) override;
  void ResetPixel(uint16_t x, uint16_t y) override;
};

class TLCDVGBW : public TLCDVGBase {
 public:
  TLCDVGBW(int32_t width, int32_t height, int32_t maxBytesCount);
  // Exactly black pixels set; the others reset, or kept with PVPAD_OPT_IMAGE_INK_ONLY.
  void DrawImage(uint16_t x, uint16_t y, const TBitmap& image) override;
  // Stops at the first piece the pad did not take.
  void FlushPixels() override;
  // `size` buffer bytes from byte index `address`; false when not sent.
  virtual bool SendRange(uint16_t address, uint16_t size) = 0;
  int32_t MaxBytesCount() const { return FMaxBytesCount; }

 protected:
  static bool InkOnly();
  const uint8_t* BufferBytes(uint16_t address, uint16_t& size) const;

  int32_t FMaxBytesCount;
};

// The first generation.
class TLCDHID final : public TLCDVGBW {
 public:
  static constexpr int32_t kRangeSize = 32;
  TLCDHID(TLCDPadPort& device, int32_t width, int32_t height);
  bool SendRange(uint16_t address, uint16_t size) override;
  TLCDPadPort* const HIDDevice;  // borrowed
};

// The third generation.
class TLCDVGV3 final : public TLCDVGBW {
 public:
  static constexpr int32_t kRangeSize = 50;
  TLCDVGV3(TLCDPadPort& device, int32_t width, int32_t height);
  // Switches the pad to sign preparation first (which ends a running sign mode).
  void DrawImage(uint16_t x, uint16_t y, const TBitmap& image) override;
  bool SendRange(uint16_t address, uint16_t size) override;
  TLCDPadPort* const HIDDevice;  // borrowed
};

// The black-and-white encrypted models: a logical buffer, a physical display.
class TLCDVGEncrypted_BW : public TLCDVGBW {
 public:
  static constexpr int32_t kRangeSize = 50;
  TLCDVGEncrypted_BW(int32_t widthLogical, int32_t heightLogical, int32_t widthPhysical, int32_t heightPhysical);
  // The image scaled without interpolation to the physical size, after the
  // switch to sign preparation; errors are logged, not passed on.
  void DrawImage(uint16_t x, uint16_t y, const TBitmap& image) override;
  bool SendRange(uint16_t address, uint16_t size) override;
  virtual TLCDPadPort& GetHid() = 0;
  int32_t WidthPhysical() const { return FWidthPhysial; }
  int32_t HeightPhysical() const { return FHeightPhysical; }

 protected:
  int32_t FWidthPhysial, FHeightPhysical;
};

// The three models; each holds its pad's port.
template <TDeviceKind Kind>
class TLCDVGEncryptedModel final : public TLCDVGEncrypted_BW {
 public:
  TLCDVGEncryptedModel(TLCDPadPort& device, int32_t widthLogical, int32_t heightLogical, int32_t widthPhysical,
                       int32_t heightPhysical)
      : TLCDVGEncrypted_BW(widthLogical, heightLogical, widthPhysical, heightPhysical), FHid(&device) {}
  TLCDPadPort& GetHid() override { return *FHid; }

 private:
  TLCDPadPort* const FHid;  // borrowed
};
using TLCDVGRoamix = TLCDVGEncryptedModel<dkVireoGlyphRoamix>;
using TLCDVGVintor = TLCDVGEncryptedModel<dkVireoGlyphVintor>;
using TLCDVGVitalix = TLCDVGEncryptedModel<dkVireoGlyphVitalix>;

}  // namespace pvpad
