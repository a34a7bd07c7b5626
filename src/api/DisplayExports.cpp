// The pad display: drawing now, and what the display shows when the next
// capture starts.
#include "api/ExportSupport.h"



namespace {

// Results of LCDImageEx as the document viewer gives them.
constexpr int32_t kViewDocError = 1;

int32_t DrawImageEx(uint16_t imageKind, const PVBitmap* image) {
  (void)image;
  // Without a capture the placeholder display answers. Kinds 2 and 3 show a
  // document page, which needs a colour pad opened as document viewer; none
  // is configured yet, so the viewer does not open. The logo, sign page and
  // sign-info foreground (kinds 1, 4, 5) come with the display families and
  // answer 0 as a conversion that stores nothing does.
  switch (imageKind) {
    case 2:
    case 3:
      return kViewDocError;
    default:
      return 0;
  }
}

}  // namespace

extern "C" {

int16_t LCDTextOut(uint16_t x, uint16_t y, const PVShortString text) {
  return Guarded("LCDTextOut", int16_t{0}, [&] {
    InitializeDLL();
    (void)x;
    (void)y;
    (void)text;  // the placeholder display writes nothing
    return int16_t{0};
  });
}

void LCDLineOut(uint16_t x1, uint16_t y1, uint16_t x2, uint16_t y2) {
  Guarded("LCDLineOut", [&] {
    InitializeDLL();
    (void)x1;
    (void)y1;
    (void)x2;
    (void)y2;
  });
}

void LCDImage(uint16_t x, uint16_t y, const PVBitmap* image) {
  Guarded("LCDImage", [&] {
    InitializeDLL();
    (void)x;
    (void)y;
    (void)image;
  });
}

int32_t LCDImageEx(uint16_t ImageKind, uint16_t x, uint16_t y, const PVBitmap* image) {
  return Guarded("LCDImageEx", int32_t{0}, [&] {
    InitializeDLL();
    (void)x;
    (void)y;
    return DrawImageEx(ImageKind, image);
  });
}

int32_t LCDImageExR(uint16_t ImageKind, uint16_t x, uint16_t y, const PVBitmap* image) {
  return Guarded("LCDImageExR", int32_t{-1}, [&] {
    InitializeDLL();
    int32_t result = -1;
    try {
      result = DrawImageEx(ImageKind, image);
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
    (void)DefaultPicture;
    (void)SavedImage;
    (void)SavedText;
  });
}

// The stored display content (sign text, sign images, default picture)
// belongs to the display data, which comes with the display families.
void SetSignText(int32_t lineNum, const PVShortString text) {
  Guarded("SetSignText", [&] {
    InitializeDLL();
    (void)lineNum;
    (void)text;
  });
}

void SetSignImage(PVBool Assign, const uint8_t image[PVPAD_SIGN_IMAGE_SIZE]) {
  Guarded("SetSignImage", [&] {
    InitializeDLL();
    (void)Assign;
    (void)image;
  });
}

void SetSignImageEx(PVBool Assign, int32_t Encoding, int32_t Width, int32_t Height,
                    const void* image, uint32_t size) {
  Guarded("SetSignImageEx", [&] {
    InitializeDLL();
    (void)Assign;
    (void)Encoding;
    (void)Width;
    (void)Height;
    (void)image;
    (void)size;
  });
}

void SetLCDMode(PVBool DefaultPicture) {
  Guarded("SetLCDMode", [&] {
    InitializeDLL();
    (void)DefaultPicture;
  });
}

void SetLCDDefaultPictureOptions(PVBool DrawFrame, PVBool DrawSignatureLine,
                                 PVBool DrawCopyrightText) {
  Guarded("SetLCDDefaultPictureOptions", [&] {
    InitializeDLL();
    (void)DrawFrame;
    (void)DrawSignatureLine;
    (void)DrawCopyrightText;
  });
}

}  // extern "C"
