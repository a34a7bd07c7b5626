#pragma once
// What a serial pad's display makes of the bytes the host writes:
//   11                     clear the text layer
//   10                     clear the pixel layer
//   20+hi lo c             one byte at address A = hi*256 + lo
//   50+hi lo n-2 c1..cn    n bytes from address A
//   82 f1..f2048           the 8x8 font
// Addresses below 1200 are text cells (40 a row), from 1200 on pixel bytes in
// rows of width/8 bytes, the most significant bit the leftmost pixel, a set bit
// dark. A lone "*" (2A) left when the line closes is the host's closing byte.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace pvpad::virt {

class SerialDisplay {
 public:
  static constexpr int kTextColumns = 40;
  static constexpr int kPixelBase = 1200;

  SerialDisplay(int width = 320, int height = 240);

  void Feed(const uint8_t* data, size_t size);
  // The line closed: a pending lone "*" counts as the closing byte.
  void EndOfStream();

  int Width() const { return FWidth; }
  int Height() const { return FHeight; }
  bool Pixel(int x, int y) const;
  void SetPixel(int x, int y, bool dark);
  const std::vector<uint8_t>& PixelBytes() const { return FPixels; }
  // Text cell (column, row); 0 where nothing was written.
  uint8_t TextCell(int column, int row) const;
  std::string TextRow(int row) const;  // the row's characters, trailing empty cells cut
  const std::vector<uint8_t>& Font() const { return FFont; }
  int DarkPixelCount() const;

  int TextClears() const { return FTextClears; }
  int PixelClears() const { return FPixelClears; }
  int FontLoads() const { return FFontLoads; }
  int Commands() const { return FCommands; }
  int Closes() const { return FCloses; }
  // Bytes that began no command, and writes to addresses past the display.
  int UnknownBytes() const { return FUnknownBytes; }
  int OutOfRangeWrites() const { return FOutOfRange; }

  // Binary PBM ("P4"), a set bit dark as in the display.
  std::string ToPbm() const;
  bool WritePbm(const std::string& path) const;
  // For people: the text cells drawn in the received font over the pixels.
  std::string ToComposedPbm() const;
  bool WriteComposedPbm(const std::string& path) const;
  // Loads the pixels from a P4 or P1 picture of the same size; false on anything else.
  bool FromPbm(const std::string& pbm);
  bool ReadPbm(const std::string& path);

 private:
  enum class State { Command, Lo, Count, Bytes, Font };
  void Store(uint32_t address, uint8_t value);

  int FWidth, FHeight, FStride;
  std::vector<uint8_t> FPixels;
  std::vector<uint8_t> FText;
  std::vector<uint8_t> FFont;
  State FState = State::Command;
  uint8_t FCmd = 0;
  uint32_t FAddress = 0;
  int FRemaining = 0;
  size_t FFontPos = 0;
  int FTextClears = 0, FPixelClears = 0, FFontLoads = 0, FCommands = 0, FCloses = 0;
  int FUnknownBytes = 0, FOutOfRange = 0;
};

}  // namespace pvpad::virt
