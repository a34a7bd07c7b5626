// The pixel buffers and the serial display's byte stream on a recording
// writer, with the pauses on a manual clock.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "devices/display/LcdBuffer.h"
#include "devices/display/LcdV2.h"
#include "platform/Bitmap.h"
#include "platform/testing/ManualClock.h"

namespace pvpad {
namespace {

using Bytes = std::string;
// Each int is cut to one char, so command bytes compare directly with the recorded writes.
Bytes B(std::initializer_list<int> bytes) {
  Bytes s;
  for (int b : bytes) s += char(b);
  return s;
}

struct TBufferCase {
  bool hid;
  int width, height, x, y;
  int64_t byte;
  int bit;
  size_t size;
};

// For the row-wise buffer, byte = y * 40 + x / 8 and bit = 7 - x % 8, so (9,1) is byte 41, bit 6.
// For the page buffer, byte = (y / 8) * 320 + x and bit = y % 8, so (5,9) is byte 325, bit 1. In
// the last case, 85 rows take 11 pages (3520 bytes), and row 84 falls in page 10 at byte 3200, bit
// 4.
TEST(LcdBuffer, ByteAndBitOfAPixel) {
  const TBufferCase cases[] = {
      {false, 320, 240, 0, 0, 0, 7, 9600},
      {false, 320, 240, 9, 1, 41, 6, 9600},
      {true, 320, 64, 5, 9, 325, 1, 2560},
      {true, 320, 85, 0, 84, 3200, 4, 3520},  // 11 pages, the last holding 5 rows
  };
  for (const auto& c : cases) {
    std::unique_ptr<TLCDBufferBase> b;
    if (c.hid)
      b = std::make_unique<TLCDBufferHID>(c.width, c.height);
    else
      b = std::make_unique<TLCDBufferV2>(c.width, c.height);
    EXPECT_EQ(b->Data.size(), c.size);
    int64_t index = -1;
    EXPECT_TRUE(b->GetByteIndex(c.x, c.y, index));
    EXPECT_EQ(index, c.byte);
    EXPECT_EQ(b->GetBitIndex(c.x, c.y), c.bit);
    b->SetPixel(c.x, c.y);
    EXPECT_EQ(b->Data[size_t(c.byte)], 1 << c.bit);
    EXPECT_NE(b->GetPixel(c.x, c.y), 0);
    b->ResetPixel(c.x, c.y);
    EXPECT_EQ(b->GetPixel(c.x, c.y), 0);
  }
}

TEST(LcdBuffer, OutsideIsIgnoredAndCloneCopiesDeeply) {
  TLCDBufferHID b(320, 64);
  int64_t index = 0;
  // Row 64 gives 8 * 320 = 2560, one past the end, so the call reports false.
  EXPECT_FALSE(b.GetByteIndex(0, 64, index));
  EXPECT_EQ(index, 2560) << "the computed index is stored also when invalid";
  b.SetPixel(0, 64);
  b.SetPixel(-1, 0);
  b.SetPixel(320, 0);
  // None of the three writes outside the buffer changed any byte.
  EXPECT_EQ(std::count(b.Data.begin(), b.Data.end(), 0), 2560);
  EXPECT_EQ(b.GetPixel(320, 0), 0);
  b.SetPixel(3, 3);
  auto copy = b.Clone();
  ASSERT_TRUE(dynamic_cast<TLCDBufferHID*>(copy.get()));
  b.Clear();
  EXPECT_NE(copy->GetPixel(3, 3), 0);
  EXPECT_EQ(b.GetPixel(3, 3), 0);
}

// Writes, flushes and pauses in the order they happened.
struct TRecord {
  std::vector<std::string> events;
};
class TRecordingWriter final : public TLCDWriter {
 public:
  explicit TRecordingWriter(TRecord& r) : R(r) {}
  void Write(std::string_view bytes) override { R.events.push_back("w:" + std::string(bytes)); }
  void Flush() override { R.events.push_back("flush"); }

 private:
  TRecord& R;
};

class LcdV2 : public ::testing::Test {
 protected:
  LcdV2() {
    // Pauses are logged into the same list as writes and flushes, so their order can be checked.
    clock.SetSleepHook([this](uint32_t ms) { record.events.push_back("sleep " + std::to_string(ms)); });
  }
  std::vector<std::string> Writes() const {
    std::vector<std::string> w;
    for (const auto& e : record.events)
      if (e.rfind("w:", 0) == 0) w.push_back(e.substr(2));
    return w;
  }
  // Marks buffer byte i changed through one of its pixels.
  void TouchByte(uint32_t i) { lcd.SetPixel(uint16_t((i % 40) * 8), uint16_t(i / 40)); }

