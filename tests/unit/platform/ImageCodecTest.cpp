// The picture codec, checked against libjpeg's own decoder and against the
// Windows bitmap file layout written out as literal numbers.
#include "platform/ImageCodec.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csetjmp>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "PictureFiles.h"

namespace pvpad::platform {
namespace {

// Reads `bytes` bytes starting at `at`, least significant first, as the BMP header stores them;
// each char goes through uint8_t so a byte such as 0xFF cannot sign-extend into the higher bits.
// The bytes 66 00 00 00 give 102.
uint32_t Le(const std::string& s, size_t at, int bytes) {
  uint32_t v = 0;
  for (int i = 0; i < bytes; ++i) v |= uint32_t(uint8_t(s[at + size_t(i)])) << (8 * i);
  return v;
}

// Peak signal-to-noise ratio over the three low bytes of every pixel, with 255 as the peak. An mse
// of 65.025 gives 10 * log10(65025 / 65.025) = 30 dB, which is the lowest the first JPEG case
// accepts.
double Psnr(const TBitmap& original, const test::TDecodedPicture& decoded) {
  double squares = 0;
  for (int y = 0; y < original.Height(); ++y)
    for (int x = 0; x < original.Width(); ++x) {
      const uint32_t c = original.Pixel(x, y), d = decoded.At(x, y);
      // Shifts 0, 8 and 16 pick the three colour bytes; bits 24 to 31 are never compared.
      for (int shift : {0, 8, 16}) {
        const int e = int((c >> shift) & 0xFF) - int((d >> shift) & 0xFF);
        squares += double(e) * e;
      }
    }
  // Three samples per pixel, so the sum is divided by three times the pixel count.
  const double mse = squares / (3.0 * original.Width() * original.Height());
  // Identical pictures have mse 0, where the logarithm has no finite value, so a fixed 99 dB is
  // returned instead.
  return mse == 0 ? 99.0 : 10.0 * std::log10(255.0 * 255.0 / mse);
}

// Smooth colour gradients with a dark stroke across: what a signature picture holds.
TBitmap TestPicture(int width, int height, int bpp) {
  TBitmap image(width, height, bpp);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      // Integer division keeps each channel in 0..254; for x = 32 and width 64 red is 255 * 32 /
      // 64 = 127.
      uint32_t r = uint32_t(255 * x / width), g = uint32_t(255 * y / height), b = 200;
      // Rows with |y - height / 2| < 3 form the stroke: for height 48 that is rows 22 to 26, set
      // to dark grey 20.
      if (std::abs(y - height / 2) < 3) r = g = b = 20;
      // Red goes in the low byte and blue in bits 16 to 23, the order the BMP test relies on when
      // it reads blue first.
      image.SetPixel(x, y, r | (g << 8) | (b << 16));
    }
  return image;
}

TEST(ImageCodec, JpegDecodesWithLibjpegCloseToThePicture) {
  struct Case { int width, height, bpp; double minPsnr; };
  // The 33 x 17 case is not a whole number of 8 x 8 blocks, and 1 x 1 is the smallest picture; the
  // odd-sized case gets the lower bound of 27 dB.
  for (const Case c : {Case{64, 48, 24, 30.0}, Case{33, 17, 32, 27.0}, Case{1, 1, 24, 30.0}}) {
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + "@" + std::to_string(c.bpp));
    const TBitmap image = TestPicture(c.width, c.height, c.bpp);
    // Format 0 selects JPEG, which the SOI marker checks below confirm; format 1 selects BMP.
    const auto stream = BitmapToStream(0, image);
    ASSERT_TRUE(stream.has_value());
    ASSERT_GE(stream->size(), 4u);
    EXPECT_EQ(uint8_t((*stream)[0]), 0xFF);  // SOI
    EXPECT_EQ(uint8_t((*stream)[1]), 0xD8);
    const auto decoded = test::DecodeJpegFile(*stream);
    ASSERT_TRUE(decoded.has_value());
    EXPECT_EQ(decoded->width, c.width);
    EXPECT_EQ(decoded->height, c.height);
    // Three components: the decoder yields colour output, which is what Psnr compares byte by
    // byte.
    EXPECT_EQ(decoded->components, 3);
    EXPECT_GE(Psnr(image, *decoded), c.minPsnr);
  }
}

