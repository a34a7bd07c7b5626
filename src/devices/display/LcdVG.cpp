/*
 * Drives the HID pads' monochrome displays. Pixels only change a TLCDBufferHID page buffer.
 * FlushPixels walks the buffer page by page in pieces of at most the range size, handing each
 * piece to SendRange, which each generation maps to its pad command. DrawImage sets delayed write
 * mode for the drawing through a scope object that restores the caller's mode. The ink-only option
 * decides both whether white pixels reset the buffer and whether pieces are ORed into the pad's
 * picture. The encrypted models scale the image to the physical size first.
 */
#include "devices/display/LcdVG.h"

#include <PVPad.h>

#include <algorithm>
#include <cstdio>
#include <exception>
#include <string>
#include <utility>

#include "base/FileLog.h"
#include "devices/display/Resample.h"
#include "platform/Bitmap.h"
#include "state/DriverGlobals.h"

namespace pvpad {
namespace {

// The write mode given back on every way out of a drawing.
class TWriteModeScope {
 public:
  // Keeps the mode that SetWriteMode returns; the destructor restores it on a normal exit and when
  // an exception passes through.
  TWriteModeScope(TLCDBase& lcd, LCDWriteModeType mode) : FLcd(lcd), FOld(lcd.SetWriteMode(mode)) {}
  ~TWriteModeScope() { FLcd.SetWriteMode(FOld); }
  TWriteModeScope(const TWriteModeScope&) = delete;
  TWriteModeScope& operator=(const TWriteModeScope&) = delete;

