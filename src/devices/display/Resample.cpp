/*
 * Scales the black-and-white displays' pictures in three ways: grey pictures with a separable
 * Lanczos3 filter, 1-bit bitmaps by nearest neighbour, and a display buffer into the page layout.
 * TapsOf builds a list of source weights for each destination index, once per axis.
 * ResampleLanczos3 applies those weights across each row into a buffer of doubles, then down each
 * column, and rounds the results back to bytes. ResizePagePicture turns the buffer into grey,
 * resamples it, thresholds it with IsDarkGrey and shifts the rows down.
 */
#include "devices/display/Resample.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace pvpad {
namespace {

constexpr int kResampleMaxSide = 4096;
constexpr double kLanczosLobes = 3.0;

// Every side is checked against this range before anything is allocated, so a product of two sides
// is never more than 4096 * 4096.
bool SideFits(int side) { return side >= 1 && side <= kResampleMaxSide; }

double Sinc(double x) {
  // sin(px) / px has no value at zero, so its limit 1 is returned there.
  if (x == 0.0) return 1.0;
  const double px = std::numbers::pi * x;
  return std::sin(px) / px;
}

double Lanczos3(double x) { return std::abs(x) < kLanczosLobes ? Sinc(x) * Sinc(x / kLanczosLobes) : 0.0; }

// The taps of one destination index: first source index and normalised weights.
struct TTaps {
  int First = 0;
  std::vector<double> Weights;
};

std::vector<TTaps> TapsOf(int from, int to) {
  std::vector<TTaps> taps(static_cast<size_t>(to));
  const double s = double(from) / double(to);
  // When shrinking (s > 1), the kernel is stretched by s so each destination pixel averages the
  // wider source area it covers; when enlarging it keeps its three lobes.
  const double widen = std::max(s, 1.0);
  const double support = kLanczosLobes * widen;
  for (int i = 0; i < to; ++i) {
    // Example: shrinking 8 to 4 gives s = 2 and support 6; destination 0 is centred at 0.5, so lo
    // is clipped from -5 to 0 and hi is 6.
    const double centre = (i + 0.5) * s - 0.5;
    // The +1 and -1 leave out indices at or beyond the support, where the weight would be zero.
    const int lo = std::max(0, int(std::floor(centre - support)) + 1);
    const int hi = std::min(from - 1, int(std::ceil(centre + support)) - 1);
    TTaps& t = taps[size_t(i)];
    t.First = lo;
    double sum = 0;
    for (int j = lo; j <= hi; ++j) {
      const double w = Lanczos3((j - centre) / widen);
      t.Weights.push_back(w);
      sum += w;
    }
    // Dividing by the sum makes clipped edge taps still total 1, so edges keep their brightness; a
    // zero sum leaves the weights as they are.
    if (sum != 0)
      for (double& w : t.Weights) w /= sum;
  }
  return taps;
}

// Lanczos lobes can overshoot below 0 or above 255, so each value is rounded and then clamped.
uint8_t ToGrey(double v) { return uint8_t(std::clamp(std::lround(v), 0L, 255L)); }

}  // namespace

