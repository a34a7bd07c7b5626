#include "devices/display/RunLengthImage.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <stdexcept>
#include <string>

#include "base/FileLog.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

namespace pvpad {
namespace {

constexpr uint32_t kMaxRun = 65535;

uint16_t Word(std::string_view data, size_t at) {
  return uint16_t(uint8_t(data[at]) | (uint8_t(data[at + 1]) << 8));
}


// 565 codes of one row of B, G, R[, A] bytes.
void RleRowCodesPlain(const uint8_t* px, int w, int step, uint16_t* out) {
  for (int x = 0; x < w; ++x, px += step)
    out[x] = uint16_t(((uint32_t(px[0]) >> 3) << 11) | ((uint32_t(px[1]) >> 2) << 5) | (uint32_t(px[2]) >> 3));
}

#if defined(__x86_64__) || defined(__i386__)
#define PVPAD_RLE_X86 1
// Eight 3-byte pixels at a time: shuffled to lanes B << 8 | R and G.
__attribute__((target("ssse3"))) void RleRowCodes24Ssse3(const uint8_t* px, int w, uint16_t* out) {
  const __m128i brLo = _mm_setr_epi8(2, 0, 5, 3, 8, 6, 11, 9, -1, -1, -1, -1, -1, -1, -1, -1);
  const __m128i brHi = _mm_setr_epi8(-1, -1, -1, -1, -1, -1, -1, -1, 6, 4, 9, 7, 12, 10, 15, 13);
  const __m128i gLo = _mm_setr_epi8(1, -1, 4, -1, 7, -1, 10, -1, -1, -1, -1, -1, -1, -1, -1, -1);
  const __m128i gHi = _mm_setr_epi8(-1, -1, -1, -1, -1, -1, -1, -1, 5, -1, 8, -1, 11, -1, 14, -1);
  const __m128i blue = _mm_set1_epi16(short(0xF800)), red = _mm_set1_epi16(0x1F), green = _mm_set1_epi16(0xFC);
  int x = 0;
  for (; x + 8 <= w; x += 8, px += 24) {
    const __m128i lo = _mm_loadu_si128(reinterpret_cast<const __m128i*>(px));
    const __m128i hi = _mm_loadu_si128(reinterpret_cast<const __m128i*>(px + 8));
    const __m128i br = _mm_or_si128(_mm_shuffle_epi8(lo, brLo), _mm_shuffle_epi8(hi, brHi));
    const __m128i g = _mm_or_si128(_mm_shuffle_epi8(lo, gLo), _mm_shuffle_epi8(hi, gHi));
    const __m128i code = _mm_or_si128(_mm_or_si128(_mm_and_si128(br, blue), _mm_and_si128(_mm_srli_epi16(br, 3), red)),
                                      _mm_slli_epi16(_mm_and_si128(g, green), 3));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x), code);
  }
  RleRowCodesPlain(px, w - x, 3, out + x);
}

// The same on sixteen pixels, two groups of eight in the two lanes.
__attribute__((target("avx2"))) void RleRowCodes24Avx2(const uint8_t* px, int w, uint16_t* out) {
  const __m256i brLo = _mm256_setr_epi8(2, 0, 5, 3, 8, 6, 11, 9, -1, -1, -1, -1, -1, -1, -1, -1,  //
                                        2, 0, 5, 3, 8, 6, 11, 9, -1, -1, -1, -1, -1, -1, -1, -1);
  const __m256i brHi = _mm256_setr_epi8(-1, -1, -1, -1, -1, -1, -1, -1, 6, 4, 9, 7, 12, 10, 15, 13,  //
                                        -1, -1, -1, -1, -1, -1, -1, -1, 6, 4, 9, 7, 12, 10, 15, 13);
  const __m256i gLo = _mm256_setr_epi8(1, -1, 4, -1, 7, -1, 10, -1, -1, -1, -1, -1, -1, -1, -1, -1,  //
                                       1, -1, 4, -1, 7, -1, 10, -1, -1, -1, -1, -1, -1, -1, -1, -1);
  const __m256i gHi = _mm256_setr_epi8(-1, -1, -1, -1, -1, -1, -1, -1, 5, -1, 8, -1, 11, -1, 14, -1,  //
                                       -1, -1, -1, -1, -1, -1, -1, -1, 5, -1, 8, -1, 11, -1, 14, -1);
  const __m256i blue = _mm256_set1_epi16(short(0xF800)), red = _mm256_set1_epi16(0x1F),
                green = _mm256_set1_epi16(0xFC);
  int x = 0;
  for (; x + 16 <= w; x += 16, px += 48) {
    const __m256i lo = _mm256_loadu2_m128i(reinterpret_cast<const __m128i*>(px + 24), reinterpret_cast<const __m128i*>(px));
    const __m256i hi =
        _mm256_loadu2_m128i(reinterpret_cast<const __m128i*>(px + 32), reinterpret_cast<const __m128i*>(px + 8));
    const __m256i br = _mm256_or_si256(_mm256_shuffle_epi8(lo, brLo), _mm256_shuffle_epi8(hi, brHi));
    const __m256i g = _mm256_or_si256(_mm256_shuffle_epi8(lo, gLo), _mm256_shuffle_epi8(hi, gHi));
    const __m256i code =
        _mm256_or_si256(_mm256_or_si256(_mm256_and_si256(br, blue), _mm256_and_si256(_mm256_srli_epi16(br, 3), red)),
                        _mm256_slli_epi16(_mm256_and_si256(g, green), 3));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + x), code);
  }
  RleRowCodes24Ssse3(px, w - x, out + x);
}

