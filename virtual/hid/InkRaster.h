#pragma once
// The pad's 1-bit ink raster and its run-length stream: bands of 8 rows, one
// byte a column (bit 0 the band's top row); stream position p is column
// p mod width of band p div width. A fragment holds at most 43 bytes: a
// non-zero byte is a column, a 0 and a count skip that many columns (never
// in the last byte, which has no room for a count).
#include <cstddef>
#include <cstdint>
#include <vector>

namespace padcom {

class TInkRaster {
 public:
  static constexpr std::size_t kFragmentSize = 43;

  TInkRaster(uint16_t width, uint16_t height);
  uint16_t Width() const { return m_width; }
  uint16_t Height() const { return m_height; }
  // Pixels outside the raster are dropped.
  void Set(int x, int y);
  bool At(int x, int y) const;
  void Line(int x0, int y0, int x1, int y1);
  void Clear();
  uint32_t StreamLength() const;
  uint8_t StreamByte(uint32_t position) const;
  // Encodes a fragment from `cursor` on into out (43 bytes), returns its
  // length; cursor moves behind it, back to 0 after the raster's end.
  uint8_t EncodeFragment(uint32_t& cursor, uint8_t* out) const;
  // One byte a pixel, row-major.
  const std::vector<uint8_t>& Pixels() const { return m_pixels; }

 private:
  uint16_t m_width, m_height;
  std::vector<uint8_t> m_pixels;
  std::vector<uint8_t> m_stream;  // the band bytes, kept with the pixels
};

}  // namespace padcom