std::vector<uint8_t> ResampleLanczos3(const std::vector<uint8_t>& grey, int width, int height, int toWidth,
                                      int toHeight) {
  if (!SideFits(width) || !SideFits(height) || !SideFits(toWidth) || !SideFits(toHeight) ||
      grey.size() < size_t(width) * size_t(height))
    return {};
  // Only the first width * height bytes are returned, so extra input bytes are dropped.
  if (width == toWidth && height == toHeight) return {grey.begin(), grey.begin() + ptrdiff_t(width) * height};
  // Horizontal pass into doubles, then the vertical one; an equal side is copied.
  std::vector<double> rows(size_t(toWidth) * size_t(height));
  if (width == toWidth) {
    std::copy(grey.begin(), grey.begin() + ptrdiff_t(width) * height, rows.begin());
  } else {
    const std::vector<TTaps> taps = TapsOf(width, toWidth);
    for (int y = 0; y < height; ++y) {
      const uint8_t* src = grey.data() + size_t(y) * size_t(width);
      double* dst = rows.data() + size_t(y) * size_t(toWidth);
      for (int x = 0; x < toWidth; ++x) {
        const TTaps& t = taps[size_t(x)];
        double acc = 0;
        for (size_t k = 0; k < t.Weights.size(); ++k) acc += t.Weights[k] * src[size_t(t.First) + k];
        dst[x] = acc;
      }
    }
  }
  std::vector<uint8_t> out(size_t(toWidth) * size_t(toHeight));
  if (height == toHeight) {
    std::transform(rows.begin(), rows.end(), out.begin(), ToGrey);
    return out;
  }
  const std::vector<TTaps> taps = TapsOf(height, toHeight);
  // acc holds one destination row, built by adding each tap's whole source row, so reads go in
  // sequence.
  std::vector<double> acc(static_cast<size_t>(toWidth));
  for (int y = 0; y < toHeight; ++y) {
    const TTaps& t = taps[size_t(y)];
    std::fill(acc.begin(), acc.end(), 0.0);
    for (size_t k = 0; k < t.Weights.size(); ++k) {
      const double w = t.Weights[k];
      const double* src = rows.data() + (size_t(t.First) + k) * size_t(toWidth);
      for (int x = 0; x < toWidth; ++x) acc[size_t(x)] += w * src[x];
    }
    uint8_t* dst = out.data() + size_t(y) * size_t(toWidth);
    for (int x = 0; x < toWidth; ++x) dst[x] = ToGrey(acc[size_t(x)]);
  }
  return out;
}

TBitmap ResizeNearestOneBit(const TBitmap& image, int toWidth, int toHeight) {
  if (image.Empty() || !SideFits(toWidth) || !SideFits(toHeight)) return TBitmap();
  constexpr uint32_t kWhite = 0x00FFFFFF;
  TBitmap out(toWidth, toHeight, 1);
  std::vector<int> columns(static_cast<size_t>(toWidth));
  // Source columns are worked out once and reused for every row.
  for (int x = 0; x < toWidth; ++x) columns[size_t(x)] = NearestSourceIndex(x, image.Width(), toWidth);
  for (int y = 0; y < toHeight; ++y) {
    const int sy = NearestSourceIndex(y, image.Height(), toHeight);
    // A dark pixel becomes black (0) and any other pixel white.
    for (int x = 0; x < toWidth; ++x)
      out.SetPixel(x, y, IsDarkColor(image.Pixel(columns[size_t(x)], sy)) ? 0 : kWhite);
  }
  return out;
}

bool BufferPixel(const TLCDBufferBase& buffer, int32_t x, int32_t y) {
  // Reads outside the buffer count as unset, so a width or height larger than the buffer is padded
  // with white.
  if (x < 0 || y < 0 || x >= buffer.Width || y >= buffer.Height) return false;
  return buffer.GetPixel(x, y) != 0;
}

TLCDBufferHID ResizePagePicture(const TLCDBufferBase& source, int width, int height, int toWidth, int toHeight,
                                int displacementY) {
  if (!SideFits(width) || !SideFits(height) || !SideFits(toWidth) || !SideFits(toHeight))
    return TLCDBufferHID(0, 0);
  std::vector<uint8_t> grey(size_t(width) * size_t(height));
  // Set pixels become grey 0 and unset ones 255.
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) grey[size_t(y) * size_t(width) + size_t(x)] = BufferPixel(source, x, y) ? 0 : 255;
  const std::vector<uint8_t> scaled = ResampleLanczos3(grey, width, height, toWidth, toHeight);
  TLCDBufferHID out(toWidth, toHeight);
  // Example: displacementY 2 puts source row 0 at row 2 and leaves rows 0 and 1 unset;
  // displacementY -3 puts source row 3 at row 0 and stops once sy reaches toHeight.
  for (int y = std::max(0, displacementY); y < toHeight; ++y) {
    const int sy = y - displacementY;
    if (sy >= toHeight) break;
    for (int x = 0; x < toWidth; ++x)
      if (IsDarkGrey(scaled[size_t(sy) * size_t(toWidth) + size_t(x)])) out.SetPixel(x, y);
  }
  return out;
}

}  // namespace pvpad
