#pragma once
// Paints the relaxed points of a TSmoothData as anti-aliased ink discs onto a
// 24-bit bitmap, in the shared palette's shades.
#include <array>
#include <cstddef>
#include <memory>
#include <optional>

#include "platform/Bitmap.h"
#include "record/SignaturePalette.h"

namespace pvpad {

class TSmoothData;
class TThreadSafeBoolean;

class TSmoothBitmap {
 public:
  TSmoothBitmap(int width, int height, std::shared_ptr<const TSignaturePalette> palette);
  TBitmap& Bitmap() { return FBitmap; }
  const TBitmap& Bitmap() const { return FBitmap; }
  // Drops the initial picture, forgets what was painted, fills white.
  void Reinitialize();
  // A picture of the bitmap's size to paint over (white where `picture` is none).
  void SetInitialPicture(const TBitmap* picture);
  void RevertToInitialPicture();
  // Completely: the initial picture, then every point; otherwise only the
  // points added since the last paint. Stops early when `stop` is set
  // (checked after every tenth point): false then, the bitmap showing part of
  // the points.
  bool DrawSmooth(const TSmoothData& source, bool completely, const TThreadSafeBoolean* stop);
  // The box of pixels changed since the last call (right and bottom
  // exclusive); false when nothing changed. A live preview copies only it.
  bool TakeChangedBox(int& left, int& top, int& right, int& bottom);

 private:
  void MarkAllChanged();
  void DrawDisc(float xr, float yr, double scaleX, double scaleY);
  TBitmap FBitmap;
  std::optional<TBitmap> FInitialBitmap;
  std::shared_ptr<const TSignaturePalette> FPalette;
  size_t FPreviousLength = 0;
  int FChangedLeft = 0, FChangedTop = 0, FChangedRight = 0, FChangedBottom = 0;  // empty when Right <= Left
  std::array<double, TSignaturePalette::kLast + 1> FShadeLuminance{};  // of each palette entry
};

}  // namespace pvpad
