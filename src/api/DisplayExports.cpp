// The pad display: drawing now, and what the display shows when the next
// capture starts.
#include "api/ExportSupport.h"
#include "devices/display/LcdHl.h"
#include "devices/display/LcdObjects.h"
#include "driver/DocViewer.h"
#include "platform/Bitmap.h"

namespace {

using pvpad::TLCDBase;
using pvpad::TLCDHLBase;
using pvpad::TLCDHLData;
using pvpad::WithLCD;

// Image kinds 2 and 3 are document pages; kind 3 also shows a sign button.
constexpr uint16_t kDocumentPage = 2, kDocumentPageWithSignButton = 3;

int32_t DrawImageEx(uint16_t imageKind, uint16_t x, uint16_t y, const PVBitmap* image) {
  const bool page = imageKind == kDocumentPage || imageKind == kDocumentPageWithSignButton;
  // A page outside a capture (the placeholders installed) goes to the document
  // viewer, after DisplayLock is let go: DeviceLock comes before it.
  const std::optional<int32_t> drawn = WithLCD([&](TLCDBase&, TLCDHLBase& hl) -> std::optional<int32_t> {
    // With the placeholder LCD, a page returns nullopt so that the document viewer draws it below.
    if (page && dynamic_cast<pvpad::TLCDHLFake*>(&hl) != nullptr) return std::nullopt;
    return hl.DrawImageEx(imageKind, x, y, image);
  });
  if (drawn) return *drawn;
  // No drawing result and not a page: 0. For example, kind 3 on the placeholder goes to
  // TryViewDocument(image, true, true).
  if (!page) return 0;
  return pvpad::TryViewDocument(image, imageKind == kDocumentPageWithSignButton, true);
}

// The stored content, under the same lock as the capture start that shows it.
template <class F>
void WithData(F&& f) {
  auto& g = Globals();
  // DisplayLock is held, so a capture start cannot read the content while it is half-changed.
  std::scoped_lock hold(g.DisplayLock);
  // Without stored display data, the setting is dropped without notice.
  if (g.globLCDHLData) f(*g.globLCDHLData);
}

}  // namespace

extern "C" {

int16_t LCDTextOut(uint16_t x, uint16_t y, const PVShortString text) {
  return Guarded("LCDTextOut", int16_t{0}, [&] {
    InitializeDLL();
    const std::string t = FromShortString(text);
    return WithLCD([&](TLCDBase&, TLCDHLBase& hl) { return hl.TextOut(x, y, t); });
  });
}

void LCDLineOut(uint16_t x1, uint16_t y1, uint16_t x2, uint16_t y2) {
  Guarded("LCDLineOut", [&] {
    InitializeDLL();
    WithLCD([&](TLCDBase&, TLCDHLBase& hl) { hl.LineOut(x1, y1, x2, y2); });
  });
}

void LCDImage(uint16_t x, uint16_t y, const PVBitmap* image) {
  Guarded("LCDImage", [&] {
    InitializeDLL();
    // The bitmap is copied before the LCD is taken, so an invalid handle is rejected without
    // touching the display.
    const std::optional<pvpad::TBitmap> bitmap = pvpad::CopyBitmapFromHandle(image);
    if (!bitmap) {
      Log("LCDImage: the bitmap handle is not a valid bitmap.");
      return;
    }
    WithLCD([&](TLCDBase&, TLCDHLBase& hl) { hl.DrawImage(x, y, *bitmap); });
  });
}

int32_t LCDImageEx(uint16_t ImageKind, uint16_t x, uint16_t y, const PVBitmap* image) {
  return Guarded("LCDImageEx", int32_t{0}, [&] {
    InitializeDLL();
    return DrawImageEx(ImageKind, x, y, image);
  });
}

int32_t LCDImageExR(uint16_t ImageKind, uint16_t x, uint16_t y, const PVBitmap* image) {
  // -1 is returned both when Guarded catches an exception and when the drawing code throws inside.
  return Guarded("LCDImageExR", int32_t{-1}, [&] {
    InitializeDLL();
    int32_t result = -1;
    // The inner catch keeps the log line below, which is written with -1 when drawing threw.
    try {
      result = DrawImageEx(ImageKind, x, y, image);
    } catch (const std::exception& e) {
      result = -1;
      Log(std::string("LCDImageExR: exception in globLCDHL.DrawImageEx: ") + e.what());
    }
    if (LogEnabled())
      Log("LCDImageExR(" + std::to_string(ImageKind) + ", " + std::to_string(x) + ", " +
          std::to_string(y) + ", " + std::to_string(reinterpret_cast<uintptr_t>(image)) + ") = " +
          std::to_string(uint32_t(result)));
    return result;
  });
}

void ClearLCD(PVBool DefaultPicture, PVBool SavedImage, PVBool SavedText) {
  Guarded("ClearLCD", [&] {
    InitializeDLL();
    WithLCD([&](TLCDBase&, TLCDHLBase& hl) { hl.Clear(DefaultPicture != 0, SavedImage != 0, SavedText != 0); });
  });
}

void SetSignText(int32_t lineNum, const PVShortString text) {
  Guarded("SetSignText", [&] {
    InitializeDLL();
    const std::string t = FromShortString(text);
    // Nothing is drawn now; the text is stored for the display at the next capture start.
    WithData([&](TLCDHLData& data) { data.SetSignText(lineNum, t); });
  });
}

void SetSignImage(PVBool Assign, const uint8_t image[PVPAD_SIGN_IMAGE_SIZE]) {
  Guarded("SetSignImage", [&] {
    InitializeDLL();
    WithData([&](TLCDHLData& data) { data.SetSignImage(Assign != 0, image); });
  });
}

void SetSignImageEx(PVBool Assign, int32_t Encoding, int32_t Width, int32_t Height,
                    const void* image, uint32_t size) {
  Guarded("SetSignImageEx", [&] {
    InitializeDLL();
    WithData([&](TLCDHLData& data) {
      data.SetSignImageEx(Assign != 0, Encoding, Width, Height, static_cast<const uint8_t*>(image), size);
    });
  });
}

void SetLCDMode(PVBool DefaultPicture) {
  Guarded("SetLCDMode", [&] {
    InitializeDLL();
    WithData([&](TLCDHLData& data) { data.SetMode(DefaultPicture != 0); });
  });
}

void SetLCDDefaultPictureOptions(PVBool DrawFrame, PVBool DrawSignatureLine,
                                 PVBool DrawCopyrightText) {
  Guarded("SetLCDDefaultPictureOptions", [&] {
    InitializeDLL();
    WithData([&](TLCDHLData& data) {
      data.SetDefaultPictureOptions(DrawFrame != 0, DrawSignatureLine != 0, DrawCopyrightText != 0);
    });
  });
}

}  // extern "C"
