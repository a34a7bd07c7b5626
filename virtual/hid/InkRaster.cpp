/*
 * Keeps the ink raster twice: one byte per pixel for lookups, and packed 8-row bands for the
 * stream. Set updates both so they always agree. Line draws through Set. EncodeFragment run-length
 * codes the band stream piece by piece, with a cursor that the caller carries between calls.
 */
#include "InkRaster.h"

#include <algorithm>
#include <cstdlib>

namespace padcom {

TInkRaster::TInkRaster(uint16_t width, uint16_t height)
    : m_width(width),
      m_height(height),
      m_pixels(std::size_t(width) * height, 0),
      m_stream(std::size_t(width) * ((std::size_t(height) + 7) / 8), 0) {}

void TInkRaster::Set(int x, int y) {
  if (x < 0 || y < 0 || x >= m_width || y >= m_height) return;
  m_pixels[std::size_t(y) * m_width + std::size_t(x)] = 1;
  // Pixel (5, 10) sets bit 2 of band 1, at stream position width + 5.
  m_stream[std::size_t(y / 8) * m_width + std::size_t(x)] |= uint8_t(1u << (y % 8));
}

bool TInkRaster::At(int x, int y) const {
  if (x < 0 || y < 0 || x >= m_width || y >= m_height) return false;
  return m_pixels[std::size_t(y) * m_width + std::size_t(x)] != 0;
}

// Bresenham's integer line: err tracks the offset from the ideal line, both end points are drawn,
// and Set clips points off the raster.
void TInkRaster::Line(int x0, int y0, int x1, int y1) {
  const int dx = std::abs(x1 - x0), sx = x0 < x1 ? 1 : -1;
  const int dy = -std::abs(y1 - y0), sy = y0 < y1 ? 1 : -1;
  int err = dx + dy;
  for (;;) {
    Set(x0, y0);
    if (x0 == x1 && y0 == y1) break;
    const int e2 = 2 * err;
    if (e2 >= dy) {
      err += dy;
      x0 += sx;
    }
    if (e2 <= dx) {
      err += dx;
      y0 += sy;
    }
  }
}

void TInkRaster::Clear() {
  std::fill(m_pixels.begin(), m_pixels.end(), 0);
  std::fill(m_stream.begin(), m_stream.end(), 0);
}

uint32_t TInkRaster::StreamLength() const { return uint32_t(m_width) * ((uint32_t(m_height) + 7) / 8); }

uint8_t TInkRaster::StreamByte(uint32_t position) const {
  return position < m_stream.size() ? m_stream[position] : 0;
}

uint8_t TInkRaster::EncodeFragment(uint32_t& cursor, uint8_t* out) const {
  const uint32_t length = StreamLength();
  // A cursor at or past the end restarts at 0.
  uint32_t position = cursor < length ? cursor : 0;
  std::size_t i = 0;
  while (i < kFragmentSize && position < length) {
    const uint8_t b = StreamByte(position);
    if (b != 0) {
      out[i++] = b;
      ++position;
      continue;
    }
    // A zero run needs two bytes, so with one byte left the fragment ends and the run waits for
    // the next call.
    if (i + 1 >= kFragmentSize) break;
    uint32_t run = 0;
    while (run < 255 && position + run < length && StreamByte(position + run) == 0) ++run;
    out[i++] = 0;
    out[i++] = uint8_t(run);
    position += run;
  }
  std::fill(out + i, out + kFragmentSize, uint8_t{0});
  // Reaching the end wraps the cursor to 0.
  cursor = position >= length ? 0 : position;
  return uint8_t(i);
}

}  // namespace padcom
