// The run-length image stream and the column encoding, against streams
// written out by hand from their layouts.
#include <gtest/gtest.h>

#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "devices/display/ColumnEncoder.h"
#include "devices/display/RunLengthImage.h"

namespace pvpad {
namespace {

std::string Words(std::initializer_list<unsigned> words) {
  std::string s;
  for (unsigned w : words) s += char(w & 0xFF), s += char(w >> 8);
  return s;
}
std::string Stream(const std::vector<uint8_t>& v) { return std::string(v.begin(), v.end()); }

TBitmap Row(std::initializer_list<uint32_t> colors, int bpp = 24) {
  TBitmap b(int(colors.size()), 1, bpp);
  int x = 0;
  for (uint32_t c : colors) b.SetPixel(x++, 0, c);
  return b;
}

constexpr uint32_t kMagenta = 0xFF00FF, kNearMagenta = 0xFF02FF, kWhite = 0xFFFFFF;
// Blue 200, green 92, red 240: code CAFE.
constexpr uint32_t kCafe = 0xC85CF0;

TEST(ImgMaker, GoldenStreams) {
  struct TCase {
    TBitmap image;
    bool transparent;
    std::string stream;
  };
  const TCase cases[] = {
      {Row({0, 0}), false, Words({1, 2, 1, 16, 0, 0})},
      {Row({kWhite, kWhite, kWhite}), false, Words({1, 3, 1, 16, 0xCAFE, 3, 0xFFFF})},
      {Row({kCafe}), false, Words({1, 1, 1, 16, 0xCAFE, 1, 0xCAFE})},
      {Row({kCafe, kCafe}), false, Words({1, 2, 1, 16, 0xCAFE, 2, 0xCAFE})},
      {Row({kMagenta}), true, Words({2, 1, 1, 16, 0xF81F, 0xF81F})},
      {Row({kNearMagenta}), true, Words({2, 1, 1, 16, 0xF81F, 0xF01E})},
      {Row({kMagenta, kNearMagenta}), true, Words({2, 2, 1, 16, 0xF81F, 0xF81F, 0xF81F})},
      {Row({kNearMagenta, kMagenta}), true, Words({2, 2, 1, 16, 0xF81F, 0xF01E, 0xF81F})},
      {Row({0, kWhite}, 32), false, Words({1, 2, 1, 16, 0, 0xFFFF})},
      {Row({0, kWhite}, 1), false, Words({1, 2, 1, 16, 0, 0xFFFF})},
  };
  for (const auto& c : cases) {
    TBitmap image = c.image;
    TImgMaker maker(image);
    ASSERT_TRUE(maker.Convert(c.transparent));
    EXPECT_EQ(Stream(maker.DataStream()), c.stream);
  }
}

// Pixels of the run mark's code take three words each: the stream grows past
// a word a pixel and decodes back whole.
TEST(ImgMaker, WorstCaseStreamsGrowAndDecode) {
  TBitmap image(64, 64, 24);
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 64; ++x) image.SetPixel(x, y, (x + y) % 2 ? kCafe : kWhite);
  TImgMaker maker(image);
  ASSERT_TRUE(maker.Convert(false));
  // Runs cross row ends: 32 pairs of mark-code pixels there are one run each.
  EXPECT_EQ(maker.DataStream().size(), 8u + 2048u * 6u + 2048u * 2u - 32u * 6u);
  TImgDecoder decoder;
  const auto& stream = maker.DataStream();
  ASSERT_TRUE(decoder.Decode(std::string_view(reinterpret_cast<const char*>(stream.data()), stream.size()), false));
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 64; ++x)
      ASSERT_EQ(PixelCode(decoder.Bitmap().Pixel(x, y)), (x + y) % 2 ? 0xCAFE : 0xFFFF) << x << "," << y;
}

TEST(ImgMaker, LongRunsSplitAndCrossRowEnds) {
  TBitmap image(700, 100, 24);  // 70000 black pixels
  TImgMaker maker(image);
  ASSERT_TRUE(maker.Convert(false));
  EXPECT_EQ(Stream(maker.DataStream()), Words({1, 700, 100, 16, 0xCAFE, 65535, 0, 0xCAFE, 4465, 0}));
}