  TRecord record;
  platform::ManualClock clock;
  // Members are built in declaration order, so the record and the clock exist before the display
  // that writes to them.
  platform::ScopedClock scoped{clock};
  TLCDV2 lcd{std::make_unique<TRecordingWriter>(record), 320, 240};
};

TEST_F(LcdV2, TextCommands) {
  EXPECT_TRUE(lcd.TextOut(2, 1, "A"));
  EXPECT_TRUE(lcd.TextOut(0, 0, "AB"));
  EXPECT_FALSE(lcd.TextOut(0, 0, ""));
  EXPECT_TRUE(lcd.TextOut(0, 0, std::string(300, 'x')));
  // Text in cell (2,1) goes to address 1 * 40 + 2 = 42. The 300-character text is cut to 257
  // characters, and no text command flushes.
  EXPECT_EQ(Writes(), (std::vector<std::string>{B({0x20, 0x2A, 0x41}), B({0x50, 0x00, 0x00}) + "AB",
                                                B({0x50, 0x00, 0xFF}) + std::string(257, 'x')}));
  EXPECT_EQ(std::count(record.events.begin(), record.events.end(), "flush"), 0);
}

TEST_F(LcdV2, TextStaysInsideTheTextCells) {
  // 40 x 30 cells: a start outside is refused, a text is cut at the last cell,
  // so nothing reaches pixel memory at 1200.
  EXPECT_FALSE(lcd.TextOut(40, 0, "A"));
  EXPECT_FALSE(lcd.TextOut(0, 30, "A"));
  EXPECT_FALSE(lcd.TextOut(0xFFFF, 0xFFFF, "A"));
  // Only cells 38 and 39 remain in the last row, so "ABCDE" becomes "AB".
  EXPECT_TRUE(lcd.TextOut(38, 29, "ABCDE"));
  // A single remaining cell takes the one-character command.
  EXPECT_TRUE(lcd.TextOut(39, 29, "XYZ"));
  EXPECT_EQ(Writes(), (std::vector<std::string>{B({0x54, 0xAE, 0x00}) + "AB", B({0x24, 0xAF}) + "X"}));
}

TEST_F(LcdV2, ImmediatePixelIsOneByteCommand) {
  lcd.SetPixel(0, 0);
  lcd.ResetPixel(0, 0);
  lcd.SetPixel(320, 0);  // outside: nothing
  // Each immediate change writes the whole byte at address 1200 + its index, with the bit set or
  // cleared.
  EXPECT_EQ(Writes(), (std::vector<std::string>{B({0x24, 0xB0, 0x80}), B({0x24, 0xB0, 0x00})}));
}

TEST_F(LcdV2, AccumulativeRunsBridgeShortGaps) {
  struct TCase {
    std::vector<uint32_t> changed;
    std::vector<std::string> writes;
  };
  // Bytes 0 and 2 go as one run because the unchanged byte 1 between them is bridged with its
  // current value. A gap of two unchanged bytes (0, 3) is still bridged, but a gap of three (0, 4
  // or 2, 6) splits the run.
  const TCase cases[] = {
      {{0, 2, 6}, {B({0x54, 0xB0, 0x01}), B({0x80, 0x00, 0x80}), B({0x24, 0xB6, 0x80})}},
      {{0, 3}, {B({0x54, 0xB0, 0x02}), B({0x80, 0x00, 0x00, 0x80})}},
      {{0, 4}, {B({0x24, 0xB0, 0x80}), B({0x24, 0xB4, 0x80})}},
      {{9599}, {B({0x4A, 0x2F, 0x80})}},  // the last byte, address 1200 + 9599
  };
  for (const auto& c : cases) {
    record.events.clear();
    // Each case gets a fresh display, so no pixels from an earlier case are pending.
    TLCDV2 display{std::make_unique<TRecordingWriter>(record), 320, 240};
    display.SetWriteMode(wmAccumulative);
    for (uint32_t i : c.changed) display.SetPixel(uint16_t((i % 40) * 8), uint16_t(i / 40));
    EXPECT_TRUE(Writes().empty());
    display.FlushPixels();
    EXPECT_EQ(Writes(), c.writes);
    record.events.clear();
    display.FlushPixels();
    EXPECT_TRUE(Writes().empty()) << "nothing pending after a flush";
  }
}

TEST_F(LcdV2, ThreeHundredBytesGoAsRunsOf257And43) {
  lcd.SetWriteMode(wmAccumulative);
  for (uint32_t i = 0; i < 300; ++i) TouchByte(i);
  lcd.FlushPixels();
  const auto w = Writes();
  ASSERT_EQ(w.size(), 4u);
  EXPECT_EQ(w[0], B({0x54, 0xB0, 0xFF}));
  EXPECT_EQ(w[1].size(), 257u);
  // The second run starts at byte 257 and carries the remaining 43 bytes.
  EXPECT_EQ(w[2], B({0x55, 0xB1, 41}));  // 1200 + 257
  EXPECT_EQ(w[3].size(), 43u);
}

TEST_F(LcdV2, DelayedRangeGrowsBothWaysUpToItsCap) {
  lcd.SetWriteMode(wmDelayed);
  TouchByte(5);
  TouchByte(4);   // down
  TouchByte(6);   // up
  TouchByte(5);   // inside
  EXPECT_TRUE(Writes().empty());
  // Byte 20 does not touch the range 4..6, so the range is written before byte 20 starts a new
  // one.
  TouchByte(20);  // elsewhere: the range goes out first
  EXPECT_EQ(Writes(), (std::vector<std::string>{B({0x54, 0xB4, 0x01}), B({0x80, 0x80, 0x80})}));
  record.events.clear();
  lcd.FlushPixels();
  EXPECT_EQ(Writes(), (std::vector<std::string>{B({0x24, 0xC4, 0x80})}));

  // Upwards: 257 bytes fill the range, the 258th starts a new one.
  record.events.clear();
  // 1000..1257 is 258 bytes. The 258th arrives with the range full, so bytes 1000..1256 go out and
  // 1257 waits for the flush.
  for (uint32_t i = 1000; i < 1258; ++i) TouchByte(i);
  auto w = Writes();
  ASSERT_EQ(w.size(), 2u);
  EXPECT_EQ(w[0], B({0x58, 0x98, 0xFF}));  // 1200 + 1000
  lcd.FlushPixels();
  EXPECT_EQ(Writes().back(), B({0x29, 0x99, 0x80}));  // byte 1257 alone
  // Downwards the same.
  record.events.clear();
  // Bytes 3000 down to 2743 are likewise 258. The full range 2744..3000 goes out when 2743
  // arrives.
  for (uint32_t i = 3000; i > 2742; --i) TouchByte(i);
  w = Writes();
  ASSERT_EQ(w.size(), 2u);
  EXPECT_EQ(w[0], B({0x5F, 0x68, 0xFF}));  // from byte 2744: 1200 + 2744 = 3944
  lcd.FlushPixels();
  EXPECT_EQ(Writes().back(), B({0x2F, 0x67, 0x80}));  // byte 2743
}

TEST_F(LcdV2, ChangingTheWriteModeFlushesPending) {
  lcd.SetWriteMode(wmDelayed);
  TouchByte(0);
  EXPECT_EQ(lcd.SetWriteMode(wmDelayed), wmDelayed);
  EXPECT_TRUE(Writes().empty()) << "the same mode flushes nothing";
  // SetWriteMode returns the previous mode and writes what was pending before it switches.
  EXPECT_EQ(lcd.SetWriteMode(wmAccumulative), wmDelayed);
  EXPECT_EQ(Writes(), (std::vector<std::string>{B({0x24, 0xB0, 0x80})}));
  TouchByte(1);
  EXPECT_EQ(lcd.SetWriteMode(wmImmediate), wmAccumulative);
  EXPECT_EQ(Writes().back(), B({0x24, 0xB1, 0x80}));
  EXPECT_EQ(lcd.GetWriteMode(), wmImmediate);
}

TEST_F(LcdV2, ClearsAndFontWithTheirPauses) {
  lcd.SetPixel(0, 0);
  record.events.clear();
  lcd.ClearScreen();
  // A screen clear is the text clear followed by a second command. Each has its own flush and
  // pause, and the pixel buffer is cleared too.
  EXPECT_EQ(record.events, (std::vector<std::string>{"w:\x11", "flush", "sleep 250", "w:\x10", "flush", "sleep 200"}));
  EXPECT_EQ(lcd.PixelBuffer()->GetPixel(0, 0), 0);
  record.events.clear();
  lcd.ClearText();
  EXPECT_EQ(record.events, (std::vector<std::string>{"w:\x11", "flush", "sleep 250"}));
  record.events.clear();
  LCDFont8x8Data font{};
  for (size_t i = 0; i < font.size(); ++i) font[i] = uint8_t(i);
  lcd.Load8x8Font(font);
  ASSERT_EQ(record.events.size(), 3u);
  // One write holds the two-character prefix, one command byte and the 2048 font bytes, followed
  // by a flush and a 300 ms pause.
  EXPECT_EQ(record.events[0].size(), 2 + 2049u);
  EXPECT_EQ(uint8_t(record.events[0][2]), 0x82);
  EXPECT_EQ(record.events[0].substr(3), std::string(reinterpret_cast<const char*>(font.data()), font.size()));
  EXPECT_EQ(record.events[1], "flush");
  EXPECT_EQ(record.events[2], "sleep 300");
}

TEST_F(LcdV2, ImageSetsBlackAndResetsEveryOtherPixel) {
  lcd.SetPixel(9, 0);
  record.events.clear();
  TBitmap image(2, 1, 24);
  image.SetPixel(0, 0, 0);
  image.SetPixel(1, 0, 0x010101);  // not exactly black
  lcd.DrawImage(8, 0, image);
  // Pixel (8,0) is set and pixel (9,0), not exactly black, is reset. Both lie in byte 1, so only
  // its final value goes out in one write, and the mode returns to immediate.
  EXPECT_EQ(Writes(), (std::vector<std::string>{B({0x24, 0xB1, 0x80})}));
  EXPECT_EQ(lcd.GetWriteMode(), wmImmediate);
}

}  // namespace
}  // namespace pvpad
