// The packet layout the driver reads and the context's mapping of device
// points onto its output area.
#include <gtest/gtest.h>

#include <cstring>

#include "Packet.h"

namespace pvwintab {
namespace {

// memcpy reads the four bytes at any offset with no alignment requirement on p + offset.
int32_t At32(const uint8_t* p, int offset) {
  int32_t v;
  std::memcpy(&v, p + offset, 4);
  return v;
}

// The expectations give the layout this mask makes: five 4-byte fields (cursor, buttons, x, y,
// pressure) at 0..19, then 12 orientation bytes at 20..31.
TEST(WintabPacket, TheDriversMaskGivesThirtyTwoBytesInFieldOrder) {
  constexpr WT_WTPKT kDriverMask = 0x15E0;
  ASSERT_EQ(PacketSize(kDriverMask), 32u);
  TPacketFields f;
  f.Context = 0x1234;
  f.Serial = 77;
  f.Cursor = 1;
  f.Buttons = 5;
  f.X = -3;
  f.Y = 40000;
  f.Pressure = 1023;
  uint8_t bytes[40];
  // 0xAA fills the buffer as a marker: the orientation bytes must be overwritten with zero, and
  // byte 32 must keep it.
  std::memset(bytes, 0xAA, sizeof bytes);
  EncodePacket(kDriverMask, f, bytes);
  EXPECT_EQ(At32(bytes, 0), 1);       // cursor
  EXPECT_EQ(At32(bytes, 4), 5);       // buttons
  EXPECT_EQ(At32(bytes, 8), -3);      // x
  EXPECT_EQ(At32(bytes, 12), 40000);  // y
  EXPECT_EQ(At32(bytes, 16), 1023);   // normal pressure
  for (int i = 20; i < 32; ++i) EXPECT_EQ(bytes[i], 0) << "orientation byte " << i;
  EXPECT_EQ(bytes[32], 0xAA) << "written past the packet";
}

TEST(WintabPacket, SizesCountEveryField) {
  EXPECT_EQ(PacketSize(0), 0u);
  EXPECT_EQ(PacketSize(WT_PK_CONTEXT), sizeof(WT_HCTX));
  // The total is the context handle plus eleven 4-byte fields plus 24 further bytes.
  EXPECT_EQ(PacketSize(WT_PK_ALL), sizeof(WT_HCTX) + 11 * 4 + 24);
  // Setting bits beyond WT_PK_ALL adds no bytes.
  EXPECT_EQ(PacketSize(WT_PK_ALL | 0xC000), PacketSize(WT_PK_ALL));
  // Context first, then serial number right after status, time and changed.
  TPacketFields f;
  f.Context = 9;
  f.Serial = 3;
  uint8_t bytes[128] = {};
  EncodePacket(WT_PK_ALL, f, bytes);
  intptr_t context;
  std::memcpy(&context, bytes, sizeof context);
  EXPECT_EQ(context, 9);
  // The serial number follows the handle and three 4-byte fields, so it starts at sizeof(WT_HCTX)
  // + 12.
  EXPECT_EQ(At32(bytes, sizeof(WT_HCTX) + 12), 3);
}

// Worked case {250, 0, 1000, 10, -100}: 250 of 1000 scales to 25 of 100, and the negative extent
// counts it from the far end, 10 + 100 - 25 = 85. In the last case in - inOrg is 4000000000, past
// int32, and clips to the input extent, 2100000000.
TEST(WintabPacket, MappingScalesShiftsClipsAndFlips) {
  struct Case {
    int32_t in, inOrg, inExt, outOrg, outExt, want;
  } cases[] = {
      {500, 0, 1000, 0, 1000, 500},      // same area
      {600, 100, 1000, 0, 1000, 500},    // input origin removed
      {500, 0, 1000, 0, 100, 50},        // scaled down
      {333, 0, 1000, 0, 100, 33},        // truncated
      {500, 0, 1000, 20, 1000, 520},     // output origin added
      {0, 0, 1000, 0, -1000, 1000},      // negative extent turns the axis round
      {1000, 0, 1000, 0, -1000, 0},
      {250, 0, 1000, 10, -100, 85},
      {-50, 0, 1000, 0, 1000, 0},        // clipped to the input area
      {5000, 0, 1000, 0, 1000, 1000},
      {2000000000, -2000000000, 2100000000, 0, 2100000000, 2100000000},  // no overflow
  };
  for (const Case& c : cases)
    EXPECT_EQ(MapAxis(c.in, c.inOrg, c.inExt, c.outOrg, c.outExt), c.want)
        << c.in << " in " << c.inOrg << "+" << c.inExt << " to " << c.outOrg << "+" << c.outExt;
}

// The axis is flipped between its ends, min + max - v: 100 gives 50 + 550 - 100 = 500.
TEST(WintabPacket, NativeYGrowsUpward) {
  const WT_AXIS y{50, 550, WT_TU_INCHES, 0};
  EXPECT_EQ(NativeY(50, y), 550);
  EXPECT_EQ(NativeY(550, y), 50);
  EXPECT_EQ(NativeY(100, y), 500);
}

TEST(WintabPacket, DefaultContextCoversTheDevice) {
  TTabletInfo info;
  info.X = {100, 1100, WT_TU_INCHES, 0};
  info.Y = {-50, 450, WT_TU_INCHES, 0};
  info.PacketRate = 133;
  // Each input extent is max - min (1100 - 100 = 1000, 450 - (-50) = 500), and the output area
  // copies the input area.
  const WT_LOGCONTEXTA c = DefaultContext(info);
  EXPECT_EQ(c.lcInOrgX, 100);
  EXPECT_EQ(c.lcInExtX, 1000);
  EXPECT_EQ(c.lcInOrgY, -50);
  EXPECT_EQ(c.lcInExtY, 500);
  EXPECT_EQ(c.lcOutOrgX, c.lcInOrgX);
  EXPECT_EQ(c.lcOutExtX, c.lcInExtX);
  EXPECT_EQ(c.lcOutOrgY, c.lcInOrgY);
  EXPECT_EQ(c.lcOutExtY, c.lcInExtY);
  EXPECT_EQ(c.lcMsgBase, 0x7FF0u);
  EXPECT_EQ(c.lcPktRate, 133u);
}

}  // namespace
}  // namespace pvwintab
