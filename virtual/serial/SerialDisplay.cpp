/*
 * Emulates a serial monochrome display. Feed decodes a byte stream of commands into writes to a
 * text buffer, a one-bit-per-pixel bitmap and a 2048-byte font, counting the commands and every
 * byte it cannot decode. The decoder keeps its state between calls, so a command may be split
 * across Feed calls, and EndOfStream settles whatever was left half read. The bitmap can be saved
 * and loaded as PBM, and ToComposedPbm draws the text cells over it in the loaded font.
 */
#include "serial/SerialDisplay.h"

#include <algorithm>
#include <fstream>
#include <sstream>

namespace pvpad::virt {

// Sizes are clamped to 1..4096 and each row takes whole bytes, so a width of 100 gives a stride of
// 13 bytes with the last 4 bits unused.
SerialDisplay::SerialDisplay(int width, int height)
    : FWidth(std::clamp(width, 1, 4096)),
      FHeight(std::clamp(height, 1, 4096)),
      FStride((FWidth + 7) / 8),
      FPixels(static_cast<size_t>(FStride) * FHeight, 0),
      FText(kPixelBase, 0),
      FFont(2048, 0) {}

// Addresses below kPixelBase index the text buffer, which has exactly that many cells; higher
// addresses are offsets into the bitmap, and any past its end are counted in FOutOfRange and
// dropped.
void SerialDisplay::Store(uint32_t address, uint8_t value) {
  if (address < kPixelBase) {
    FText[address] = value;
    return;
  }
  const uint32_t i = address - kPixelBase;
  if (i < FPixels.size())
    FPixels[i] = value;
  else
    ++FOutOfRange;
}

void SerialDisplay::Feed(const uint8_t* data, size_t size) {
  for (size_t k = 0; k < size; ++k) {
    const uint8_t b = data[k];
    switch (FState) {
      case State::Command:
        if (b == 0x11) {
          std::fill(FText.begin(), FText.end(), 0);
          ++FTextClears;
          ++FCommands;
        } else if (b == 0x10) {
          std::fill(FPixels.begin(), FPixels.end(), 0);
          ++FPixelClears;
          ++FCommands;
        } else if (b >= 0x20 && b < 0x80) {
          FCmd = b;
          FState = State::Lo;
        } else if (b == 0x82) {
          FFontPos = 0;
          FState = State::Font;
        } else {
          ++FUnknownBytes;
        }
        break;
      case State::Lo:
        // For 0x51 then 0x10 the address is (0x51 - 0x50) << 8 | 0x10 = 0x110; for 0x23 then 0x05
        // it is 0x305.
        FAddress = (static_cast<uint32_t>(FCmd < 0x50 ? FCmd - 0x20 : FCmd - 0x50) << 8) | b;
        if (FCmd < 0x50) {
          FRemaining = 1;
          FState = State::Bytes;
        } else {
          FState = State::Count;
        }
        break;
      case State::Count:
        // A count byte n means n + 2 data bytes, so 0 writes 2 bytes and 255 writes 257, stored at
        // rising addresses.
        FRemaining = b + 2;
        FState = State::Bytes;
        break;
      case State::Bytes:
        Store(FAddress++, b);
        if (--FRemaining == 0) {
          FState = State::Command;
          ++FCommands;
        }
        break;
      case State::Font:
        // A font load takes the next 2048 bytes, however many Feed calls they span.
        FFont[FFontPos++] = b;
        if (FFontPos == FFont.size()) {
          FState = State::Command;
          ++FFontLoads;
          ++FCommands;
        }
        break;
    }
  }
}

void SerialDisplay::EndOfStream() {
  // A stream that ends right after command byte 0x2A, before its low address byte, counts in
  // FCloses; any other unfinished command counts as an unknown byte. The decoder is reset either
  // way.
  if (FState == State::Lo && FCmd == 0x2A) ++FCloses;
  else if (FState != State::Command) ++FUnknownBytes;
  FState = State::Command;
}

bool SerialDisplay::Pixel(int x, int y) const {
  if (x < 0 || y < 0 || x >= FWidth || y >= FHeight) return false;
  // Bits run from the most significant one: x = 10 reads byte 1 of the row under mask 0x20.
  return (FPixels[static_cast<size_t>(y) * FStride + x / 8] >> (7 - (x & 7))) & 1;
}

void SerialDisplay::SetPixel(int x, int y, bool dark) {
  if (x < 0 || y < 0 || x >= FWidth || y >= FHeight) return;
  uint8_t& byte = FPixels[static_cast<size_t>(y) * FStride + x / 8];
  const uint8_t bit = static_cast<uint8_t>(0x80 >> (x & 7));
  byte = dark ? (byte | bit) : (byte & ~bit);
}

uint8_t SerialDisplay::TextCell(int column, int row) const {
  if (column < 0 || row < 0 || column >= kTextColumns) return 0;
  const size_t i = static_cast<size_t>(row) * kTextColumns + column;
  return i < FText.size() ? FText[i] : 0;
}

std::string SerialDisplay::TextRow(int row) const {
  std::string s;
  for (int c = 0; c < kTextColumns; ++c) s.push_back(static_cast<char>(TextCell(c, row)));
  while (!s.empty() && s.back() == '\0') s.pop_back();
  return s;
}

int SerialDisplay::DarkPixelCount() const {
  int n = 0;
  for (int y = 0; y < FHeight; ++y)
    for (int x = 0; x < FWidth; ++x) n += Pixel(x, y);
  return n;
}

std::string SerialDisplay::ToPbm() const {
  // P4 pads rows to whole bytes and draws set bits black, matching the bitmap's own layout, so the
  // bytes are appended unchanged.
  std::string s = "P4\n" + std::to_string(FWidth) + " " + std::to_string(FHeight) + "\n";
  s.append(reinterpret_cast<const char*>(FPixels.data()), FPixels.size());
  return s;
}

bool SerialDisplay::WritePbm(const std::string& path) const {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  const std::string s = ToPbm();
  out.write(s.data(), static_cast<std::streamsize>(s.size()));
  // False when the file could not be opened or the write failed.
  return static_cast<bool>(out);
}

std::string SerialDisplay::ToComposedPbm() const {
  SerialDisplay composed(FWidth, FHeight);
  composed.FPixels = FPixels;
  // Text row r covers pixel rows 8r to 8r+7, and code c uses font bytes 8c to 8c+7, one per glyph
  // row, read from the high bit; column 3 of row 2 lands at x 24..31, y 16..23. Cells holding 0
  // stay blank, and SetPixel drops glyph pixels past the bitmap.
  if (FFont.size() >= 2048)
    for (int row = 0; row * 8 < FHeight; ++row)
      for (int column = 0; column < kTextColumns; ++column) {
        const uint8_t c = TextCell(column, row);
        if (c == 0) continue;
        for (int gy = 0; gy < 8; ++gy)
          for (int gx = 0; gx < 8; ++gx)
            if (FFont[size_t(c) * 8 + size_t(gy)] & (0x80 >> gx)) composed.SetPixel(column * 8 + gx, row * 8 + gy, true);
      }
  return composed.ToPbm();
}

bool SerialDisplay::WriteComposedPbm(const std::string& path) const {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  const std::string s = ToComposedPbm();
  out.write(s.data(), static_cast<std::streamsize>(s.size()));
  return static_cast<bool>(out);
}

namespace {

// Skips white space and "#" comments of a PBM header.
void SkipSpace(const std::string& s, size_t& i) {
  while (i < s.size()) {
    if (s[i] == '#') {
      while (i < s.size() && s[i] != '\n') ++i;
    } else if (s[i] == ' ' || s[i] == '\t' || s[i] == '\r' || s[i] == '\n') {
      ++i;
    } else {
      break;
    }
  }
}

bool ReadInt(const std::string& s, size_t& i, int& value) {
  SkipSpace(s, i);
  size_t start = i;
  value = 0;
  while (i < s.size() && s[i] >= '0' && s[i] <= '9' && i - start < 6) value = value * 10 + (s[i++] - '0');
  return i > start;
}

}  // namespace

bool SerialDisplay::FromPbm(const std::string& pbm) {
  if (pbm.size() < 2 || pbm[0] != 'P' || (pbm[1] != '4' && pbm[1] != '1')) return false;
  size_t i = 2;
  int w = 0, h = 0;
  // Only an image of the display's own size is accepted; nothing is resized.
  if (!ReadInt(pbm, i, w) || !ReadInt(pbm, i, h) || w != FWidth || h != FHeight) return false;
  // The pixels go into a fresh buffer that replaces the bitmap only on success, so a rejected
  // image leaves the display as it was.
  std::vector<uint8_t> pixels(FPixels.size(), 0);
  if (pbm[1] == '4') {
    if (i >= pbm.size()) return false;
    ++i;  // the single white-space byte before the raster
    // Bytes after the raster are ignored.
    if (pbm.size() - i < pixels.size()) return false;
    std::copy_n(pbm.begin() + static_cast<std::ptrdiff_t>(i), pixels.size(), pixels.begin());
  } else {
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        // In plain P1 each pixel is a single '0' or '1', and white space and comments may stand
        // between them.
        SkipSpace(pbm, i);
        if (i >= pbm.size() || (pbm[i] != '0' && pbm[i] != '1')) return false;
        if (pbm[i++] == '1') pixels[static_cast<size_t>(y) * FStride + x / 8] |= static_cast<uint8_t>(0x80 >> (x & 7));
      }
  }
  FPixels = std::move(pixels);
  return true;
}

bool SerialDisplay::ReadPbm(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream s;
  s << in.rdbuf();
  return FromPbm(s.str());
}

}  // namespace pvpad::virt
