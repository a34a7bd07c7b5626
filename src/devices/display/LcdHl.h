#pragma once
// The high-level display: what the display exports and capture control talk
// to. It turns requests into calls of its low-level display (not owned) and
// shows the prepared content of globLCDHLData when a capture starts.
#include <cstdint>
#include <string_view>

#include "devices/display/LcdBase.h"
#include "devices/display/LcdHlData.h"

struct PVBitmap;

namespace pvpad {

// Answers of the document-viewer kinds and of the sign page.
enum TViewDocResult : int32_t { vdrSuccess = 0, vdrError = 1, vdrImageTooLarge = 2 };

class TLCDHLBase {
 public:
  explicit TLCDHLBase(TLCDHLData* data) : LCDHLData(data) {}
  virtual ~TLCDHLBase() = default;
  TLCDHLBase(const TLCDHLBase&) = delete;
  TLCDHLBase& operator=(const TLCDHLBase&) = delete;

  // Clears the display and shows what a capture shows.
  virtual void Clear(bool defaultPicture, bool savedImage, bool savedText) = 0;
  virtual void DrawImage(uint16_t x, uint16_t y, const TBitmap& image) = 0;
  // `image` is the host's handle: kinds that use the picture check and copy
  // it and answer -1 (with a log line) for an invalid one.
  virtual int32_t DrawImageEx(uint16_t imageKind, uint16_t x, uint16_t y, const PVBitmap* image) = 0;
  // -1 True, 0 False.
  virtual int16_t TextOut(uint16_t x, uint16_t y, std::string_view text) = 0;
  virtual void LineOut(uint16_t x1, uint16_t y1, uint16_t x2, uint16_t y2) = 0;

  TLCDHLData* LCDHLData;    // not owned
  TLCDBase* LCD = nullptr;  // not owned
  bool ClearScreenEnabled = true;
};

// No display or no capture: draws nothing; the kinds that store pictures for
// later (after-sign logo, sign page, sign-info foreground) work here.
class TLCDHLFake final : public TLCDHLBase {
 public:
  using TLCDHLBase::TLCDHLBase;
  void Clear(bool, bool, bool) override {}
  void DrawImage(uint16_t, uint16_t, const TBitmap&) override {}
  int32_t DrawImageEx(uint16_t imageKind, uint16_t x, uint16_t y, const PVBitmap* image) override;
  int16_t TextOut(uint16_t, uint16_t, std::string_view) override { return 0; }
  void LineOut(uint16_t, uint16_t, uint16_t, uint16_t) override {}

  // The sign page of the next colour-pad capture; handle -1: sign on the page shown.
  static int32_t StoreSignPage(const PVBitmap* image);
  static int32_t StoreSignInfoForeground(const PVBitmap* image);
};

// The monochrome families' drawing.
class TLCDHLBase2 : public TLCDHLBase {
 public:
  using TLCDHLBase::TLCDHLBase;
  void DrawImage(uint16_t x, uint16_t y, const TBitmap& image) override;
  int32_t DrawImageEx(uint16_t imageKind, uint16_t x, uint16_t y, const PVBitmap* image) override;
  int16_t TextOut(uint16_t x, uint16_t y, std::string_view text) override;
  // Bresenham, both end points set.
  void LineOut(uint16_t x1, uint16_t y1, uint16_t x2, uint16_t y2) override;
  // The extra sign image, when it covers the display.
  void DrawSignImageEx();
};

// The serial pads with a display.
class TLCDHLV2 final : public TLCDHLBase2 {
 public:
  using TLCDHLBase2::TLCDHLBase2;
  void Clear(bool defaultPicture, bool savedImage, bool savedText) override;
};

// Kind 1: the branding's after-sign logo becomes a copy of the host's picture.
int32_t StoreAfterSignLogo(const PVBitmap* image);

}  // namespace pvpad
