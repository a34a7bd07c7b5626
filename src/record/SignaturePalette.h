#pragma once
// The ink shades of a smoothed signature: 1025 colours (COLORREF 0x00BBGGRR)
// from the ink colour (index 0) to white (index 1024).
#include <array>
#include <cstdint>
#include <memory>

namespace pvpad {

class TSignaturePalette {
 public:
  static constexpr int kLast = 1024;
  explicit TSignaturePalette(uint32_t inkColor) { makePalette(inkColor); }
  void makePalette(uint32_t inkColor);
  // White for an index outside 0 .. 1024.
  uint32_t GetColor(int colorIndex) const;

 private:
  std::array<uint32_t, kLast + 1> FPalette{};
};

// The shared palette, made on first use with the driver's ink colour. A
// holder keeps the one it was given when the palette is rebuilt.
std::shared_ptr<const TSignaturePalette> GetSignaturePalette();
// Rebuilds the shared palette for a new ink colour.
void RebuildSignaturePalette(uint32_t inkColor);

}  // namespace pvpad