TEST(ImageCodec, JpegOfAOneBitPictureIsBlackAndWhite) {
  // 16 x 8 at one bit per pixel, with the left eight columns set white and the rest left as
  // constructed.
  TBitmap mono(16, 8, 1);
  for (int x = 0; x < 8; ++x)
    for (int y = 0; y < 8; ++y) mono.SetPixel(x, y, 0x00FFFFFF);  // left half white
  const auto decoded = test::DecodeJpegFile(EncodeJpeg(mono));
  ASSERT_TRUE(decoded.has_value());
  EXPECT_GE(Psnr(mono, *decoded), 25.0);
}

TEST(ImageCodec, EmptyBitmapsAndOtherFormatsGiveNoStream) {
  // The direct encoders throw on an empty bitmap, whereas BitmapToStream reports an unknown format
  // as an empty optional.
  EXPECT_THROW(EncodeJpeg(TBitmap()), std::invalid_argument);
  EXPECT_THROW(EncodeBmp(TBitmap()), std::invalid_argument);
  const TBitmap image(2, 2, 24);
  for (int format : {-1, 2, 3, 100}) EXPECT_FALSE(BitmapToStream(format, image).has_value()) << format;
}

TEST(ImageCodec, BmpHasTheWindowsHeaderFields) {
  const TBitmap image = TestPicture(5, 3, 24);
  const auto stream = BitmapToStream(1, image);
  ASSERT_TRUE(stream.has_value());
  const std::string& f = *stream;
  // A 5-pixel row is 15 bytes, padded to a multiple of 4, so 16 bytes; 3 rows take 48 bytes, and
  // 14 + 40 + 48 = 102.
  ASSERT_EQ(f.size(), 102u);  // 14 + 40 + 3 rows of 16 bytes
  EXPECT_EQ(f.substr(0, 2), "BM");
  EXPECT_EQ(Le(f, 2, 4), 102u);  // bfSize
  EXPECT_EQ(Le(f, 6, 4), 0u);    // reserved
  EXPECT_EQ(Le(f, 10, 4), 54u);  // bfOffBits
  EXPECT_EQ(Le(f, 14, 4), 40u);  // biSize
  EXPECT_EQ(Le(f, 18, 4), 5u);   // biWidth
  // A positive height marks a bottom-up file.
  EXPECT_EQ(Le(f, 22, 4), 3u);   // biHeight, bottom-up
  EXPECT_EQ(Le(f, 26, 2), 1u);   // biPlanes
  EXPECT_EQ(Le(f, 28, 2), 24u);  // biBitCount
  EXPECT_EQ(Le(f, 30, 4), 0u);   // BI_RGB
  EXPECT_EQ(Le(f, 34, 4), 48u);  // biSizeImage
  EXPECT_EQ(Le(f, 46, 4), 0u);   // biClrUsed
  // The first stored row is the bottom one: pixel (0, 2) as B, G, R.
  const uint32_t bottomLeft = image.Pixel(0, 2);
  // Stored bytes run B, G, R, so the first byte is bits 16 to 23 of the pixel.
  EXPECT_EQ(uint8_t(f[54]), (bottomLeft >> 16) & 0xFF);
  EXPECT_EQ(uint8_t(f[55]), (bottomLeft >> 8) & 0xFF);
  EXPECT_EQ(uint8_t(f[56]), bottomLeft & 0xFF);
}

TEST(ImageCodec, BmpRoundTripsExactly) {
  for (int bpp : {1, 24, 32}) {
    SCOPED_TRACE(bpp);
    TBitmap image = TestPicture(13, 7, bpp);
    // At one bit per pixel, the last pixel of the last row is set explicitly so that bit position
    // is checked too.
    if (bpp == 1) image.SetPixel(12, 6, 0x00FFFFFF);
    const auto back = DecodeBmp(EncodeBmp(image));
    ASSERT_TRUE(back.has_value());
    ASSERT_EQ(back->Width(), 13);
    ASSERT_EQ(back->Height(), 7);
    ASSERT_EQ(back->BitsPerPixel(), bpp);
    // Whole rows are compared up to the stride, so padding bytes must match as well as pixels.
    for (int y = 0; y < 7; ++y)
      EXPECT_EQ(std::string(reinterpret_cast<const char*>(back->Row(y)), size_t(back->Stride())),
                std::string(reinterpret_cast<const char*>(image.Row(y)), size_t(image.Stride())))
          << "row " << y;
  }
}

