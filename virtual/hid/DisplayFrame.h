#pragma once
// The picture on a virtual pad's monochrome display: the logical display in
// page layout (a byte a column of 8 rows, bit 0 on top, page p column x at
// p * width + x), as the pad's display commands write it:
//   first generation, 10: byte 2 DrawMode | 4 (0 replace, 1 OR, 2 clear the
//     display), 3 column, 4 page, 5-6 size <= 32, data from 7
//   encrypted pads, 211: bytes 2-3 address, 6 size <= 57, 7 mode (0 replace,
//     1 OR), data from 8
// Bytes outside the display are dropped. The encrypted pads also keep a sign
// bitmap: mode 3 (sign preparation) clears the picture, mode 4 keeps a copy of
// it as the sign bitmap, mode 0 drops that.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "model/ModelTable.h"
#include "model/PadDimensionRows.h"

namespace padcom {

class TDisplayFrame {
 public:
  TDisplayFrame() = default;
  TDisplayFrame(int width, int height);

  void WriteColumns(uint32_t column, uint32_t page, const uint8_t* data, std::size_t size, uint8_t drawMode);
  void WriteAddress(std::size_t address, const uint8_t* data, std::size_t size, uint8_t writeMode);
  void Clear();
  void KeepSignBitmap() { m_signBitmap = m_pixels; }
  void DropSignBitmap() { m_signBitmap.clear(); }

  const std::vector<uint8_t>& Pixels() const { return m_pixels; }
  const std::vector<uint8_t>& SignBitmap() const { return m_signBitmap; }
  int Width() const { return m_width; }
  int Height() const { return m_height; }

 private:
  int m_width = 0, m_height = 0;
  std::vector<uint8_t> m_pixels, m_signBitmap;
};

// The logical display of a kind from its dimension row: false for a kind
// without a monochrome display.
bool VirtualDisplaySize(pvpad::TDeviceKind kind, int& width, int& height);

}  // namespace padcom