// Pictures of one colour with a few pixels set, against streams written out
// by hand: runs at the count field's limit, at and across row ends, widths
// around the 8-, 16- and 64-pixel steps.
TEST(ImgMaker, RunLimitsRowEndsAndWidths) {
  struct TCase {
    int width, height;
    uint32_t fill;
    std::vector<std::pair<int, uint32_t>> pixels;  // raster index, colour
    std::string stream;
  };
  const TCase cases[] = {
      {256, 256, 0, {}, Words({1, 256, 256, 16, 0xCAFE, 65535, 0, 0})},
      {512, 256, 0, {}, Words({1, 512, 256, 16, 0xCAFE, 65535, 0, 0xCAFE, 65535, 0, 0, 0})},
      // The limit reached at a row's end; the next row's first pixel starts a run.
      {65535, 2, 0, {}, Words({1, 65535, 2, 16, 0xCAFE, 65535, 0, 0xCAFE, 65535, 0})},
      {65535, 2, 0, {{65535, kWhite}}, Words({1, 65535, 2, 16, 0xCAFE, 65535, 0, 0xFFFF, 0xCAFE, 65534, 0})},
      {65535, 1, 0, {{65533, kWhite}}, Words({1, 65535, 1, 16, 0xCAFE, 65533, 0, 0xFFFF, 0})},
      // A run from a row's last three pixels into the next row's first five.
      {67, 2, kWhite, {{64, 0}, {65, 0}, {66, 0}, {67, 0}, {68, 0}, {69, 0}, {70, 0}, {71, 0}},
       Words({1, 67, 2, 16, 0xCAFE, 64, 0xFFFF, 0xCAFE, 8, 0, 0xCAFE, 62, 0xFFFF})},
      {67, 2, kWhite, {{66, kCafe}, {67, kCafe}}, Words({1, 67, 2, 16, 0xCAFE, 66, 0xFFFF, 0xCAFE, 2, 0xCAFE, 0xCAFE, 66, 0xFFFF})},
      {1, 5, 0, {{1, kWhite}, {2, kWhite}, {4, kCafe}}, Words({1, 1, 5, 16, 0, 0xFFFF, 0xFFFF, 0, 0xCAFE, 1, 0xCAFE})},
      {3, 3, kWhite, {{2, 0}, {3, 0}, {4, 0}}, Words({1, 3, 3, 16, 0xFFFF, 0xFFFF, 0xCAFE, 3, 0, 0xCAFE, 4, 0xFFFF})},
      // Changes at the last pixel of 8, 16, 64 and 65 wide rows.
      {8, 1, 0, {{7, kWhite}}, Words({1, 8, 1, 16, 0xCAFE, 7, 0, 0xFFFF})},
      {16, 1, 0, {{15, kWhite}}, Words({1, 16, 1, 16, 0xCAFE, 15, 0, 0xFFFF})},
      {17, 1, 0, {{15, kWhite}}, Words({1, 17, 1, 16, 0xCAFE, 15, 0, 0xFFFF, 0})},
      {64, 1, 0, {{63, kWhite}}, Words({1, 64, 1, 16, 0xCAFE, 63, 0, 0xFFFF})},
      {65, 1, 0, {{64, kWhite}}, Words({1, 65, 1, 16, 0xCAFE, 64, 0, 0xFFFF})},
      {130, 1, 0, {{1, kWhite}, {64, kWhite}, {65, kWhite}, {128, kWhite}},
       Words({1, 130, 1, 16, 0, 0xFFFF, 0xCAFE, 62, 0, 0xFFFF, 0xFFFF, 0xCAFE, 62, 0, 0xFFFF, 0})},
  };
  for (const auto& c : cases) {
    for (int bpp : {24, 32}) {
      TBitmap image(c.width, c.height, bpp);
      for (int y = 0; y < c.height; ++y)
        for (int x = 0; x < c.width; ++x) image.SetPixel(x, y, c.fill);
      for (const auto& [at, colour] : c.pixels) image.SetPixel(at % c.width, at / c.width, colour);
      TImgMaker maker(image);
      ASSERT_TRUE(maker.Convert(false));
      EXPECT_EQ(Stream(maker.DataStream()), c.stream) << c.width << "x" << c.height << " " << bpp << " bits";
    }
  }
}

// A pixel at a time, from the stream's layout: a run's first pixel sets its
// code, the run goes on while the plain codes equal it, up to 65535 pixels.
std::string ReferenceStream(const TBitmap& image, bool transparent) {
  std::vector<unsigned> words = {transparent ? 2u : 1u, unsigned(image.Width()), unsigned(image.Height()), 16};
  if (transparent) words.push_back(0xF81F);
  unsigned run = 0, count = 0;
  const auto flush = [&] {
    if (count <= 2 && run != 0xCAFE) {
      words.insert(words.end(), count, run);
    } else {
      words.insert(words.end(), {0xCAFEu, count, run});
    }
  };
  for (int y = 0; y < image.Height(); ++y)
    for (int x = 0; x < image.Width(); ++x) {
      const uint32_t c = image.Pixel(x, y);
      const unsigned code = ((c >> 19) & 0x1F) << 11 | ((c >> 10) & 0x3F) << 5 | ((c >> 3) & 0x1F);
      if (count != 0 && code == run && count < 65535) {
        ++count;
        continue;
      }
      if (count != 0) flush();
      run = code;
      if (transparent && code == 0xF81F && c != kMagenta) run = 0xF01E;
      count = 1;
    }
  if (count != 0) flush();
  std::string s;
  for (unsigned w : words) s += char(w & 0xFF), s += char(w >> 8);
  return s;
}

