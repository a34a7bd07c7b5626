/*
 * Puts the extra sign image of the capture start data (SignImageEx) onto the HID pads, or clears
 * the first-generation pad when no default picture is asked. A picture in page layout is read byte
 * by byte with PageByte and cut by SendPagePieces into pieces that end at page ends. The first
 * generation sends them as column writes, while the third generation and the black-and-white
 * models write them into the pad's frame buffer after switching it to sign preparation. Other
 * pictures go through DrawSignImageEx. The ink-only driver option picks OR over replace for every
 * piece.
 */
#include "devices/display/LcdHlHid.h"

#include <PVPad.h>

#include <exception>
#include <string>

#include "base/FileLog.h"
#include "devices/display/LcdVG.h"
#include "devices/display/Resample.h"
#include "model/PadDimension.h"
#include "state/DriverGlobals.h"

namespace pvpad {
namespace {

// Matches TLCDVGV3::kRangeSize, so the start bitmap is cut the same way as normal drawings.
constexpr int32_t kFrameBytesPerPiece = 50;  // third generation
// The black-and-white models use the full 57 bytes that command 211 takes.
constexpr int32_t kSignBitmapBytesPerPiece = TLCDPadPort::kMaxFrameBytes;

// False before the driver globals are installed, so pieces then replace the pad's picture.
bool ImageInkOnly() {
  const DriverGlobals* g = InstalledGlobals();
  return g != nullptr && (g->DriverOptions.load() & PVPAD_OPT_IMAGE_INK_ONLY) != 0;
}

// Page layout is recognised by the dynamic type alone: a TLCDBufferHID or a subclass of it counts,
// and a row buffer such as TLCDBufferV2 does not.
bool IsPageLayout(const TLCDBufferBase& picture) { return dynamic_cast<const TLCDBufferHID*>(&picture) != nullptr; }

// Frame-buffer pieces of a picture over `pages` pages of a display `width` wide.
bool SendFramePieces(TLCDPadPort& port, const TLCDBufferBase& picture, int32_t width, int32_t pages,
                     int32_t maxBytes) {
  const uint8_t mode = ImageInkOnly() ? TLCDPadPort::kWriteOr : TLCDPadPort::kWriteReplace;
  return SendPagePieces(
      width, pages, maxBytes, [&](int32_t column, int32_t page) { return PageByte(picture, column, page); },
      [&](int32_t column, int32_t page, const uint8_t* bytes, uint16_t count) {
        // Frame buffer address is page * width + column; for example, width 320, page 3 and column
        // 64 give 1024. An address past 0xFFFF answers false, which stops the remaining pieces
        // instead of wrapping the 16-bit address.
        const int64_t address = int64_t(page) * width + column;
        return address <= 0xFFFF && port.LcdWriteFrameBuffer(uint16_t(address), count, bytes, mode);
      });
}

}  // namespace

// Bit k of the byte is pixel row page * 8 + k in that column; for example, page 2 with bit 3 reads
// row 19, and a dark pixel sets the bit.
uint8_t PageByte(const TLCDBufferBase& picture, int32_t column, int32_t page) {
  uint8_t byte = 0;
  for (int bit = 0; bit < 8; ++bit)
    if (BufferPixel(picture, column, page * 8 + bit)) byte = uint8_t(byte | (1u << bit));
  return byte;
}

// Does nothing when screen clearing is switched off or the display or its data is missing; the
// saved text is not used here.
void TLCDHLHID::Clear(bool defaultPicture, bool savedImage, bool /*savedText*/) {
  if (!ClearScreenEnabled || !LCD || !LCDHLData) return;
  // Only a TLCDHID low-level object yields a port; with any other display nothing is sent at all.
  auto* hid = dynamic_cast<TLCDHID*>(LCD);
  TLCDPadPort* port = hid ? hid->HIDDevice : nullptr;
  const TLCDBufferBase* extra = LCDHLData->SignImageEx.get();
  // The extra image takes precedence when it exists and the saved image is asked for; otherwise
  // the pad is cleared only when no default picture is wanted.
  if (extra && port && savedImage) {
    if (!IsPageLayout(*extra)) {
      DrawSignImageEx();
      return;
    }
    const uint8_t mode = ImageInkOnly() ? TLCDPadPort::kDrawOr : TLCDPadPort::kDrawReplace;
    SendPagePieces(
        LCD->Width(), LCD->Height() / 8, TLCDHID::kRangeSize,
        [&](int32_t column, int32_t page) { return PageByte(*extra, column, page); },
        [&](int32_t column, int32_t page, const uint8_t* bytes, uint16_t count) {
          // A false answer from the pad stops the remaining pieces; the overall result is not
          // checked.
          return port->LcdWriteColumns(uint16_t(column), uint16_t(page), bytes, count, mode);
        });
  } else if (!defaultPicture && port) {
    // DrawMode 2 with no bytes clears the whole display.
    port->LcdWriteColumns(0, 0, nullptr, 0, TLCDPadPort::kDrawClear);
  }
}

void TLCDHLVGV3::WriteBitmap(bool savedImage, bool /*savedText*/) {
  try {
    auto* v3 = dynamic_cast<TLCDVGV3*>(LCD);
    if (!v3 || !LCDHLData || !LCDHLData->SignImageEx || !savedImage) return;
    const TLCDBufferBase& extra = *LCDHLData->SignImageEx;
    // Must come before the writes: with showOnSign the next sign mode shows what is written into
    // the frame buffer now.
    v3->HIDDevice->LcdPrepareSignature(true);
    if (IsPageLayout(extra))
      SendFramePieces(*v3->HIDDevice, extra, LCD->Width(), LCD->Height() / 8, kFrameBytesPerPiece);
    else
      DrawSignImageEx();
  } catch (const std::exception& e) {
    // Exceptions stay here and are only logged, as the interface promises.
    GetFileLog().AddLine(std::string("TLCDHLVGV3.WriteBitmap: exception occurred. ") + e.what());
  }
}

TLCDBufferHID TLCDHLVGEncrypted_BW::ResizeSignImage() const {
  // A 0 x 0 buffer stands for no picture.
  if (!LCDHLData || !LCDHLData->SignImageEx) return TLCDBufferHID(0, 0);
  TPadDimension dimension;
  GetPadDimensions(GetDeviceKind(), 0, dimension);
  int32_t w = dimension.LcdWidthLogical, h = dimension.LcdHeightLogical;
  // Falls back to the display's own sides when the pad's dimension table gives no logical size.
  if ((w == 0 || h == 0) && LCD) {
    w = LCD->Width();
    h = LCD->Height();
  }
  return ResizePagePicture(*LCDHLData->SignImageEx, w, h, dimension.LcdWidthPhysical, dimension.LcdHeightPhysical,
                           FDisplacementY);
}

void TLCDHLVGEncrypted_BW::WriteBitmap(bool savedImage, bool /*savedText*/) {
  try {
    auto* bw = dynamic_cast<TLCDVGEncrypted_BW*>(LCD);
    if (!bw || !LCDHLData || !LCDHLData->SignImageEx || !savedImage) return;
    // Works on a resized copy, so the host's stored image keeps its size.
    const TLCDBufferHID picture = ResizeSignImage();
    TLCDPadPort& port = bw->GetHid();
    port.LcdPrepareSignature(true);
    // Pages are rounded up, so a last partial page is sent too; for example, a height of 60 gives
    // 8 pages.
    SendFramePieces(port, picture, LCD->Width(), (LCD->Height() + 7) / 8, kSignBitmapBytesPerPiece);
  } catch (const std::exception& e) {
    GetFileLog().AddLine(std::string("TLCDHLVGEncrypted_BW.WriteBitmap: exception occurred. ") + e.what());
  }
}

}  // namespace pvpad

namespace pvpad {

int32_t TLCDHLVGTinzel::DrawImageEx(uint16_t imageKind, uint16_t, uint16_t, const PVBitmap*) {
  return imageKind >= 2 && imageKind <= 5 ? -1 : 0;
}

}  // namespace pvpad