 private:
  TLCDBase& FLcd;
  LCDWriteModeType FOld;
};

}  // namespace

// Gives back the previous mode, as the scope object needs.
LCDWriteModeType TLCDVGBase::SetWriteMode(LCDWriteModeType mode) {
  // Nothing is ever pending here: pixels wait in the buffer for FlushPixels.
  return std::exchange(WriteMode, mode);
}

void TLCDVGBase::SetPixel(uint16_t x, uint16_t y) {
  if (Buffer) Buffer->SetPixel(x, y);
}

void TLCDVGBase::ResetPixel(uint16_t x, uint16_t y) {
  if (Buffer) Buffer->ResetPixel(x, y);
}

// At least 1 byte per piece, so FlushPixels always moves on.
TLCDVGBW::TLCDVGBW(int32_t width, int32_t height, int32_t maxBytesCount)
    : TLCDVGBase(width, height), FMaxBytesCount(std::max(maxBytesCount, 1)) {
  Buffer = std::make_unique<TLCDBufferHID>(width, height);
}

bool TLCDVGBW::InkOnly() {
  const DriverGlobals* g = InstalledGlobals();
  return g != nullptr && (g->DriverOptions.load() & PVPAD_OPT_IMAGE_INK_ONLY) != 0;
}

void TLCDVGBW::DrawImage(uint16_t x, uint16_t y, const TBitmap& image) {
  // Read once, so one drawing does not mix reset and kept pixels.
  const bool keep = InkOnly();
  {
    TWriteModeScope mode(*this, wmDelayed);
    for (int i = 0; i < image.Height(); ++i)
      for (int j = 0; j < image.Width(); ++j) {
        const int px = x + j, py = y + i;
        if (px > 0xFFFF || py > 0xFFFF) continue;
        if (image.Pixel(j, i) == 0)
          SetPixel(uint16_t(px), uint16_t(py));
        else if (!keep)
          ResetPixel(uint16_t(px), uint16_t(py));
      }
    // Sends the whole buffer, not just the drawn area.
    FlushPixels();
  }
}

void TLCDVGBW::FlushPixels() {
  if (!Buffer) return;
  // One page is 8 rows. Each piece ends at a page end because n never passes width - x.
  for (int32_t y = 0; y < FHeight; y += 8)
    for (int32_t x = 0; x < FWidth;) {
      const int32_t n = std::min(FWidth - x, FMaxBytesCount);
      int64_t index = 0;
      // A piece without a byte index, or with one past 0xFFFF, is skipped and the walk goes on;
      // only a refused piece ends it.
      if (Buffer->GetByteIndex(x, y, index) && index <= 0xFFFF &&
          !SendRange(uint16_t(index), uint16_t(std::min(n, 0xFFFF))))
        return;  // a pad that stopped answering is not asked 160 times more
      x += n;
    }
}

// Clamps the size to the bytes left; for example, a 9600-byte buffer, address 9590 and size 32
// give 10 bytes.
const uint8_t* TLCDVGBW::BufferBytes(uint16_t address, uint16_t& size) const {
  if (!Buffer || address >= Buffer->Data.size()) {
    size = 0;
    return nullptr;
  }
  size = uint16_t(std::min<size_t>(size, Buffer->Data.size() - address));
  return Buffer->Data.data() + address;
}

TLCDHID::TLCDHID(TLCDPadPort& device, int32_t width, int32_t height)
    : TLCDVGBW(width, height, kRangeSize), HIDDevice(&device) {}

bool TLCDHID::SendRange(uint16_t address, uint16_t size) {
  // Guards the divisions below.
  if (FWidth <= 0) return false;
  const uint8_t* bytes = BufferBytes(address, size);
  if (!bytes) return false;
  // A byte index splits into column and page; for example, width 128 and index 300 give column 44,
  // page 2.
  return HIDDevice->LcdWriteColumns(uint16_t(address % FWidth), uint16_t(address / FWidth), bytes, size,
                                    InkOnly() ? TLCDPadPort::kDrawOr : TLCDPadPort::kDrawReplace);
}

TLCDVGV3::TLCDVGV3(TLCDPadPort& device, int32_t width, int32_t height)
    : TLCDVGBW(width, height, kRangeSize), HIDDevice(&device) {}

void TLCDVGV3::DrawImage(uint16_t x, uint16_t y, const TBitmap& image) {
  // Sign preparation without showOnSign, before any piece is written.
  HIDDevice->LcdPrepareSignature(false);
  TLCDVGBW::DrawImage(x, y, image);
}

bool TLCDVGV3::SendRange(uint16_t address, uint16_t size) {
  const uint8_t* bytes = BufferBytes(address, size);
  if (!bytes) return false;
  return HIDDevice->LcdWriteFrameBuffer(address, size, bytes,
                                        InkOnly() ? TLCDPadPort::kWriteOr : TLCDPadPort::kWriteReplace);
}

TLCDVGEncrypted_BW::TLCDVGEncrypted_BW(int32_t widthLogical, int32_t heightLogical, int32_t widthPhysical,
                                       int32_t heightPhysical)
    : TLCDVGBW(widthLogical, heightLogical, kRangeSize),
      FWidthPhysial(widthPhysical),
      FHeightPhysical(heightPhysical) {}

void TLCDVGEncrypted_BW::DrawImage(uint16_t x, uint16_t y, const TBitmap& image) {
  TFileLogBase& log = GetFileLog();
  char line[160];
  std::snprintf(line, sizeof line,
                "TLCDVGEncrypted_BW.DrawImage: entering, source width = %d, source height = %d", image.Width(),
                image.Height());
  log.AddLine(line);
  try {
    // Nearest-neighbour scaling to the physical sides; x and y are passed on unscaled.
    const TBitmap scaled = ResizeNearestOneBit(image, FWidthPhysial, FHeightPhysical);
    std::snprintf(line, sizeof line, "TLCDVGEncrypted_BW.DrawImage: entering, dest width = %d, dest height = %d",
                  scaled.Width(), scaled.Height());
    log.AddLine(line);
    GetHid().LcdPrepareSignature(false);
    TLCDVGBW::DrawImage(x, y, scaled);
  } catch (const std::exception& e) {
    log.AddLine(std::string("TLCDVGEncrypted_BW.DrawImage: exception occurred. ") + e.what());
  }
}

bool TLCDVGEncrypted_BW::SendRange(uint16_t address, uint16_t size) {
  // As the third generation does: through the frame buffer command.
  const uint8_t* bytes = BufferBytes(address, size);
  if (!bytes) return false;
  // Uses WriteMode 1 (OR) with ink-only and 0 (replace) otherwise, as the other frame buffer
  // writers do.
  return GetHid().LcdWriteFrameBuffer(address, size, bytes,
                                      InkOnly() ? TLCDPadPort::kWriteOr : TLCDPadPort::kWriteReplace);
}

}  // namespace pvpad
