// The host's frame form keeps the low bits of each field; the record's
// values beyond them must not spill into neighbouring fields.
#include <gtest/gtest.h>

#include "record/HostFrames.h"

namespace pvpad {
namespace {

TEST(HostFrames, KeepsTheLowBitsOfEachField) {
  struct Case {
    ::TDataFrameEx in;
    int16_t x, y;
    uint8_t z, line;
  };
  const Case cases[] = {
      {{100, 200, 300, 7, 2, 55}, 100, 200, 44, 2},           // pressure 300 reads 44
      {{0xFFFF, 0x18000, 255, 1, 0x1FF, 9}, -1, -32768, 255, 0xFF},  // x, y wrap as signed 16 bits
      {{0, 0, 0, 0, 256, 0}, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    const ::TDataFrame out = ToDataFrame(c.in);
    EXPECT_EQ(out.x, c.x);
    EXPECT_EQ(out.y, c.y);
    EXPECT_EQ(out.z, c.z);
    EXPECT_EQ(out.LineNumber, c.line);
    EXPECT_EQ(out.FrameNumber, c.in.FrameNumber);
    EXPECT_EQ(out.timeCode, c.in.timeCode);
    EXPECT_EQ(out.fill1[0] | out.fill1[1] | out.fill1[2] | out.fill2[0] | out.fill2[1] | out.fill2[2], 0)
        << "fill bytes are zero";
  }
}

}  // namespace
}  // namespace pvpad
