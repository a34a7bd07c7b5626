/*
 * Implements two kinds of high-level display. The placeholder only stores pictures in the driver
 * globals for later use, while the monochrome classes turn bitmaps, lines and text into pixel
 * calls on the low-level display. DrawImageEx dispatches on imageKind: kind 1 stores the
 * after-sign logo in both, and on the placeholder kinds 4 and 5 store the sign page and sign-info
 * foreground under ValueLock. Drawing batches pixels by switching to delayed or accumulative write
 * mode, then flushing and restoring the previous mode. TLCDHLV2::Clear rebuilds the capture screen
 * from TLCDHLData in order: saved text, signing text, saved images, then frame and signature line.
 */
#include "devices/display/LcdHl.h"
#include "PVPad.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>

#include "base/Log.h"
#include "base/FileLog.h"
#include "devices/display/Branding.h"
#include "devices/display/RunLengthImage.h"
#include "platform/Bitmap.h"
#include "platform/Time.h"
#include "state/DriverGlobals.h"

namespace pvpad {
namespace {

constexpr uint64_t kDefaultFreeSpace = 0x200000;  // 2 MiB when the pad reports none
constexpr uint32_t kClearPause = 150;
// StoreSignPage reads this handle value as "sign on the page shown" instead of as a bitmap.
constexpr intptr_t kSignOnCurrentPage = -1;

// With the option set, non-black image pixels leave the display untouched instead of clearing it
// (see DrawImage).
bool KeepNonInkPixels() { return (Globals().DriverOptions.load() & PVPAD_OPT_IMAGE_INK_ONLY) != 0; }

// Callers turn the empty result into -1; the log line names the caller given in `who`.
std::optional<TBitmap> HostBitmap(const char* who, const PVBitmap* image) {
  std::optional<TBitmap> bitmap = CopyBitmapFromHandle(image);
  if (!bitmap) Log(std::string(who) + ": the bitmap handle is not a valid bitmap.");
  return bitmap;
}

// Pixels the default picture draws: frame, signature line, cross mark.
struct TLine {
  uint16_t x1, y1, x2, y2;
};
// Coordinates lie within a 320x240 display, which is the size Clear reads SignImage as. The frame
// runs from x 5 to 314 and y 18 to 229.
constexpr TLine kFrame[] = {{5, 18, 314, 18}, {5, 229, 314, 229}, {5, 18, 5, 229}, {314, 18, 314, 229}};
// Two rows at y 156 and 157 make a thick line, and two bands of three parallel diagonals form the
// cross at its left end.
constexpr TLine kSignatureLine[] = {{15, 156, 299, 156}, {15, 157, 299, 157}, {12, 130, 24, 162},
                                    {13, 130, 25, 162},  {14, 130, 26, 162},  {15, 130, 27, 162},
                                    {27, 130, 12, 168},  {28, 130, 13, 168},  {29, 130, 14, 168}};

}  // namespace

// An invalid handle answers -1. Without branding the copy is dropped, yet the call still answers
// 0.
int32_t StoreAfterSignLogo(const PVBitmap* image) {
  std::optional<TBitmap> bitmap = HostBitmap("LCDImageEx", image);
  if (!bitmap) return -1;
  auto& g = Globals();
  if (g.globBranding) g.globBranding->AfterSignLogo = std::move(bitmap);
  return 0;
}

int32_t TLCDHLFake::StoreSignPage(const PVBitmap* image) {
  auto& g = Globals();
  {
    std::scoped_lock hold(g.ValueLock);
    // Any earlier sign page is dropped first, so the -1 handle, a null handle and every failure
    // below all leave no stored page.
    g.SignPageStream.reset();
  }
  if (reinterpret_cast<intptr_t>(image) == kSignOnCurrentPage) {
    g.SignOnCurrentPage = true;
    return vdrSuccess;
  }
  if (!image) return vdrSuccess;
  std::optional<TBitmap> bitmap = HostBitmap("TLCDHLFake.StoreSignPage", image);
  if (!bitmap) return -1;
  TImgMaker maker(*bitmap);
  // A picture that cannot be converted is not a stored sign page.
  if (!maker.Convert(false)) return vdrError;
  // Uses the pad's free space when a callback is set. A 0 from the callback, or no callback at
  // all, falls back to 2 MiB.
  uint64_t freeSpace = g.DeviceFreeSpace ? g.DeviceFreeSpace() : 0;
  if (freeSpace == 0) freeSpace = kDefaultFreeSpace;
  const uint64_t encoded = maker.DataStream().size();
  // Both the encoded stream and an uncompressed size must fit: width rounded up to even, times
  // height, times 2. Example: 641x480 gives 642*480*2 = 616320.
  const uint64_t uncompressed = uint64_t((bitmap->Width() + 1) / 2 * 2) * uint64_t(bitmap->Height()) * 2;
  char line[160];
  if (freeSpace < encoded + uncompressed) {
    std::snprintf(line, sizeof line,
                  "TLCDHLFake.StoreSignPage: image too large (%llu bytes compressed, %llu bytes uncompressed).",
                  static_cast<unsigned long long>(encoded), static_cast<unsigned long long>(uncompressed));
    Log(line);
    return vdrImageTooLarge;
  }
  std::snprintf(line, sizeof line, "TLCDHLFake.StoreSignPage: image saved (%llu bytes), bitmap size is %ux%u pixels.",
                static_cast<unsigned long long>(encoded), unsigned(bitmap->Width()), unsigned(bitmap->Height()));
  Log(line);
  // Stream and size are stored together under ValueLock, so a reader never sees a stream with
  // another page's size.
  std::scoped_lock hold(g.ValueLock);
  g.SignPageStream = maker.DataStream();
  g.SignPageWidth = bitmap->Width();
  g.SignPageHeight = bitmap->Height();
  return vdrSuccess;
}

int32_t TLCDHLFake::StoreSignInfoForeground(const PVBitmap* image) {
  auto& g = Globals();
  // With the option set the whole foreground is encoded. Otherwise only its difference from the
  // stored sign-info background is encoded, and with no background nothing is stored but the call
  // still succeeds.
  const bool whole = (g.DriverOptions.load() & PVPAD_OPT_NO_SIGN_INFO_BACKGROUND) != 0;
  std::optional<TBitmap> background;
  {
    std::scoped_lock hold(g.ValueLock);
    // The background is copied under the lock so that the diff below runs without holding it.
    if (g.SignInfoBackground) background = *g.SignInfoBackground;
  }
  if (!background && !whole) return vdrSuccess;
  std::optional<TBitmap> bitmap = HostBitmap("TLCDHLFake.StoreSignInfoForeground", image);
  if (!bitmap) return -1;
  if (bitmap->BitsPerPixel() != 24) bitmap = CopyBitmapTo24Bit(*bitmap);
  TBitmap encodeFrom;
  if (whole) {
    encodeFrom = std::move(*bitmap);
  } else {
    TImgDiff diff;
    if (!diff.MakeDiff(*background, *bitmap)) return vdrError;
    encodeFrom = diff.Bitmap();
  }
  TImgMaker maker(encodeFrom);
  if (!maker.Convert(true)) return vdrError;
  {
    std::scoped_lock hold(g.ValueLock);
    g.SignInfoForeground.assign(maker.DataStream().begin(), maker.DataStream().end());
  }
  // Marks the stored foreground as the host's, so the default foreground is no longer used.
  g.CustomForeground = true;
  g.UseDefaultForeground = false;
  return vdrSuccess;
}

int32_t TLCDHLFake::DrawImageEx(uint16_t imageKind, uint16_t, uint16_t, const PVBitmap* image) {
  switch (imageKind) {
    case 0:
      return 0;
    case 1:
      return StoreAfterSignLogo(image);
    case 2:
    case 3:
      // The export layer shows pages on the document viewer; none here.
      return vdrError;
    case 4:
      return StoreSignPage(image);
    case 5: {
      // With a null handle StoreSignPage only drops the stored page and answers vdrSuccess, so the
      // foreground is then stored with no sign page.
      const int32_t page = StoreSignPage(nullptr);
      if (page != vdrSuccess) return page;
      return StoreSignInfoForeground(image);
    }
    // Unknown kinds answer 0, like kind 0.
    default:
      return 0;
  }
}

void TLCDHLBase2::DrawImage(uint16_t x, uint16_t y, const TBitmap& image) {
  if (!LCD) return;
  const bool keep = KeepNonInkPixels();
  // Delayed mode holds the pixels until FlushPixels; the caller's mode is restored afterwards.
  const LCDWriteModeType old = LCD->SetWriteMode(wmDelayed);
  for (int i = 0; i < image.Height(); ++i)
    for (int j = 0; j < image.Width(); ++j) {
      const int px = x + j, py = y + i;
      // Pixels past 65535 would wrap in the uint16_t cast and land near the origin, so they are
      // skipped.
      if (px > 0xFFFF || py > 0xFFFF) continue;
      // Pixel value 0 (black) sets the display pixel. Any other value clears it, unless
      // KeepNonInkPixels is on.
      if (image.Pixel(j, i) == 0)
        LCD->SetPixel(uint16_t(px), uint16_t(py));
      else if (!keep)
        LCD->ResetPixel(uint16_t(px), uint16_t(py));
    }
  LCD->FlushPixels();
  LCD->SetWriteMode(old);
}

int32_t TLCDHLBase2::DrawImageEx(uint16_t imageKind, uint16_t x, uint16_t y, const PVBitmap* image) {
  switch (imageKind) {
    case 0: {
      std::optional<TBitmap> bitmap = HostBitmap("LCDImageEx", image);
      if (!bitmap) return -1;
      DrawImage(x, y, *bitmap);
      return 0;
    }
    case 1:
      return StoreAfterSignLogo(image);
    // Kinds 2-5 answer -1 on the monochrome displays; only the placeholder handles them.
    case 2:
    case 3:
    case 4:
    case 5:
      return -1;
    default:
      return 0;
  }
}

int16_t TLCDHLBase2::TextOut(uint16_t x, uint16_t y, std::string_view text) {
  // Maps the low-level bool to the -1/0 convention. No display answers 0.
  return LCD && LCD->TextOut(x, y, text) ? int16_t(-1) : int16_t(0);
}

void TLCDHLBase2::LineOut(uint16_t x1, uint16_t y1, uint16_t x2, uint16_t y2) {
  if (!LCD) return;
  // A caller already in accumulative mode, as Clear is, keeps its mode and does its own flushing.
  // Otherwise the line is drawn in delayed mode and flushed here.
  const bool switchMode = LCD->GetWriteMode() != wmAccumulative;
  const LCDWriteModeType old = switchMode ? LCD->SetWriteMode(wmDelayed) : wmAccumulative;
  const int dx = std::abs(int(x2) - int(x1)), dy = std::abs(int(y2) - int(y1));
  const int sx = x2 >= x1 ? 1 : -1, sy = y2 >= y1 ? 1 : -1;
  const bool xMajor = dx >= dy;
  const int major = xMajor ? dx : dy, minor = xMajor ? dy : dx;
  int x = x1, y = y1;
  LCD->SetPixel(uint16_t(x), uint16_t(y));
  // Bresenham decision term. Example (0,0)-(4,2): major 4, minor 2, d starts at 0, giving
  // (0,0),(1,0),(2,1),(3,1),(4,2).
  int d = 2 * minor - major;
  for (int k = 0; k < major; ++k) {
    const bool stepMinor = d >= 1;
    d += stepMinor ? 2 * (minor - major) : 2 * minor;
    if (xMajor) {
      x += sx;
      if (stepMinor) y += sy;
    } else {
      y += sy;
      if (stepMinor) x += sx;
    }
    LCD->SetPixel(uint16_t(x), uint16_t(y));
  }
  if (switchMode) {
    LCD->FlushPixels();
    LCD->SetWriteMode(old);
  }
}

void TLCDHLBase2::DrawSignImageEx() {
  if (!LCD || !LCDHLData || !LCDHLData->SignImageEx) return;
  const TLCDBufferBase& image = *LCDHLData->SignImageEx;
  // Skips an image smaller than width*height/8 bytes (320x240 needs 9600). Pixels are only ever
  // set, so the image overlays what is already drawn.
  if (image.Data.size() < uint64_t(std::max(LCD->Width(), 0)) * uint64_t(std::max(LCD->Height(), 0)) / 8) return;
  for (int y = 0; y < LCD->Height(); ++y)
    for (int x = 0; x < LCD->Width(); ++x)
      if (image.GetPixel(x, y)) LCD->SetPixel(uint16_t(x), uint16_t(y));
  LCD->FlushPixels();
}

void TLCDHLV2::Clear(bool defaultPicture, bool savedImage, bool savedText) {
  if (!ClearScreenEnabled || !LCD || !LCDHLData) return;
  const TLCDHLData& data = *LCDHLData;
  LCD->ClearScreen();
  platform::Sleep(kClearPause);
  bool fontLoaded = false;
  // The font is loaded at most once per Clear, and only when some text is actually drawn.
  auto loadFont = [&] {
    if (!fontLoaded) LCD->Load8x8Font(BuiltinLCDFont8x8());
    fontLoaded = true;
  };
  std::string signingText;
  int32_t signingLeft = 1;
  if (const auto* branding = Globals().globBranding.get()) {
    signingText = branding->SigningText;
    signingLeft = branding->SigningTextLeft;
  }
  for (size_t i = 0; i < data.SignText.size(); ++i) {
    const std::string& row = data.SignText[i];
    size_t column = 0;
    if (savedText && !row.empty()) {
      loadFont();
      while (column < row.size() && uint8_t(row[column]) < 33) ++column;
      LCD->TextOut(uint16_t(std::min<size_t>(column, 0xFFFF)), uint16_t(i), std::string_view(row).substr(column));
    }
    // The signing text goes on row 1 only if that row has no saved text or the signing text ends
    // before it. Example: left 1 and 10 bytes against saved text at column 15 gives 11 < 15, so it
    // is drawn.
    if (defaultPicture && data.DefaultPictureDrawCopyrightText && i == 1 && !signingText.empty()) {
      const bool rowFree = !savedText || row.empty();
      if (rowFree || int64_t(signingLeft) + int64_t(signingText.size()) < int64_t(column)) {
        loadFont();
        // A left column outside 0..65535 is skipped rather than wrapped.
        if (signingLeft >= 0 && signingLeft <= 0xFFFF) LCD->TextOut(uint16_t(signingLeft), 1, signingText);
      }
    }
  }
  // Accumulative mode holds for the rest of Clear, so LineOut neither switches mode nor flushes;
  // immediate mode is set at the end.
  LCD->SetWriteMode(wmAccumulative);
  if (savedImage) {
    // SignImage is read as 240 rows of 40 bytes, least significant bit leftmost. Example: row 10,
    // byte 3, bit 2 sets pixel (26, 10).
    if (data.SignImageAssigned)
      for (int y = 0; y < 240; ++y)
        for (int b = 0; b < 40; ++b) {
          const uint8_t byte = data.SignImage[size_t(y) * 40 + size_t(b)];
          for (int k = 0; k < 8; ++k)
            if (byte & (1u << k)) LCD->SetPixel(uint16_t(8 * b + k), uint16_t(y));
        }
    DrawSignImageEx();
  }
  if (defaultPicture) {
    if (data.DefaultPictureDrawFrame)
      for (const TLine& l : kFrame) LineOut(l.x1, l.y1, l.x2, l.y2);
    if (data.DefaultPictureDrawSignatureLine)
      for (const TLine& l : kSignatureLine) LineOut(l.x1, l.y1, l.x2, l.y2);
  }
  LCD->SetWriteMode(wmImmediate);
}

}  // namespace pvpad
