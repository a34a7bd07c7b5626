// The colour pads' built-in pictures as the virtual pad's own decoder reads
// them: headers, sizes, opaque backgrounds, transparent foregrounds.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "ColourGeneration.h"
#include "devices/display/DeviceResources.h"

namespace padcom {
namespace {

// Reads the little-endian 16-bit word that starts at byte `at`.
uint16_t Word(const std::string& s, size_t at) {
  return uint16_t(uint8_t(s[at]) | (uint8_t(s[at + 1]) << 8));
}

TEST(ColourPictures, HeadersAndPixelsAsThePadDecodesThem) {
  // The pictures are taken from this holder even though the folder it is given does not exist.
  pvpad::TDeviceResourcesHolder holder("/nonexistent");
  const struct {
    int kind;
    uint16_t width, height;
  } groups[] = {{11, 640, 310}, {14, 480, 272}};
  for (const auto& g : groups) {
    for (const bool foreground : {false, true}) {
      const std::string picture = foreground ? holder.GetDefaultForeground(g.kind, "GB") : holder.GetDefaultBackground(g.kind);
      ASSERT_GE(picture.size(), 10u) << g.kind;
      // Word 0 is 1 for a background and 2 for a foreground. Words 2 and 4 hold the width and
      // height, and word 6 holds 16.
      EXPECT_EQ(Word(picture, 0), foreground ? 2 : 1) << g.kind;
      EXPECT_EQ(Word(picture, 2), g.width);
      EXPECT_EQ(Word(picture, 4), g.height);
      EXPECT_EQ(Word(picture, 6), 16);
      if (foreground) {
        // Foregrounds carry the extra word 0x0001, the same code that the decoded pixels use for
        // transparency below.
        EXPECT_EQ(Word(picture, 8), 0x0001);
      }
      uint32_t w = 0, h = 0;
      std::vector<uint16_t> codes;
      ASSERT_TRUE(DecodePadImage(std::vector<uint8_t>(picture.begin(), picture.end()), w, h, codes)) << g.kind;
      EXPECT_EQ(w, g.width);
      EXPECT_EQ(h, g.height);
      const auto transparent = size_t(std::count(codes.begin(), codes.end(), uint16_t(0x0001)));
      if (foreground) {
        // Mostly transparent, with the text's ink in it.
        EXPECT_GT(transparent, codes.size() * 9 / 10);
        EXPECT_LT(transparent, codes.size());
      } else {
        EXPECT_EQ(transparent, 0u);
        // Compares the top-left pixel with the centre pixel.
        EXPECT_NE(codes.front(), codes[size_t(h / 2) * w + w / 2]) << "a frame around a light field";
      }
    }
  }
}

TEST(ColourPictures, BrokenStreamsAreRefused) {
  uint32_t w = 0, h = 0;
  std::vector<uint16_t> codes;
  const std::vector<std::vector<uint8_t>> broken = {
      {},
      {1, 0, 2, 0},
      {3, 0, 1, 0, 1, 0, 16, 0, 5, 5},                        // no mode 3
      {1, 0, 2, 0, 1, 0, 16, 0, 5, 5},                        // one pixel of two
      {1, 0, 1, 0, 1, 0, 16, 0, 0xFE, 0xCA, 2, 0, 5, 5},      // a run past the end
      {1, 0, 2, 0, 1, 0, 16, 0, 0xFE, 0xCA, 0, 0, 5, 5, 5, 5},  // a run of none
  };
  for (const auto& stream : broken) EXPECT_FALSE(DecodePadImage(stream, w, h, codes)) << stream.size();
  // The smallest accepted stream: header 1, width 2, height 1, 16, then 0xFE 0xCA, a count of 2
  // and the value 0x0505, which expands to exactly the two pixels the size asks for.
  EXPECT_TRUE(DecodePadImage({1, 0, 2, 0, 1, 0, 16, 0, 0xFE, 0xCA, 2, 0, 5, 5}, w, h, codes));
  EXPECT_EQ(codes, (std::vector<uint16_t>{0x0505, 0x0505}));
}

}  // namespace
}  // namespace padcom