// Random runs of a few colours (magenta, near-magenta, the near-magenta
// code's own colour, the run mark's) at widths around the vector steps.
TEST(ImgMaker, RandomRunsMatchAPixelAtATime) {
  constexpr uint32_t kF01E = 0xF000F0;
  const uint32_t palette[] = {0, kWhite, kCafe, kMagenta, kNearMagenta, kF01E, 0x3040F8, 0x3141F9};
  std::mt19937 random(35);
  for (int width : {1, 2, 3, 5, 7, 8, 9, 15, 16, 17, 23, 24, 25, 31, 33, 47, 63, 64, 65, 127, 129, 640, 641}) {
    for (int bpp : {24, 32}) {
      const int height = 1 + int(random() % 7);
      TBitmap image(width, height, bpp);
      uint32_t colour = 0;
      int left = 0;
      for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
          if (left-- <= 0) {
            colour = palette[random() % std::size(palette)];
            left = random() % 4 == 0 ? int(random() % 90) : int(random() % 3);
          }
          image.SetPixel(x, y, colour);
        }
      for (bool transparent : {false, true}) {
        TBitmap source = image;
        TImgMaker maker(source);
        ASSERT_TRUE(maker.Convert(transparent));
        EXPECT_EQ(Stream(maker.DataStream()), ReferenceStream(image, transparent))
            << width << "x" << height << " " << bpp << " bits, transparent " << transparent;
      }
    }
  }
}

// Pages of whole rows of one colour between broken rows, against the same
// reference: a row's colour that goes on from the row before, one that
// starts a run at the row's beginning, runs of such rows past the count
// field's limit, and a row wider than an item can count.
TEST(ImgMaker, RowsOfOneColourMatchAPixelAtATime) {
  const uint32_t palette[] = {0, kWhite, kCafe, kMagenta, kNearMagenta, 0x3040F8};
  std::mt19937 random(52);
  for (int width : {1, 2, 3, 64, 65, 640, 641, 65536}) {
    for (int bpp : {24, 32}) {
      const int height = width > 1000 ? 3 : 40 + int(random() % 80);
      TBitmap image(width, height, bpp);
      uint32_t colour = 0;
      for (int y = 0; y < height; ++y) {
        const bool plain = random() % 4 != 0;
        if (random() % 3 == 0) colour = palette[random() % std::size(palette)];
        for (int x = 0; x < width; ++x) {
          if (!plain && random() % 5 == 0) colour = palette[random() % std::size(palette)];
          image.SetPixel(x, y, colour);
        }
      }
      for (bool transparent : {false, true}) {
        TBitmap source = image;
        TImgMaker maker(source);
        ASSERT_TRUE(maker.Convert(transparent));
        EXPECT_EQ(Stream(maker.DataStream()), ReferenceStream(image, transparent))
            << width << "x" << height << " " << bpp << " bits, transparent " << transparent;
      }
    }
  }
}

TEST(ImgDecoder, RoundTripsAndTransparency) {
  TBitmap image(5, 3, 24);  // odd width: rows not padded
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 5; ++x) image.SetPixel(x, y, x == y ? kMagenta : (x < 2 ? 0x3040F8 : kWhite));
  TBitmap source = image;
  TImgMaker maker(source);
  ASSERT_TRUE(maker.Convert(true));
  TImgDecoder decoder;
  decoder.TransparentColor = 0x123456;
  ASSERT_TRUE(decoder.Decode(Stream(maker.DataStream()), true));
  ASSERT_EQ(decoder.Bitmap().Width(), 5);
  ASSERT_EQ(decoder.Bitmap().Height(), 3);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 5; ++x) {
      const uint32_t c = image.Pixel(x, y);
      const uint32_t expected = c == kMagenta ? 0x123456u : (c & 0xF8FCF8);
      EXPECT_EQ(decoder.Bitmap().Pixel(x, y), expected) << x << "," << y;
    }
  // Opaque: the transparent word is a colour like any other.
  ASSERT_TRUE(decoder.Decode(Words({1, 2, 1, 16, 0xF81F, 0x001F}), false));
  EXPECT_EQ(decoder.Bitmap().Pixel(0, 0), 0xF800F8u);
  EXPECT_EQ(decoder.Bitmap().Pixel(1, 0), 0x0000F8u);
  // A built-in foreground's transparent code 0001.
  ASSERT_TRUE(decoder.Decode(Words({2, 2, 1, 16, 1, 1, 0xFFFF}), true));
  EXPECT_EQ(decoder.Bitmap().Pixel(0, 0), 0x123456u);
  EXPECT_EQ(decoder.Bitmap().Pixel(1, 0), 0xF8FCF8u);
}

