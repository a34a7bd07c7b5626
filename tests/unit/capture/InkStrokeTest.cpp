// Live ink's pixels, worked out by hand from the stroke rule: one-pixel steps,
// each plotted at its point and half a pixel up-right, blended into four
// pixels by its fractional position.
#include <gtest/gtest.h>

#include <vector>

#include "PVPad.h"
#include "capture/InkStroke.h"

namespace pvpad {
namespace {

struct Canvas {
  static constexpr int W = 6, H = 4;
  std::vector<uint8_t> pixels = std::vector<uint8_t>(W * H * 3, 0xFF);
  PVCanvas c{sizeof(PVCanvas), W, H, W * 3, 24, pixels.data(), nullptr, nullptr, nullptr, nullptr};
  // One grey level per pixel (all three bytes must agree).
  std::vector<int> Grey() const {
    std::vector<int> g;
    for (int i = 0; i < W * H; ++i) {
      const uint8_t* p = &pixels[size_t(i) * 3];
      g.push_back(p[0] == p[1] && p[1] == p[2] ? p[0] : -1);
    }
    return g;
  }
};

// Black ink at pressure 35 blends with 0.25 x weight: a pixel keeps 0.75 of its
// value under weight 1 and 0.875 under weight 0.5, rounded after every blend.
TEST(InkStroke, TwoPixelSegmentByHand) {
  Canvas canvas;
  TInkStroke stroke;
  stroke.MoveTo(1, 1);
  stroke.LineTo(35, 0, canvas.c, 3, 1);
  // Steps at (2, 1) and (3, 1), each also plotted at (+0.5, -0.5).
  // (2,1): 255 x .75 = 191, x .875 = 167.  (3,1): .5 .5 1 .5 = 223 195 146 128.
  // (3,0) and (4,1): two half blends = 195.  (2,0) (2,2) (3,2) (4,0): one half blend = 223.
  const std::vector<int> expected = {
      255, 255, 223, 195, 223, 255,  //
      255, 255, 167, 128, 195, 255,  //
      255, 255, 223, 223, 255, 255,  //
      255, 255, 255, 255, 255, 255,
  };
  EXPECT_EQ(canvas.Grey(), expected);
  EXPECT_EQ(stroke.LastX(), 3);
}

TEST(InkStroke, ShortMovesAddUpAndOnlyTheLongOneDraws) {
  Canvas canvas;
  TInkStroke stroke;
  stroke.MoveTo(1, 1);
  stroke.LineTo(35, 0, canvas.c, 2, 1);  // exactly one pixel: nothing, the last point stays
  EXPECT_EQ(canvas.Grey(), std::vector<int>(Canvas::W * Canvas::H, 255));
  EXPECT_EQ(stroke.LastX(), 1);
  stroke.LineTo(35, 0, canvas.c, 3, 1);
  Canvas direct;
  TInkStroke once;
  once.MoveTo(1, 1);
  once.LineTo(35, 0, direct.c, 3, 1);
  EXPECT_EQ(canvas.pixels, direct.pixels);
}

}  // namespace
}  // namespace pvpad
