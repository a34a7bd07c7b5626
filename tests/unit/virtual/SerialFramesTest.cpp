/*
 * Checks the encoders of the serial pad's 12-byte frames against hand-worked bytes and then by
 * round trip. A frame is 0x55, 0, a type byte, eight data bytes and a checksum computed from the
 * type byte and the unmasked data. The first five data bytes are XORed with the pad identity.
 * Position, pressure and timer values are clamped into the ranges the encoding can hold. Clock
 * blocks and the banner text of each pad type are checked as well.
 */
#include <gtest/gtest.h>

#include "devices/serial/IdentityMask.h"
#include "serial/SerialFrames.h"
#include "serial/SerialPadTypes.h"

namespace pvpad::virt {
namespace {

using Bytes = SerialFrame;

// Frames worked out by hand from the line protocol.
TEST(SerialFrames, KnownFramesMatchHandWorkedBytes) {
  const PadIdentity none{};
  const PadIdentity id{0x12, 0x34, 0x56, 0x78, 0x1A};
  const PadIdentity small{0x01, 0x02, 0x03, 0x04, 0x05};
  struct Case {
    const char* Name;
    SerialFrame Got;
    Bytes Want;
  };
  PenSample plain;
  // Worked through: X 4096 encodes as 0x00 0x10 and Y 2048 as 0x00 0x00, both per DecodeAxis
  // below. The timer 300 splits into 0x2C + 2·128.
  plain.X = 4096, plain.Y = 2048, plain.Pressure = 0x40, plain.Timer = 300, plain.Line = 5;
  PenSample edge;
  edge.X = 2049, edge.Y = 1, edge.Pressure = 127, edge.Timer = 16383, edge.Line = 0x81;
  PenSample levels;
  // Byte 0x70 of this case is 0x10 for Y = 4096, plus 0x20 for 256 levels, plus 0x40 for the
  // pressure's low bit. The remaining seven bits, 0x81 >> 1, give 0x40.
  levels.X = 2048, levels.Y = 4096, levels.Pressure = 0x81, levels.Levels256 = true, levels.Timer = 0, levels.Line = 1;
  const Case cases[] = {
      {"firmware", EncodeFirmwareFrame(), {0x55, 0, 0xCC, 0, 0, 0, 0, 0, 0, 0, 0, 0x4C}},
      {"identity", EncodeIdentityFrame(id, kSerialIdentityMask),
       {0x55, 0, 0xC6, 0x42, 0x42, 0x06, 0x19, 0x7E, 0, 0, 0, 0x67}},
      {"pen plain", EncodePenFrame(plain, none), {0x55, 0, 0x84, 0x00, 0x10, 0x00, 0x00, 0x40, 0x2C, 0x02, 0x05, 0x07}},
      {"pen edges masked", EncodePenFrame(edge, small),
       {0x55, 0, 0x84, 0x7E, 0x1D, 0x7C, 0x0B, 0x7A, 0x7F, 0x7F, 0x81, 0x2E}},
      {"pen 256 levels", EncodePenFrame(levels, none), {0x55, 0, 0x84, 0, 0, 0, 0x70, 0x40, 0, 0, 0x01, 0x35}},
      {"block with clock", EncodeClockBlock(id, PadClock{2026, 12, 16, 10, 20, 30}),
       {0x12, 0x34, 0x56, 0x78, 0x1A, 0x30, 0x20, 0x10, 0x16, 0x12, 0x26, 0x16}},
      {"block late clock", EncodeClockBlock(none, PadClock{2009, 9, 31, 23, 59, 59}),
       {0, 0, 0, 0, 0, 0x59, 0x59, 0x23, 0x31, 0x09, 0x09, 0x18}},
      {"block without clock", EncodeClockBlock(id, std::nullopt),
       {0x12, 0x34, 0x56, 0x78, 0x1A, 0x7F, 0x7F, 0x7F, 0x7F, 0x7F, 0x7F, 0x62}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    EXPECT_EQ(c.Got, c.Want);
  }
}

// The protocol's decode rule, for the round trip over every position.
int DecodeAxis(uint8_t lo, uint8_t hi) {
  // 4096 - v is the position. Bit 0x10 of hi marks the lower half; without it v gains 2048. For
  // example, X = 4096 gives v = 0 with lo 0 and hi 0x10.
  int v = lo + (hi & 0x0F) * 128;
  if (!(hi & 0x10)) v += 2048;
  return 4096 - v;
}

TEST(SerialFrames, EveryPositionAndPressureDecodesBack) {
  const PadIdentity id{0x12, 0x34, 0x56, 0x78, 0x1A};
  for (int v = 1; v <= 4096; ++v) {
    PenSample s;
    s.X = static_cast<uint16_t>(v);
    s.Y = static_cast<uint16_t>(4097 - v);
    s.Pressure = static_cast<uint8_t>(v & 0xFF);
    s.Levels256 = true;
    s.Timer = static_cast<uint16_t>(v * 4);
    SerialFrame f = EncodePenFrame(s, id);
    uint8_t d[8];
    // Undoes the identity mask on the first five data bytes.
    for (int k = 0; k < 8; ++k) d[k] = f[3 + k] ^ (k < 5 ? id[k] : 0);
    ASSERT_EQ(DecodeAxis(d[0], d[1]), v);
    ASSERT_EQ(DecodeAxis(d[2], d[3]), 4097 - v);
    ASSERT_TRUE(d[3] & 0x20);
    // Pressure with 256 levels: the top seven bits sit in d[4], and the lowest bit is bit 0x40 of
    // d[3].
    ASSERT_EQ(((d[4] << 1) & 0xFF) | ((d[3] & 0x40) ? 1 : 0), v & 0xFF);
    // The timer is held in 14 bits. v·4 reaches 16384 only at v = 4096, where it is clamped to
    // 16383.
    ASSERT_EQ(d[5] + d[6] * 128, (v * 4) % 16384 == v * 4 ? v * 4 : 16383);
    ASSERT_EQ(f[11], FrameChecksum(f[2], d));
    // Data bytes stay below 80 with such an identity, so no header can appear inside a frame.
    for (int k = 3; k < 11; ++k) ASSERT_LT(f[k], 0x80) << k;
  }
}

// X 0 rises to 1, Y 5000 falls to 4096, pressure 200 falls to 0x7F with 128 levels, and the timer
// 20000 falls to 16383.
TEST(SerialFrames, OutOfRangeValuesAreClamped) {
  PenSample s;
  s.X = 0;
  s.Y = 5000;
  s.Pressure = 200;  // 128 levels
  s.Timer = 20000;
  SerialFrame f = EncodePenFrame(s, PadIdentity{});
  EXPECT_EQ(DecodeAxis(f[3], f[4]), 1);
  EXPECT_EQ(DecodeAxis(f[5], f[6]), 4096);
  EXPECT_EQ(f[7], 0x7F);
  EXPECT_EQ(f[8] + f[9] * 128, 16383);
}

TEST(SerialPadTypes, BannersCarryTheTypeStrings) {
  EXPECT_EQ(SerialPadBanner(*FindSerialPadType("zpad-usb-lcd")), "Pennavox ZPadUSB LCD * V3.10\r\n");
  EXPECT_EQ(SerialPadBanner(*FindSerialPadType("kq-secure-usb")), "PennaOEMS ZPadUSB\r\n");
  EXPECT_EQ(SerialPadBanner(*FindSerialPadType("orad-lcd")), "ePad LCD\r\n");
  EXPECT_EQ(SerialPadBanner(*FindSerialPadType("untyped")), "PennaOEMS orad Pad LCD * V3.10\r\n");
  EXPECT_EQ(FindSerialPadType("no-such-pad"), nullptr);
  for (const SerialPadType& t : SerialPadTypes()) {
    SCOPED_TRACE(t.Name);
    EXPECT_FALSE(t.ExpectedName.empty());
    // An identity is present exactly for the types whose Type string begins with "ZPad".
    EXPECT_EQ(t.HasIdentity, t.Type.rfind("ZPad", 0) == 0);
    // Three answers hold the older-line strings in at least the 50 characters the capture parser waits for.
    if (!t.Type.empty() && t.Type != "ePad") {
      EXPECT_GE(3 * SerialPadBanner(t).size(), 50u);
    }
  }
}

}  // namespace
}  // namespace pvpad::virt
