#pragma once
// Live ink on the host's canvas: one-pixel steps along each segment, each step
// blended into four pixels by its fractional position. Shared by every pen
// reader that draws while it captures. Callers hold CanvasLock.
#include <cstdint>

struct PVCanvas;

namespace pvpad {

class TInkStroke {
 public:
  void MoveTo(float x, float y) {
    FLastX = x;
    FLastY = y;
  }
  // Pressure 0..127; color COLORREF (0x00BBGGRR). Moves of one pixel or less
  // draw nothing and keep the last point, so short moves add up.
  void LineTo(uint8_t pressure, uint32_t color, const PVCanvas& canvas, float x, float y);
  float LastX() const { return FLastX; }
  float LastY() const { return FLastY; }

  // Ink over background with the weight; both and the result COLORREF.
  static uint32_t BlendInkColor(uint32_t ink, uint32_t background, double weight, uint8_t pressure);

 private:
  void PlotInkPixel(const PVCanvas& canvas, float x, float y);
  void BlendPixel(const PVCanvas& canvas, int64_t ix, int64_t iy, double weight);

  float FLastX = 0, FLastY = 0;
  uint8_t FPressure = 0;
  uint32_t FColor = 0;
};

}  // namespace pvpad
