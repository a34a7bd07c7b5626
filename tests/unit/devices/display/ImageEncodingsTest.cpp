// The run-length image stream and the column encoding, against streams
// written out by hand from their layouts.
#include <gtest/gtest.h>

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