TEST(ImageCodec, BmpReaderTakesTopDownFilesAndRefusesBadOnes) {
  // A hand-made top-down 2 x 2 file: red, green / blue, white.
  std::string f = "BM";
  // Appends v as n little-endian bytes, mirroring Le.
  auto put = [&f](uint32_t v, int n) { for (int i = 0; i < n; ++i) f += char((v >> (8 * i)) & 0xFF); };
  // bfSize 70 = 54 + 2 rows of 8 bytes, and a height of uint32_t(-2) is -2, which marks the file
  // as top-down.
  put(70, 4); put(0, 4); put(54, 4); put(40, 4); put(2, 4); put(uint32_t(-2), 4);
  // One plane, 24 bits, BI_RGB, 16 bytes of pixels, and zeros for resolution and palette counts.
  put(1, 2); put(24, 2); put(0, 4); put(16, 4); put(0, 4); put(0, 4); put(0, 4); put(0, 4);
  // Each row holds 2 pixels of 3 bytes as B, G, R plus 2 padding bytes: 00 00 FF is red and 00 FF
  // 00 is green.
  f += std::string("\x00\x00\xFF\x00\xFF\x00\x00\x00", 8);
  f += std::string("\xFF\x00\x00\xFF\xFF\xFF\x00\x00", 8);
  const auto image = DecodeBmp(f);
  ASSERT_TRUE(image.has_value());
  // Because the file is top-down, the first stored row is y = 0, and red lands in the low byte.
  EXPECT_EQ(image->Pixel(0, 0), 0x000000FFu);
  EXPECT_EQ(image->Pixel(1, 0), 0x0000FF00u);
  EXPECT_EQ(image->Pixel(0, 1), 0x00FF0000u);
  EXPECT_EQ(image->Pixel(1, 1), 0x00FFFFFFu);

  // One byte short leaves the last row incomplete, which is refused.
  EXPECT_FALSE(DecodeBmp(f.substr(0, f.size() - 1)).has_value());  // a row short
  // 20 bytes end inside the info header.
  EXPECT_FALSE(DecodeBmp(f.substr(0, 20)).has_value());
  EXPECT_FALSE(DecodeBmp("").has_value());
  std::string compressed = f;
  // Offset 30 is biCompression.
  compressed[30] = 1;  // BI_RLE8
  EXPECT_FALSE(DecodeBmp(compressed).has_value());
  std::string depth16 = f;
  // Offset 28 is the low byte of biBitCount; 16 bits is refused while 1, 24 and 32 are accepted.
  depth16[28] = 16;
  EXPECT_FALSE(DecodeBmp(depth16).has_value());
}

// A bare 54-byte header that promises 8192 x 8192 at 32 bits: refused before
// the 256 MiB of pixels are allocated (the process's peak stays put).
TEST(ImageCodec, BmpHeaderPromisingMoreThanTheFileHoldsAllocatesNothing) {
  std::string f = "BM";
  auto put = [&f](uint32_t v, int n) { for (int i = 0; i < n; ++i) f += char((v >> (8 * i)) & 0xFF); };
  // bfSize 54 means the header alone; 8192 * 8192 * 4 bytes is 268435456, the 256 MiB the header
  // promises.
  put(54, 4); put(0, 4); put(54, 4); put(40, 4); put(8192, 4); put(8192, 4);
  put(1, 2); put(32, 2); put(0, 4); put(0, 4); put(0, 4); put(0, 4); put(0, 4); put(0, 4);
  ASSERT_EQ(f.size(), 54u);
  struct rusage before {}, after {};
  getrusage(RUSAGE_SELF, &before);
  EXPECT_FALSE(DecodeBmp(f).has_value());
  getrusage(RUSAGE_SELF, &after);
  // On Linux ru_maxrss is in kilobytes, so the bound is 16 MiB of peak growth, far below the
  // promised 256 MiB.
  EXPECT_LT(after.ru_maxrss - before.ru_maxrss, 16 * 1024) << "kB of peak growth";
}

}  // namespace
}  // namespace pvpad::platform
