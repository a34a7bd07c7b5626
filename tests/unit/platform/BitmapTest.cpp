/*
 * Checks that CopyBitmapFromHandle validates a host's PVBitmap record and copies its rows into a
 * bitmap of its own. Each test builds a record with Handle, passes its address, and reads the copy
 * back through Width, Height, BitsPerPixel and Pixel, whose value packs blue, green and red as the
 * test comments show.
 */
#include "platform/Bitmap.h"

#include <gtest/gtest.h>

#include <vector>

#include "PVPad.h"

namespace pvpad {
namespace {

// Handle sets size to the full record, so each refusal case is wrong only in the one field it
// spoils.
PVBitmap Handle(int w, int h, int stride, int bpp, const void* pixels) {
  PVBitmap b{};
  b.size = sizeof(PVBitmap);
  b.width = w;
  b.height = h;
  b.stride = stride;
  b.bitsPerPixel = uint16_t(bpp);
  b.pixels = pixels;
  return b;
}

TEST(CopyBitmapFromHandle, RefusesEveryMalformedHandle) {
  // This gives every case with a non-null pointer real memory behind it.
  std::vector<uint8_t> px(5000 * 4 * 2, 0);
  struct Case {
    const char* what;
    PVBitmap handle;
  };
  PVBitmap shortSize = Handle(2, 2, 8, 24, px.data());
  shortSize.size = sizeof(PVBitmap) - 1;
  // Each case breaks one rule, for example a stride below the row's bytes: 3 pixels at 24 bits
  // need 9 bytes but get 8, and 9 pixels at 1 bit need 2 bytes but get 1.
  const Case cases[] = {
      {"size field below the record", shortSize},
      {"no pixels", Handle(2, 2, 8, 24, nullptr)},
      {"8 bits per pixel", Handle(2, 2, 8, 8, px.data())},
      {"16 bits per pixel", Handle(2, 2, 8, 16, px.data())},
      {"width 0", Handle(0, 2, 8, 24, px.data())},
      {"height 0", Handle(2, 0, 8, 24, px.data())},
      {"negative height", Handle(2, -2, 8, 24, px.data())},
      {"width 4097", Handle(4097, 1, 4097 * 3, 24, px.data())},
      {"height 4097", Handle(1, 4097, 4, 24, px.data())},
      {"stride shorter than a row", Handle(3, 1, 8, 24, px.data())},
      {"1-bit stride shorter than a row", Handle(9, 1, 1, 1, px.data())},
  };
  for (const auto& c : cases) EXPECT_FALSE(CopyBitmapFromHandle(&c.handle).has_value()) << c.what;
  EXPECT_FALSE(CopyBitmapFromHandle(nullptr).has_value());
}

TEST(CopyBitmapFromHandle, CopiesRowsAcrossTheHostsStrideAndKeepsNoReference) {
  // 2x2 at 24 bits with a 10-byte host stride: B,G,R per pixel, padding 0xEE.
  std::vector<uint8_t> host = {1, 2, 3, 4, 5, 6, 0xEE, 0xEE, 0xEE, 0xEE,
                               7, 8, 9, 10, 11, 12, 0xEE, 0xEE, 0xEE, 0xEE};
  PVBitmap h = Handle(2, 2, 10, 24, host.data());
  auto copy = CopyBitmapFromHandle(&h);
  ASSERT_TRUE(copy.has_value());
  // Clearing the host buffer after the copy proves the result keeps its own pixels and not a
  // pointer to the host's.
  std::fill(host.begin(), host.end(), 0);
  EXPECT_EQ(copy->Width(), 2);
  EXPECT_EQ(copy->Height(), 2);
  EXPECT_EQ(copy->BitsPerPixel(), 24);
  // Row 1 starts at offset 10, so the four padding bytes of 0xEE at the end of each row must be
  // skipped.
  EXPECT_EQ(copy->Pixel(0, 0), 0x010203u);  // COLORREF 0x00BBGGRR
  EXPECT_EQ(copy->Pixel(1, 0), 0x040506u);
  EXPECT_EQ(copy->Pixel(0, 1), 0x070809u);
  EXPECT_EQ(copy->Pixel(1, 1), 0x0A0B0Cu);
}

TEST(CopyBitmapFromHandle, TakesTheLargestSidesAndOneBitRows) {
  // 4096 is the largest side accepted; 4096 one-bit pixels fill a 512-byte row, 2 MiB in all, and
  // all bits set read as white.
  std::vector<uint8_t> big(size_t(4096) * 4096 / 8, 0xFF);
  PVBitmap h = Handle(4096, 4096, 512, 1, big.data());
  auto copy = CopyBitmapFromHandle(&h);
  ASSERT_TRUE(copy.has_value());
  EXPECT_EQ(copy->Pixel(4095, 4095), 0x00FFFFFFu);

  // One-bit rows start at the most significant bit: 0x80 sets only pixel 0, and pixel 8 lies in
  // the second byte.
  const uint8_t row[] = {0x80, 0x00};  // 9 pixels: first white, the rest black
  PVBitmap one = Handle(9, 1, 2, 1, row);
  auto c = CopyBitmapFromHandle(&one);
  ASSERT_TRUE(c.has_value());
  EXPECT_EQ(c->Pixel(0, 0), 0x00FFFFFFu);
  EXPECT_EQ(c->Pixel(8, 0), 0u);
}

}  // namespace
}  // namespace pvpad
