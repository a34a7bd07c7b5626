/*
 * Draws live ink on the host's canvas. LineTo walks a segment in unit steps, PlotInkPixel spreads
 * each step over a two-by-two block of pixels by its fractional position, and BlendPixel mixes the
 * ink into each pixel with a weight that pen pressure scales.
 */
#include "capture/InkStroke.h"

#include <algorithm>
#include <cmath>

#include "PVPad.h"
#include "record/BioData.h"

namespace pvpad {

uint32_t TInkStroke::BlendInkColor(uint32_t ink, uint32_t background, double weight, uint8_t pressure) {
  // Pressure sets the ink's share: 35 gives 0.25, 127 about 0.74 and 0 about 0.06, and weight then
  // scales it. Example: black ink on white, pressure 35, weight 1: each channel is 255 × 0.75 =
  // 191.25, rounded to 191.
  const double w = ((double(pressure) - 35) * 0.5 / 93 + 0.25) * weight;
  uint32_t out = 0;
  for (int shift = 0; shift <= 16; shift += 8) {
    const double v = double((ink >> shift) & 0xFF) * w + (1 - w) * double((background >> shift) & 0xFF);
    int64_t c = RoundHalfEven(v);
    c = c < 0 ? 0 : c > 255 ? 255 : c;
    out |= uint32_t(c) << shift;
  }
  return out;
}

void TInkStroke::BlendPixel(const PVCanvas& canvas, int64_t ix, int64_t iy, double weight) {
  // The host's size fields are outside input: every pixel is checked against them.
  if (ix < 0 || iy < 0 || ix >= canvas.width || iy >= canvas.height || !canvas.pixels) return;
  const int bytes = canvas.bitsPerPixel / 8;
  if (bytes != 3 && bytes != 4) return;
  if (canvas.stride < canvas.width * bytes) return;
  auto* p = static_cast<uint8_t*>(canvas.pixels) + iy * canvas.stride + ix * bytes;
  // Pixel bytes are B, G, R; COLORREF holds R in the low byte.
  const uint32_t bg = uint32_t(p[2]) | uint32_t(p[1]) << 8 | uint32_t(p[0]) << 16;
  const uint32_t c = BlendInkColor(FColor, bg, weight, FPressure);
  p[2] = uint8_t(c);
  p[1] = uint8_t(c >> 8);
  p[0] = uint8_t(c >> 16);
}

void TInkStroke::PlotInkPixel(const PVCanvas& canvas, float x, float y) {
  const double ix = std::trunc(double(x)), iy = std::trunc(double(y));
  const double fx = x - ix, fy = y - iy;
  // At an integer point t is 0 and t2 is 0.5: the pixel itself gets full weight, the pixels below
  // and to the right get half each, and the diagonal pixel gets none.
  const double t = (fx + fy) * 0.5, t2 = (1 + fy - fx) * 0.5;
  const auto px = int64_t(ix), py = int64_t(iy);
  BlendPixel(canvas, px, py, 1 - t);
  BlendPixel(canvas, px + 1, py + 1, t);
  BlendPixel(canvas, px, py + 1, t2);
  BlendPixel(canvas, px + 1, py, 1 - t2);
}

void TInkStroke::LineTo(uint8_t pressure, uint32_t color, const PVCanvas& canvas, float x, float y) {
  const float dx = x - FLastX, dy = y - FLastY;
  const float d2 = dx * dx + dy * dy;
  if (!(d2 > 1.0f)) return;  // also a NaN from a broken transform
  FPressure = pressure;
  FColor = color;
  const float len = std::sqrt(d2);
  const float sx = dx / len, sy = dy / len;
  float px = FLastX, py = FLastY;
  // A canvas point far outside the host's pixels is not stepped through.
  const float limit = float(canvas.width) + float(canvas.height) + 4.0f;
  // Example: from (0,0) to (3,4) the length is 5, so five steps of (0.6, 0.8) end on the target.
  // The cap limits the steps to four times (width + height + 4).
  const auto steps = int64_t(std::min(len, limit * 4.0f));
  for (int64_t k = 1; k <= steps; ++k) {
    px += sx;
    py += sy;
    PlotInkPixel(canvas, px, py);
    PlotInkPixel(canvas, px + 0.5f, py - 0.5f);
  }
  // The end point is kept even when the cap cut the steps short.
  FLastX = x;
  FLastY = y;
}

}  // namespace pvpad