TEST(ImgDecoder, BrokenStreamsFail) {
  TImgDecoder decoder;
  const std::string broken[] = {
      "",
      Words({1, 2}),
      Words({1, 2, 1, 8, 0, 0}),                 // not 16 bits
      Words({1, 3, 1, 16, 0, 0}),                // ends a pixel early
      Words({1, 2, 2, 16, 0xCAFE, 3}),           // ends inside a run item
      Words({1, 0xFFFF, 0xFFFF, 16, 0, 0, 0}),   // claims far more than it carries
      Words({1, 4096, 4096, 16, 0xCAFE, 65535, 0}),
  };
  for (const auto& s : broken) EXPECT_FALSE(decoder.Decode(s, false)) << s.size();
  EXPECT_FALSE(decoder.Decode(Words({2, 1, 1, 16}), true)) << "no transparent code";
}

TEST(ImgDiff, SamePixelsBecomeTransparent) {
  TImgDiff diff;
  TBitmap bg = Row({0, kWhite, 0x112233}), fg = Row({0, 0x000001, 0x112233});
  ASSERT_TRUE(diff.MakeDiff(bg, fg));
  EXPECT_EQ(diff.Bitmap().Pixel(0, 0), kMagenta);
  EXPECT_EQ(diff.Bitmap().Pixel(1, 0), 0x000001u);
  EXPECT_EQ(diff.Bitmap().Pixel(2, 0), kMagenta);
  ASSERT_TRUE(diff.MakeDiff(bg, bg));
  EXPECT_EQ(diff.Bitmap().BitsPerPixel(), 24);
  EXPECT_FALSE(diff.MakeDiff(bg, Row({0, kWhite, 0x112233}, 32)));
  EXPECT_TRUE(diff.Bitmap().Empty());
  EXPECT_FALSE(diff.MakeDiff(bg, Row({0, kWhite})));
  TBitmap one = Row({0, kWhite}, 1);
  EXPECT_FALSE(diff.MakeDiff(one, one));
}

TEST(ColumnEncoder, BandsOfEightRows) {
  TBitmap image(3, 10, 24);
  for (int y = 0; y < 10; ++y)
    for (int x = 0; x < 3; ++x) image.SetPixel(x, y, kWhite);
  image.SetPixel(1, 9, 0x7F7F7F);  // 381: still dark
  image.SetPixel(2, 9, 0x7F7F80);  // 382: light
  TBitmapEncoderColumn encoder(image);
  encoder.Encode();
  EXPECT_EQ(encoder.BufferSize(), 6u);
  EXPECT_EQ(encoder.Buffer, (std::vector<uint8_t>{0, 0, 0, 0, 0x02, 0}));

  TBitmap decoded(3, 10, 24);
  TBitmapEncoderColumn decoder(decoded);
  decoder.Buffer = {0x01, 0, 0x80, 0, 0x03, 0};
  decoder.Decode();
  EXPECT_EQ(decoded.Pixel(0, 0), 0u);
  EXPECT_EQ(decoded.Pixel(2, 7), 0u);
  EXPECT_EQ(decoded.Pixel(1, 8), 0u);
  EXPECT_EQ(decoded.Pixel(1, 9), 0u);
  EXPECT_EQ(decoded.Pixel(0, 9), kWhite);
  EXPECT_EQ(decoded.Pixel(2, 0), kWhite);
}

TEST(ColumnEncoder, RangeErrors) {
  TBitmap image(3, 10, 24);
  TBitmapEncoderColumn decoder(image);
  decoder.Buffer.assign(5, 0);
  try {
    decoder.Decode();
    FAIL();
  } catch (const std::out_of_range& e) {
    EXPECT_STREQ(e.what(), "TBitmapEncoderColumn.Decode: range checking error.");
  }
  // A buffer that comes out a byte short of the picture.
  class TShortBuffer final : public TBitmapEncoderColumn {
   public:
    using TBitmapEncoderColumn::TBitmapEncoderColumn;
    void AllocateBuffer(const TEncoderRect& rect) override {
      TBitmapEncoderColumn::AllocateBuffer(rect);
      FBufferSize -= 1;
    }
  };
  TShortBuffer encoder(image);
  try {
    encoder.Encode();
    FAIL();
  } catch (const std::out_of_range& e) {
    EXPECT_STREQ(e.what(), "TBitmapEncoderColumn.Encode: range checking error.");
  }
}

}  // namespace
}  // namespace pvpad