int RleVectorLevel() {
  static const int level = __builtin_cpu_supports("avx2") ? 2 : __builtin_cpu_supports("ssse3") ? 1 : 0;
  return level;
}
#endif

void RleRowCodes(const uint8_t* px, int w, int step, uint16_t* out) {
#ifdef PVPAD_RLE_X86
  if (step == 3 && RleVectorLevel() == 2) return RleRowCodes24Avx2(px, w, out);
  if (step == 3 && RleVectorLevel() == 1) return RleRowCodes24Ssse3(px, w, out);
#endif
  RleRowCodesPlain(px, w, step, out);
}

// The first index from `x` whose code is not `code`; codes[end] differs from
// `code` (a sentinel) and codes holds 8 readable words past it.
inline int RleRunEnd(const uint16_t* codes, int x, uint16_t code) {
#ifdef __SSE2__
  const __m128i want = _mm_set1_epi16(short(code));
  for (;; x += 8) {
    const __m128i got = _mm_loadu_si128(reinterpret_cast<const __m128i*>(codes + x));
    const unsigned other = ~unsigned(_mm_movemask_epi8(_mm_cmpeq_epi16(got, want))) & 0xFFFFu;
    if (other != 0) return x + int(__builtin_ctz(other)) / 2;
  }
#else
  const uint64_t want = uint64_t(code) * 0x0001000100010001ull;
  for (;; x += 4) {
    uint64_t got;
    std::memcpy(&got, codes + x, 8);
    const uint64_t other = got ^ want;
    if (other != 0) {
      if constexpr (std::endian::native == std::endian::little) return x + __builtin_ctzll(other) / 16;
      return x + __builtin_clzll(other) / 16;
    }
  }
#endif
}

// Bit k set where codes[at + k] differs from codes[at + k - 1] (64 codes).
inline uint64_t RleChanges(const uint16_t* codes, int at) {
#ifdef __SSE2__
  uint64_t same = 0;
  for (int k = 0; k < 64; k += 16) {
    const auto* p = codes + at + k;
    const __m128i a = _mm_cmpeq_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)),
                                      _mm_loadu_si128(reinterpret_cast<const __m128i*>(p - 1)));
    const __m128i b = _mm_cmpeq_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 8)),
                                      _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 7)));
    same |= uint64_t(unsigned(_mm_movemask_epi8(_mm_packs_epi16(a, b)))) << k;
  }
  return ~same;
#else
  uint64_t changes = 0;
  for (int k = 0; k < 64; ++k) changes |= uint64_t(codes[at + k] != codes[at + k - 1]) << k;
  return changes;
#endif
}

bool RleHasCode(const uint16_t* codes, int w, uint16_t code) {
  for (int x = 0; x < w; ++x)
    if (codes[x] == code) return true;
  return false;
}

// One item at `out` as a single 8-byte write; its length in bytes.
inline size_t RleItem(uint8_t* out, uint16_t code, uint32_t count) {
  const bool literal = count <= 2 && code != kRunMark;
  const uint64_t item = literal ? uint64_t(code) * 0x00010001ull
                                : uint64_t(kRunMark) | (uint64_t(count) << 16) | (uint64_t(code) << 32);
  if constexpr (std::endian::native == std::endian::little) {
    std::memcpy(out, &item, 8);
  } else {
    for (int i = 0; i < 8; ++i) out[i] = uint8_t(item >> (8 * i));
  }
  return literal ? 2 * count : 6;
}

// The items of the runs that end at the set bits of `changes` (codes from
// `at`), written from `out`; the open run's code and start carried from run
// to run. Its end. A run here lies within a row no wider than kMaxRun.
inline uint8_t* RleRunItems(const uint16_t* codes, int at, uint64_t changes, uint16_t& code, int& runStart,
                            uint8_t* out) {
  uint16_t c = code;  // in registers for the loop
  int start = runStart;
  while (changes != 0) {
    const int i = at + __builtin_ctzll(changes);
    changes &= changes - 1;
    out += RleItem(out, c, uint32_t(i - start));
    c = codes[i];
    start = i;
  }
  code = c;
  runStart = start;
  return out;
}

