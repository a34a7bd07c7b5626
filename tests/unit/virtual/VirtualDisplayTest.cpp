// The virtual pads' display picture: command 10 of the first generation,
// 211 of the encrypted pads, and the sign bitmap that the mode commands
// prepare, keep and drop.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "DisplayFrame.h"
#include "PadComApi.h"
#include "VirtualPadOfKind.h"

namespace padcom {
namespace {

using TBytes = std::vector<uint8_t>;

std::unique_ptr<TVirtualHidPad> MakePad(pvpad::TDeviceKind kind) {
  return std::make_unique<TVirtualHidPad>(1, PadConfigOfKind(kind, "DISPLAY01"));
}

// The first generation's command 10 as the driver frames it: 41 bytes, the marker at 39-40.
TBytes Command10(uint8_t drawMode, uint8_t column, uint8_t page, const TBytes& data) {
  TBytes c(41, 0);
  c[1] = 10;
  c[2] = uint8_t(drawMode | 4);
  c[3] = column;
  c[4] = page;
  c[5] = uint8_t(data.size());
  std::copy(data.begin(), data.end(), c.begin() + 7);
  c[39] = 0xF0;
  c[40] = 0xA5;
  return c;
}

TBytes Command211(uint16_t address, uint8_t mode, const TBytes& data) {
  TBytes c(65, 0);
  c[1] = 211;
  c[2] = uint8_t(address);
  c[3] = uint8_t(address >> 8);
  c[6] = uint8_t(data.size());
  c[7] = mode;
  std::copy(data.begin(), data.end(), c.begin() + 8);
  return c;
}

TBytes Mode(uint8_t param) {
  TBytes c(65, 0);
  c[1] = 1;
  c[2] = param;
  return c;
}

void Send(TVirtualHidPad& pad, const TBytes& c) { pad.SetFeature(0, c.data(), uint32_t(c.size())); }

TEST(VirtualDisplay, FirstGenerationCommand10) {
  auto pad = MakePad(pvpad::dkVireoGlyphV1);
  EXPECT_EQ(pad->GetData(PVV_DATA_DISPLAY), TBytes(240 * 8, 0)) << "240 x 64, eight pages";
  Send(*pad, Command10(0, 3, 1, {0x0F, 0xF0}));
  Send(*pad, Command10(1, 4, 1, {0x01}));        // OR
  Send(*pad, Command10(0, 238, 2, {1, 2, 3, 4}));  // the page's end: the rest is dropped
  Send(*pad, Command10(0, 0, 8, {0xFF}));        // no page 8
  TBytes expected(240 * 8, 0);
  expected[240 + 3] = 0x0F;
  expected[240 + 4] = 0xF1;
  expected[480 + 238] = 1;
  expected[480 + 239] = 2;
  EXPECT_EQ(pad->GetData(PVV_DATA_DISPLAY), expected);
  // A report without the marker is not the pad's.
  TBytes foreign = Command10(0, 0, 0, {0xFF});
  foreign[39] = 0;
  Send(*pad, foreign);
  EXPECT_EQ(pad->GetData(PVV_DATA_DISPLAY), expected);
  Send(*pad, Command10(2, 0, 0, {}));  // the clear
  EXPECT_EQ(pad->GetData(PVV_DATA_DISPLAY), TBytes(240 * 8, 0));
}

TEST(VirtualDisplay, EncryptedPadsFrameBufferAndSignBitmap) {
  const struct {
    pvpad::TDeviceKind Kind;
    size_t Bytes;
  } cases[] = {{pvpad::dkVireoGlyphV3, 240 * 8},
               {pvpad::dkVireoGlyphRoamix, 320 * 23},
               {pvpad::dkVireoGlyphVintor, 320 * 11},
               {pvpad::dkVireoGlyphVitalix, 320 * 11}};
  for (const auto& c : cases) {
    SCOPED_TRACE(int(c.Kind));
    auto pad = MakePad(c.Kind);
    EXPECT_EQ(pad->GetData(PVV_DATA_DISPLAY).size(), c.Bytes);
    EXPECT_TRUE(pad->GetData(PVV_DATA_SIGN_BITMAP).empty());
    Send(*pad, Command211(10, 0, {0xAA, 0x55}));
    Send(*pad, Command211(11, 1, {0x0A}));                          // OR
    Send(*pad, Command211(uint16_t(c.Bytes - 1), 0, {0x77, 0x88}));  // the end: the rest is dropped
    TBytes expected(c.Bytes, 0);
    expected[10] = 0xAA;
    expected[11] = 0x5F;
    expected.back() = 0x77;
    EXPECT_EQ(pad->GetData(PVV_DATA_DISPLAY), expected);
    Send(*pad, Mode(3));  // sign preparation: a clean picture
    EXPECT_EQ(pad->GetData(PVV_DATA_DISPLAY), TBytes(c.Bytes, 0));
    Send(*pad, Command211(0, 0, TBytes(57, 0x3C)));
    Send(*pad, Mode(4));
    TBytes kept(c.Bytes, 0);
    std::fill(kept.begin(), kept.begin() + 57, 0x3C);
    EXPECT_EQ(pad->GetData(PVV_DATA_SIGN_BITMAP), kept);
    Send(*pad, Mode(1));  // stand-by keeps it
    EXPECT_EQ(pad->GetData(PVV_DATA_SIGN_BITMAP), kept);
    Send(*pad, Mode(0));  // sign without a bitmap drops it
    EXPECT_TRUE(pad->GetData(PVV_DATA_SIGN_BITMAP).empty());
  }
}

TEST(VirtualDisplay, FrameWritesStayInside) {
  TDisplayFrame frame(10, 9);  // two pages, the second one row high
  ASSERT_EQ(frame.Pixels().size(), 20u);
  const uint8_t bytes[4] = {1, 2, 3, 4};
  frame.WriteColumns(8, 1, bytes, 4, 0);
  frame.WriteColumns(0, 2, bytes, 4, 0);
  frame.WriteAddress(19, bytes, 4, 0);
  frame.WriteAddress(1000, bytes, 4, 0);
  frame.WriteColumns(0, 0, nullptr, 4, 0);
  TBytes expected(20, 0);
  expected[18] = 1;
  expected[19] = 1;
  EXPECT_EQ(frame.Pixels(), expected);
}

}  // namespace
}  // namespace padcom
