/*
 * Holds the virtual pad's monochrome picture in page layout. The constructor sizes the buffer. The
 * two writers patch bytes into it, one by column and page and one by flat address, either
 * replacing each byte or ORing into it, and they drop whatever falls outside the buffer.
 * VirtualDisplaySize reads a kind's model and dimension rows to find the display size.
 */
#include "DisplayFrame.h"

#include <algorithm>

namespace padcom {

namespace {

constexpr uint8_t kModeOr = 1, kModeClear = 2;

}  // namespace

// Negative sizes clamp to 0, which gives an empty buffer. The page count rounds up, so a 128 by 64
// display holds (64+7)/8 = 8 pages of 128 bytes, 1024 in all.
TDisplayFrame::TDisplayFrame(int width, int height)
    : m_width(std::max(width, 0)),
      m_height(std::max(height, 0)),
      m_pixels(std::size_t((m_height + 7) / 8) * std::size_t(m_width), 0) {}

void TDisplayFrame::Clear() { std::fill(m_pixels.begin(), m_pixels.end(), 0); }

void TDisplayFrame::WriteColumns(uint32_t column, uint32_t page, const uint8_t* data, std::size_t size,
                                 uint8_t drawMode) {
  // Clear mode wipes the whole picture and ignores column, page and data.
  if (drawMode == kModeClear) {
    Clear();
    return;
  }
  const uint32_t pages = uint32_t((m_height + 7) / 8);
  // A page past the last one, or null data, leaves the picture unchanged.
  if (page >= pages || data == nullptr) return;
  for (std::size_t k = 0; k < size; ++k) {
    const std::size_t x = column + k;
    if (x >= std::size_t(m_width)) break;  // a page's bytes do not run into the next
    uint8_t& byte = m_pixels[std::size_t(page) * std::size_t(m_width) + x];
    // Every mode other than OR (and clear, handled above) replaces the byte.
    byte = drawMode == kModeOr ? uint8_t(byte | data[k]) : data[k];
  }
}

void TDisplayFrame::WriteAddress(std::size_t address, const uint8_t* data, std::size_t size, uint8_t writeMode) {
  if (data == nullptr) return;
  // The loop stops at the buffer's end, so writing 10 bytes from address 1020 into a 1024-byte
  // buffer touches only 4.
  for (std::size_t k = 0; k < size && address + k < m_pixels.size(); ++k) {
    uint8_t& byte = m_pixels[address + k];
    byte = writeMode == kModeOr ? uint8_t(byte | data[k]) : data[k];
  }
}

bool VirtualDisplaySize(pvpad::TDeviceKind kind, int& width, int& height) {
  const pvpad::TKindRow* row = pvpad::ModelRowOfKind(kind);
  const pvpad::TPadDimension* dimension = pvpad::DefaultPadDimensionOfKind(kind);
  // A missing model row, a missing dimension row, or a row with no display returns false and
  // leaves width and height untouched.
  if (!row || row->Lcd == pvpad::TLcdFamily::NoDisplay || !dimension) return false;
  width = dimension->LcdWidthLogical;
  height = dimension->LcdHeightLogical;
  // Zero logical sizes are still written out, but the call reports false.
  return width > 0 && height > 0;
}

}  // namespace padcom