// Items for the rows of a 24- or 32-bit image, appended to `stream`. A run's
// first pixel sets its code (written transparent: exact magenta the
// transparent code, another pixel of that code visible near-magenta); the run
// goes on while the plain codes equal it, across row ends, up to kMaxRun.
template <bool Transparent>
void RleEncodeRows(const TBitmap& image, std::vector<uint8_t>& stream) {
  const int w = image.Width(), h = image.Height(), step = image.BitsPerPixel() / 8;
  // A word before the row and 64 past it are readable.
  std::vector<uint16_t> buffer(size_t(w) + 80);
  uint16_t* const codes = buffer.data() + 8;
  // Items are written to a local block (three words, or one or two literal
  // codes, stored as one 8-byte write), appended to the stream when less
  // than room for 64 items is left.
  constexpr size_t kRoom = 64 * 8;
  uint8_t block[16384];
  size_t used = 0;
  const auto emit = [&](uint16_t code, uint32_t count) {
    used += RleItem(block + used, code, count);
    if (used > sizeof block - kRoom) {
      stream.insert(stream.end(), block, block + used);
      used = 0;
    }
  };
  uint16_t runCode = 0;
  uint32_t count = 0;
  const auto start = [&](const uint8_t* row, int x) {
    uint16_t c = codes[x];
    if (Transparent && c == kTransparentCode) {
      const uint8_t* px = row + size_t(x) * size_t(step);
      if (!(px[2] == 0xFF && px[1] == 0 && px[0] == 0xFF)) c = uint16_t(kTransparentCode - 0x0801);
    }
    runCode = c;
    count = 1;
  };
  // The run at x goes on to the first code unlike its own; false at the row's end.
  const auto extend = [&](int& x) {
    codes[w] = uint16_t(~runCode);
    const int end = RleRunEnd(codes, x, runCode);
    const uint32_t n = std::min(uint32_t(end - x), kMaxRun - count);
    count += n;
    x += int(n);
    return x < w;
  };
  for (int y = 0; y < h; ++y) {
    const uint8_t* row = image.Row(y);
    if (!Transparent && std::memcmp(row, row + step, size_t(w - 1) * size_t(step)) == 0) {
      // One colour across the row (a page's blank lines): the open run goes
      // on, or ends where the row begins, with no code made per pixel.
      uint16_t c;
      RleRowCodesPlain(row, 1, step, &c);
      int x = 0;
      if (count == 0) {
        runCode = c;
        count = 1;
        x = 1;
      }
      const uint32_t n = runCode == c ? std::min(uint32_t(w - x), kMaxRun - count) : 0;
      count += n;
      x += int(n);
      if (x < w) {
        emit(runCode, count);
        runCode = c;
        count = uint32_t(w - x);
      }
      for (; count > kMaxRun; count -= kMaxRun) emit(runCode, kMaxRun);
      continue;
    }
    RleRowCodes(row, w, step, codes);
    int x = 0;
    if (count == 0) start(row, x++);
    if ((Transparent && RleHasCode(codes, w, kTransparentCode)) || uint32_t(w) > kMaxRun) {
      // A run's code may differ from its first pixel's, or a run within the
      // row may be longer than an item holds: one run at a time.
      while (extend(x)) {
        emit(runCode, count);
        start(row, x++);
      }
      continue;
    }
    if (!extend(x)) continue;
    emit(runCode, count);
    // Each run's code is its first pixel's: runs end where the code changes.
    int runStart = x;
    uint16_t code = codes[x];
    for (int at = x + 1; at < w; at += 64) {
      uint64_t changes = RleChanges(codes, at);
      if (w - at < 64) changes &= (uint64_t(1) << (w - at)) - 1;
      uint8_t* out = RleRunItems(codes, at, changes, code, runStart, block + used);
      used = size_t(out - block);
      if (used > sizeof block - kRoom) {
        stream.insert(stream.end(), block, out);
        used = 0;
      }
    }
    runCode = code;
    count = uint32_t(w - runStart);
    for (; count > kMaxRun; count -= kMaxRun) emit(runCode, kMaxRun);
  }
  if (count != 0) emit(runCode, count);
  stream.insert(stream.end(), block, block + used);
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
  FStream.reserve(FStream.size() + size_t(w) * size_t(h) * 2 + 16);
  Put(transparent ? 2 : 1);
  Put(uint16_t(w));
  Put(uint16_t(h));
  Put(16);
  if (transparent) Put(kTransparentCode);
  if (w > 0 && h > 0) {
    if (transparent)
      RleEncodeRows<true>(FImage, FStream);
    else
      RleEncodeRows<false>(FImage, FStream);
  }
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
