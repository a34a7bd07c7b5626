/*
 * Drives the emulated serial display by feeding it raw command bytes and then inspecting its text
 * cells, pixel bitmap, loaded font and counters. A command may arrive split across any number of
 * Feed calls, and EndOfStream decides what a trailing partial command counts as. Pictures move in
 * and out as PBM, in both the packed P4 and the plain P1 form. A composed export overlays the
 * text, drawn in the received font, on the pixel layer without changing either layer.
 */
#include <gtest/gtest.h>

#include <vector>

#include "TestEnvironment.h"
#include "serial/SerialDisplay.h"

namespace pvpad::virt {
namespace {

void Feed(SerialDisplay& d, const std::vector<uint8_t>& bytes) { d.Feed(bytes.data(), bytes.size()); }

TEST(SerialDisplay, TextCommandsLandInTheirCells) {
  SerialDisplay d;
  Feed(d, {0x20, 0x2A, 0x41});              // "A" at column 2, row 1
  Feed(d, {0x50, 0x00, 0x00, 'A', 'B'});    // "AB" at 0, 0
  // Both text addresses count 40 cells per row: 0x2A is 42, which is 1·40 + 2, and 0x404 is 1028,
  // which is 25·40 + 28.
  Feed(d, {0x54, 0x04, 0x03, 'h', 'e', 'l', 'l', 'o'});  // address 0x404 = row 25, column 28
  EXPECT_EQ(d.TextCell(2, 1), 'A');
  EXPECT_EQ(d.TextRow(0), "AB");
  EXPECT_EQ(d.TextRow(25).substr(28), "hello");
  EXPECT_EQ(d.Commands(), 3);
  EXPECT_EQ(d.DarkPixelCount(), 0);
  // 0x11 clears only the text cells; TextClears counts each clear.
  Feed(d, {0x11});
  EXPECT_EQ(d.TextRow(0), "");
  EXPECT_EQ(d.TextClears(), 1);
}

TEST(SerialDisplay, PixelBytesFollowTheRowLayout) {
  // 320 pixels make 40 bytes per row, with bit 0x80 as the leftmost pixel of a byte.
  SerialDisplay d(320, 240);
  Feed(d, {0x24, 0xB0, 0x80});  // pixel (0, 0)
  EXPECT_TRUE(d.Pixel(0, 0));
  EXPECT_FALSE(d.Pixel(1, 0));
  // Byte 41 is byte 1 of row 1, and bit 0x40 is its second pixel, so x = 8 + 1 = 9.
  Feed(d, {0x24, 0xB0 + 41, 0x40});  // byte 41: pixel (9, 1)
  EXPECT_TRUE(d.Pixel(9, 1));
  Feed(d, {0x54, 0xB0, 0x01, 0xFF, 0x00, 0x01});  // a run of three bytes from byte 0
  // The run sets 8 dark pixels in byte 0, which already held pixel (0, 0), then leaves byte 1
  // clear and sets bit 0x01 of byte 2, pixel x = 23. Adding the earlier pixel (9, 1) gives 10.
  EXPECT_EQ(d.DarkPixelCount(), 8 + 1 + 1);
  EXPECT_TRUE(d.Pixel(23, 0));
  // The last byte of the display, and one beyond it.
  Feed(d, {0x20 + (1200 + 9599) / 256, (1200 + 9599) % 256, 0x01});
  EXPECT_TRUE(d.Pixel(319, 239));
  Feed(d, {0x20 + (1200 + 9600) / 256, (1200 + 9600) % 256, 0xFF});
  EXPECT_EQ(d.OutOfRangeWrites(), 1);
  Feed(d, {0x10});
  EXPECT_EQ(d.DarkPixelCount(), 0);
  EXPECT_EQ(d.PixelClears(), 1);
}

TEST(SerialDisplay, LongRunsFontAndCommandsSplitAcrossFeeds) {
  SerialDisplay d;
  std::vector<uint8_t> run{0x54, 0xB0, 255};
  run.insert(run.end(), 257, 0xAA);
  // Feeding one byte at a time proves that a command split across calls still completes.
  for (uint8_t b : run) d.Feed(&b, 1);  // byte by byte
  EXPECT_TRUE(d.Pixel(0, 0));
  EXPECT_FALSE(d.Pixel(1, 0));
  // The run fills bytes 0 through 256 and stops exactly before byte 257.
  EXPECT_EQ(d.PixelBytes()[256], 0xAA);
  EXPECT_EQ(d.PixelBytes()[257], 0x00);
  // 0x82 followed by 2048 bytes loads a font of 8 bytes per character code, which is why "A" row 1
  // sits at 0x41·8 + 1.
  std::vector<uint8_t> font{0x82};
  for (int i = 0; i < 2048; ++i) font.push_back(static_cast<uint8_t>(i));
  Feed(d, font);
  EXPECT_EQ(d.FontLoads(), 1);
  EXPECT_EQ(d.Font()[0x41 * 8 + 1], static_cast<uint8_t>(0x41 * 8 + 1));
  // Neither 0x05 nor 0x90 starts a command here, so each is counted once.
  Feed(d, {0x05, 0x90});
  EXPECT_EQ(d.UnknownBytes(), 2);
}

TEST(SerialDisplay, ALoneStarAtTheEndIsTheClosingByte) {
  SerialDisplay d;
  Feed(d, {0x2A});
  d.EndOfStream();
  EXPECT_EQ(d.Closes(), 1);
  // A command cut off at the end of the stream is not a close; its lead byte is counted as
  // unknown.
  Feed(d, {0x50, 0x00});  // cut off
  d.EndOfStream();
  EXPECT_EQ(d.Closes(), 1);
  EXPECT_EQ(d.UnknownBytes(), 1);
}

TEST(SerialDisplay, PbmRoundTripsAndRejectsOtherPictures) {
  SerialDisplay d(20, 3);
  d.SetPixel(0, 0, true);
  d.SetPixel(19, 2, true);
  d.SetPixel(9, 1, true);
  const std::string pbm = d.ToPbm();
  EXPECT_EQ(pbm.substr(0, 9), "P4\n20 3\n\x80");
  // The 8-byte header "P4\n20 3\n" is followed by 3 rows, each packing 20 pixels into 3 bytes,
  // giving 8 + 9 bytes.
  EXPECT_EQ(pbm.size(), 8u + 3 * 3);
  SerialDisplay e(20, 3);
  ASSERT_TRUE(e.FromPbm(pbm));
  EXPECT_EQ(e.PixelBytes(), d.PixelBytes());
  SerialDisplay f(3, 2);
  ASSERT_TRUE(f.FromPbm("P1\n# comment\n3 2\n1 0 0\n0 0 1\n"));
  EXPECT_TRUE(f.Pixel(0, 0));
  EXPECT_TRUE(f.Pixel(2, 1));
  EXPECT_EQ(f.DarkPixelCount(), 2);
  // Refused inputs: an empty string, a P5 picture, a width other than 3, too few pixels, and a P4
  // header with no data.
  for (const char* bad : {"", "P5\n3 2\n", "P1\n4 2\n", "P1\n3 2\n1 0", "P4\n3 2\n"}) {
    SCOPED_TRACE(bad);
    EXPECT_FALSE(f.FromPbm(bad));
  }
  EXPECT_EQ(f.DarkPixelCount(), 2);  // a rejected picture leaves the display as it was
  const std::string path = test::MakeTempFolder("pbm") + "/d.pbm";
  ASSERT_TRUE(d.WritePbm(path));
  SerialDisplay g(20, 3);
  ASSERT_TRUE(g.ReadPbm(path));
  EXPECT_EQ(g.PixelBytes(), d.PixelBytes());
}

TEST(SerialDisplay, ComposedPictureDrawsTheTextInTheReceivedFont) {
  SerialDisplay d(16, 8);
  std::vector<uint8_t> font{0x82};
  font.resize(1 + 2048, 0);
  // Row 0 of "A" set to 0x81 darkens pixels 0 and 7 of its cell. Cell column 1 starts at x = 8, so
  // those pixels land at x = 8 and x = 15.
  font[1 + 'A' * 8 + 0] = 0x81;  // top row of "A": its outer pixels
  Feed(d, font);
  Feed(d, {0x20, 0x01, 'A'});   // column 1
  Feed(d, {0x24, 0xB0, 0x01});  // pixel (7, 0)
  SerialDisplay composed(16, 8);
  ASSERT_TRUE(composed.FromPbm(d.ToComposedPbm()));
  EXPECT_TRUE(composed.Pixel(7, 0));
  EXPECT_TRUE(composed.Pixel(8, 0));
  EXPECT_TRUE(composed.Pixel(15, 0));
  EXPECT_EQ(composed.DarkPixelCount(), 3);
  EXPECT_EQ(d.DarkPixelCount(), 1) << "the display itself keeps its layers";
}

}  // namespace
}  // namespace pvpad::virt
