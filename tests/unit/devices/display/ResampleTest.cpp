// The resamplers of the black-and-white displays: Lanczos3 against netpbm's
// pamscale on grey pictures shrunk and grown, the identity at equal size,
// and nearest neighbour by its closed form.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <random>
#include <vector>

#include "Pamscale.h"
#include "devices/display/Resample.h"

namespace pvpad {
namespace {

// A grey picture with smooth parts and hard edges: a gradient, a dark disc
// and a few lines of single pixels.
std::vector<uint8_t> GreyPicture(int w, int h, unsigned seed) {
  std::mt19937 random(seed);
  std::vector<uint8_t> grey(size_t(w) * size_t(h));
  const double cx = w * 0.4, cy = h * 0.6, r = std::min(w, h) * 0.3;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      int v = 40 + 180 * x / std::max(w - 1, 1);
      if (std::hypot(x - cx, y - cy) < r) v = 10;
      if (y % 7 == 3 && x % 3 == 0) v = 250;
      if ((x + y) % 11 == 0) v = int(random() % 256);
      grey[size_t(y) * size_t(w) + size_t(x)] = uint8_t(v);
    }
  return grey;
}

TEST(Lanczos3, AgreesWithPamscaleShrinkingAndGrowing) {
  struct TCase {
    int W, H, ToW, ToH;
  };
  const TCase cases[] = {
      {320, 181, 320, 160},  // the Roamix display, logical to physical
      {64, 40, 30, 50},      // one side shrunk, the other grown
      {20, 20, 33, 27},      // grown
      {200, 120, 57, 31},    // shrunk a lot
      {5, 3, 17, 11},        // fewer source pixels than the kernel's taps
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.W << "x" << c.H << " -> " << c.ToW << "x" << c.ToH);
    const std::vector<uint8_t> grey = GreyPicture(c.W, c.H, unsigned(c.W * 31 + c.H));
    const auto peer = test::Pamscale(grey, c.W, c.H, c.ToW, c.ToH);
    ASSERT_TRUE(peer) << "pamscale (netpbm) must be installed: scripts/install-deps.sh";
    const std::vector<uint8_t> ours = ResampleLanczos3(grey, c.W, c.H, c.ToW, c.ToH);
    ASSERT_EQ(ours.size(), peer->size());
    int worst = 0;
    for (size_t i = 0; i < ours.size(); ++i) worst = std::max(worst, std::abs(int(ours[i]) - int((*peer)[i])));
    EXPECT_LE(worst, 4);
  }
}

TEST(Lanczos3, EqualSizeIsTheIdentityAndBadSidesGiveNothing) {
  const std::vector<uint8_t> grey = GreyPicture(37, 23, 5);
  EXPECT_EQ(ResampleLanczos3(grey, 37, 23, 37, 23), grey);
  EXPECT_TRUE(ResampleLanczos3(grey, 37, 23, 0, 10).empty());
  EXPECT_TRUE(ResampleLanczos3(grey, 37, 23, 4097, 10).empty());
  EXPECT_TRUE(ResampleLanczos3(grey, 38, 23, 10, 10).empty()) << "fewer bytes than the sides promise";
  // A constant picture stays constant whatever the scale.
  const std::vector<uint8_t> flat(40 * 30, 77);
  for (uint8_t v : ResampleLanczos3(flat, 40, 30, 13, 71)) ASSERT_EQ(v, 77);
}

TEST(NearestNeighbour, TakesTheSourcePixelUnderEachCentre) {
  std::mt19937 random(9);
  for (auto [w, h, tw, th] : {std::array{7, 5, 16, 3}, std::array{320, 181, 320, 160}, std::array{3, 9, 3, 9},
                               std::array{100, 1, 33, 4}}) {
    TBitmap image(w, h, 24);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) image.SetPixel(x, y, random() % 3 == 0 ? 0x000000 : 0x808080 + (random() % 2));
    const TBitmap scaled = ResizeNearestOneBit(image, tw, th);
    ASSERT_EQ(scaled.Width(), tw);
    ASSERT_EQ(scaled.Height(), th);
    EXPECT_EQ(scaled.BitsPerPixel(), 1);
    const double sx = double(w) / tw, sy = double(h) / th;
    for (int y = 0; y < th; ++y)
      for (int x = 0; x < tw; ++x) {
        const int fx = int(std::floor((x + 0.5) * sx)), fy = int(std::floor((y + 0.5) * sy));
        // 0x808080: red + green + blue = 384, just light; 0x808081 too.
        const bool dark = image.Pixel(fx, fy) == 0;
        ASSERT_EQ(scaled.Pixel(x, y) == 0, dark) << x << "," << y;
      }
  }
  EXPECT_TRUE(ResizeNearestOneBit(TBitmap(), 10, 10).Empty());
  EXPECT_TRUE(ResizeNearestOneBit(TBitmap(2, 2, 24), 0, 10).Empty());
}

TEST(ResizePagePicture, ThresholdsAndMovesDown) {
  // A dark block in a page picture: its edges come through at the threshold,
  // and the whole picture moves down.
  TLCDBufferHID source(16, 16);
  for (int y = 4; y < 12; ++y)
    for (int x = 4; x < 12; ++x) source.SetPixel(x, y);
  const TLCDBufferHID same = ResizePagePicture(source, 16, 16, 16, 16, 0);
  EXPECT_EQ(same.Data, source.Data);
  const TLCDBufferHID down = ResizePagePicture(source, 16, 16, 16, 16, 3);
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x)
      EXPECT_EQ(down.GetPixel(x, y) != 0, y >= 7 && y < 15 && x >= 4 && x < 12) << x << "," << y;
  // Read through the source's own sides: outside it is white.
  const TLCDBufferHID wider = ResizePagePicture(source, 32, 16, 32, 16, 0);
  EXPECT_FALSE(wider.GetPixel(20, 8));
  EXPECT_TRUE(wider.GetPixel(8, 8));
}

}  // namespace
}  // namespace pvpad
