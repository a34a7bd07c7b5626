#include "devices/display/RunLengthImage.h"

#include <stdexcept>
#include <string>

#include "base/FileLog.h"

namespace pvpad {
namespace {

constexpr uint32_t kMaxRun = 65535;

uint16_t Word(std::string_view data, size_t at) {
  return uint16_t(uint8_t(data[at]) | (uint8_t(data[at + 1]) << 8));
}

}  // namespace

uint16_t PixelCode(uint32_t colorref) {
  const uint32_t r = colorref & 0xFF, g = (colorref >> 8) & 0xFF, b = (colorref >> 16) & 0xFF;
  return uint16_t(((b >> 3) << 11) | ((g >> 2) << 5) | (r >> 3));
}

TBitmap CopyBitmapTo24Bit(const TBitmap& bitmap) {
  TBitmap copy(bitmap.Width(), bitmap.Height(), 24);
  for (int y = 0; y < bitmap.Height(); ++y)
    for (int x = 0; x < bitmap.Width(); ++x) copy.SetPixel(x, y, bitmap.Pixel(x, y));
  return copy;
}

void TImgMaker::Put(uint16_t word) {
  FStream.push_back(uint8_t(word & 0xFF));
  FStream.push_back(uint8_t(word >> 8));
}

bool TImgMaker::Convert(bool transparent) {
  if (FImage.BitsPerPixel() != 24 && FImage.BitsPerPixel() != 32) FImage = CopyBitmapTo24Bit(FImage);
  if (FImage.BitsPerPixel() != 24 && FImage.BitsPerPixel() != 32) return false;
  const int w = FImage.Width(), h = FImage.Height();
  Put(transparent ? 2 : 1);
  Put(uint16_t(w));
  Put(uint16_t(h));
  Put(16);
  if (transparent) Put(kTransparentCode);
  // Straight over the rows' bytes (B, G, R[, A]), writing into room made
  // ahead (a word a pixel; a pixel of the run mark's code takes three).
  const int step = FImage.BitsPerPixel() / 8;
  size_t used = FStream.size();
  FStream.resize(used + size_t(w) * size_t(h) * 2 + 64);
  const auto put = [&](uint16_t word) {
    FStream[used] = uint8_t(word & 0xFF);
    FStream[used + 1] = uint8_t(word >> 8);
    used += 2;
  };
  // A run's first pixel: exact magenta is transparent, another pixel of that
  // code visible near-magenta; the run goes on while the plain codes match.
  const auto startCode = [transparent](const uint8_t* px, uint16_t c) -> uint16_t {
    if (!transparent) return c;
    if (px[2] == 0xFF && px[1] == 0 && px[0] == 0xFF) return kTransparentCode;
    return c == kTransparentCode ? uint16_t(kTransparentCode - 0x0801) : c;
  };
  uint16_t runCode = 0;
  uint32_t count = 0;
  const auto flush = [&] {
    if (FStream.size() - used < 6) FStream.resize(FStream.size() * 2 + 64);
    if (count <= 2 && runCode != kRunMark) {
      put(runCode);
      if (count == 2) put(runCode);
    } else {
      put(kRunMark);
      put(uint16_t(count));
      put(runCode);
    }
  };
  for (int y = 0; y < h; ++y) {
    const uint8_t* px = FImage.Row(y);
    for (int x = 0; x < w; ++x, px += step) {
      const auto c = uint16_t(((uint32_t(px[0]) >> 3) << 11) | ((uint32_t(px[1]) >> 2) << 5) | (uint32_t(px[2]) >> 3));
      if (c == runCode && count != 0 && count < kMaxRun) {
        ++count;
        continue;
      }
      if (count != 0) flush();
      runCode = startCode(px, c);
      count = 1;
    }
  }
  if (count != 0) flush();
  FStream.resize(used);
  return true;
}

bool TImgDecoder::Decode(std::string_view data, bool transparent) {
  try {
    const size_t start = transparent ? 10 : 8;
    if (data.size() < start) throw std::runtime_error("stream shorter than its header");
    FHeader.bmpMode = Word(data, 0);
    FHeader.bmpWidth = Word(data, 2);
    FHeader.bmpHeight = Word(data, 4);
    FHeader.bmpBpp = Word(data, 6);
    FHeader.bmpTransparentColor = data.size() >= 10 ? Word(data, 8) : 0;
    if (FHeader.bmpBpp != 16) throw std::runtime_error("bits per pixel not 16");
    const uint64_t pixels = uint64_t(FHeader.bmpWidth) * FHeader.bmpHeight;
    // Three words hold at most 65535 pixels: a header that claims more than
    // the stream can carry is refused before anything is allocated.
    const uint64_t words = (data.size() - start) / 2;
    if (pixels > (words / 3 + 1) * kMaxRun) throw std::runtime_error("stream shorter than the picture");
    TBitmap bitmap(FHeader.bmpWidth, FHeader.bmpHeight, 24);  // throws beyond the platform's size
    size_t at = start;
    auto next = [&] {
      if (at + 2 > data.size()) throw std::runtime_error("stream ends before the last pixel");
      const uint16_t w = Word(data, at);
      at += 2;
      return w;
    };
    auto put = [&](uint64_t p, uint16_t w) {
      uint32_t color;
      if (transparent && w == FHeader.bmpTransparentColor) {
        color = TransparentColor;
      } else {
        const uint32_t b = (w >> 8) & 0xF8, g = (w >> 3) & 0xFC, r = (w << 3) & 0xF8;
        color = r | (g << 8) | (b << 16);
      }
      bitmap.SetPixel(int(p % FHeader.bmpWidth), int(p / FHeader.bmpWidth), color);
    };
    uint32_t pending = 0;
    uint16_t runCode = 0;
    for (uint64_t p = 0; p < pixels; ++p) {
      if (pending > 0) {
        put(p, runCode);
        --pending;
        continue;
      }
      const uint16_t w = next();
      if (w == kRunMark) {
        const uint16_t count = next();
        runCode = next();
        put(p, runCode);
        pending = count > 0 ? count - 1u : 0u;
      } else {
        put(p, w);
      }
    }
    FBitmap = std::move(bitmap);
    return true;
  } catch (const std::exception& e) {
    GetFileLog().AddLine(std::string("TImgDecoder.Decode: Exception. ") + e.what());
    return false;
  }
}

bool TImgDiff::MakeDiff(const TBitmap& bgImg, const TBitmap& fgImg) {
  FDiffImage = TBitmap();
  if (bgImg.Width() != fgImg.Width() || bgImg.Height() != fgImg.Height() ||
      bgImg.BitsPerPixel() != fgImg.BitsPerPixel() || (bgImg.BitsPerPixel() != 24 && bgImg.BitsPerPixel() != 32))
    return false;
  TBitmap diff(fgImg.Width(), fgImg.Height(), 24);
  for (int y = 0; y < fgImg.Height(); ++y)
    for (int x = 0; x < fgImg.Width(); ++x) {
      const uint32_t fg = fgImg.Pixel(x, y);
      diff.SetPixel(x, y, bgImg.Pixel(x, y) == fg ? TransparentColor : fg);
    }
  FDiffImage = std::move(diff);
  return true;
}

}  // namespace pvpad
