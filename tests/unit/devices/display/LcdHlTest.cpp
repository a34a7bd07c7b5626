// The high-level display: the stored content, line drawing, the serial pads'
// clear, the placeholder's picture kinds, and the built-in font against the
// console font it comes from.
#include <gtest/gtest.h>
#include <iconv.h>
#include <zlib.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "PVPad.h"
#include "devices/display/Branding.h"
#include "devices/display/LcdHl.h"
#include "devices/display/LcdObjects.h"
#include "devices/display/RunLengthImage.h"
#include "driver/LibraryRoot.h"
#include "platform/Bitmap.h"

namespace pvpad {
namespace {

// SetSignText grows the row list up to the index it is given. Indices -1, 256 and 0x7FFFFFFF leave
// the list as it was, and 255 grows it to 256 rows, so only rows 0..255 are accepted.
TEST(LcdHlData, Setters) {
  TLCDHLData d;
  d.SetSignText(3, "x");
  EXPECT_EQ(d.SignText, (std::vector<std::string>{"", "", "", "x"}));
  d.SetSignText(-1, "y");
  d.SetSignText(256, "y");
  d.SetSignText(0x7FFFFFFF, "y");
  EXPECT_EQ(d.SignText.size(), 4u);
  d.SetSignText(255, "z");
  EXPECT_EQ(d.SignText.size(), 256u);

  LCDImageArray image{};
  image[0] = 0x01;
  d.SetSignImage(true, image.data());
  EXPECT_TRUE(d.SignImageAssigned);
  LCDImageArray other{};
  // Clearing the assigned flag keeps the stored picture bytes, and the bytes of the new array are
  // ignored.
  d.SetSignImage(false, other.data());
  EXPECT_FALSE(d.SignImageAssigned);
  EXPECT_EQ(d.SignImage[0], 0x01) << "hidden, not overwritten";

  std::vector<uint8_t> data(3000, 0xAB);
  // Encoding 1 builds the page buffer: 320 x 64 is 8 pages of 320 bytes, so 2560 bytes. Only the
  // 100 data bytes passed are copied, and the rest stay zero.
  d.SetSignImageEx(true, 1, 320, 64, data.data(), 100);
  ASSERT_TRUE(dynamic_cast<TLCDBufferHID*>(d.SignImageEx.get()));
  EXPECT_EQ(d.SignImageEx->Data.size(), 2560u);
  EXPECT_EQ(d.SignImageEx->Data[99], 0xAB);
  EXPECT_EQ(d.SignImageEx->Data[100], 0);
  // Encoding 0 builds the row-wise buffer instead, which replaces the page buffer held before.
  d.SetSignImageEx(true, 0, 320, 240, data.data(), 3000);
  ASSERT_TRUE(dynamic_cast<TLCDBufferV2*>(d.SignImageEx.get()));
  // No image: another encoding, sides outside 1..4096, rows that end inside a byte.
  const std::tuple<int, int, int> refused[] = {{9, 320, 64}, {1, 0, 64}, {1, 320, -1}, {1, 4097, 8},
                                               {0, 321, 8}, {1, 0x40000000, 0x40000000}};
  // Each refused call also drops the picture set before it, so SignImageEx is empty after every
  // case, not only after the first.
  for (auto [enc, w, h] : refused) {
    d.SetSignImageEx(true, enc, w, h, data.data(), 3000);
    EXPECT_FALSE(d.SignImageEx) << enc << " " << w << "x" << h;
  }
  // A valid picture is set again so that Clone has a buffer to copy.
  d.SetSignImageEx(true, 1, 320, 64, data.data(), 100);
  // These options read back below as ShowDefaultPicture and DefaultPictureDrawFrame false and
  // DefaultPictureDrawSignatureLine true.
  d.SetDefaultPictureOptions(false, true, false);
  d.SetMode(false);

  // The clone owns its own buffer: zeroing byte 0 of the original leaves the clone's byte at 0xAB.
  auto copy = d.Clone();
  ASSERT_TRUE(copy->SignImageEx);
  EXPECT_NE(copy->SignImageEx.get(), d.SignImageEx.get());
  d.SignImageEx->Data[0] = 0;
  EXPECT_EQ(copy->SignImageEx->Data[0], 0xAB);
  EXPECT_EQ(copy->SignText, d.SignText);
  EXPECT_FALSE(copy->ShowDefaultPicture);
  EXPECT_FALSE(copy->DefaultPictureDrawFrame);
  EXPECT_TRUE(copy->DefaultPictureDrawSignatureLine);
  // Clear drops the rows and the extended picture and turns the default picture and its frame back
  // on.
  d.Clear();
  EXPECT_TRUE(d.SignText.empty() && !d.SignImageEx && d.ShowDefaultPicture && d.DefaultPictureDrawFrame);
}

// A display that only records the pixels set.
class TPixelRecorder final : public TLCDBase {
 public:
  // The 320 x 240 size goes to the base. Each drawing call is only logged, so tests compare exact
  // sequences of coordinates and texts.
  TPixelRecorder() : TLCDBase(320, 240) {}
  void FlushPort() override {}
  bool TextOut(uint16_t x, uint16_t y, std::string_view text) override {
    texts.push_back(std::to_string(x) + "," + std::to_string(y) + ":" + std::string(text));
    return true;
  }
  void DrawImage(uint16_t, uint16_t, const TBitmap&) override {}
  void ClearText() override {}
  void ClearScreen() override {}
  // A font load is logged in the same list as the texts, so its place before any text can be
  // checked.
  void Load8x8Font(const LCDFont8x8Data&) override { texts.push_back("font"); }
  LCDWriteModeType SetWriteMode(LCDWriteModeType mode) override {
    const auto old = WriteMode;
    WriteMode = mode;
    return old;
  }
  LCDWriteModeType GetWriteMode() const override { return WriteMode; }
  // Flushes are counted to see whether LineOut ended a delayed stretch.
  void FlushPixels() override { ++flushes; }
  void SetPixel(uint16_t x, uint16_t y) override { pixels.push_back({x, y}); }
  void ResetPixel(uint16_t x, uint16_t y) override { resets.push_back({x, y}); }
  std::vector<std::pair<int, int>> pixels, resets;
  std::vector<std::string> texts;
  int flushes = 0;
};

// Bresenham in closed form: step k along the major axis moves the minor one
// floor((2k * minor + major - 1) / (2 * major)) pixels.
std::vector<std::pair<int, int>> ClosedFormLine(int x1, int y1, int x2, int y2) {
  // Worked case (0,0)-(3,1): major 3, minor 1, m = (2k + 2) / 6, which gives 0, 0, 1, 1 for k =
  // 0..3. That is the pixel list expected by the first LineOut check.
  const int dx = std::abs(x2 - x1), dy = std::abs(y2 - y1);
  const int sx = x2 >= x1 ? 1 : -1, sy = y2 >= y1 ? 1 : -1;
  // Exact diagonals count as x-major, so they step along x.
  const bool xMajor = dx >= dy;
  const int major = xMajor ? dx : dy, minor = xMajor ? dy : dx;
  std::vector<std::pair<int, int>> points;
  for (int k = 0; k <= major; ++k) {
    // A zero-length line gives a single point, and the guard keeps the division away from zero.
    const int m = major == 0 ? 0 : (2 * k * minor + major - 1) / (2 * major);
    points.push_back(xMajor ? std::pair{x1 + sx * k, y1 + sy * m} : std::pair{x1 + sx * m, y1 + sy * k});
  }
  return points;
}

TEST(LcdHlLineOut, AllOctantsBothWays) {
  TPixelRecorder lcd;
  // The line drawer needs no stored content here; it draws through the LCD pointer set next.
  TLCDHLV2 hl(nullptr);
  hl.LCD = &lcd;
  hl.LineOut(0, 0, 3, 1);
  EXPECT_EQ(lcd.pixels, (std::vector<std::pair<int, int>>{{0, 0}, {1, 0}, {2, 1}, {3, 1}}));
  // Both sides run from 0 to 13 in all four sign combinations. Each reversed line is compared with
  // the closed form started from its own first point, so the two directions may round to different
  // pixels.
  for (int a : {0, 1, 2, 5, 13})
    for (int b : {0, 1, 4, 7, 13})
      for (int sx : {-1, 1})
        for (int sy : {-1, 1}) {
          const int x1 = 100, y1 = 100, x2 = 100 + sx * a, y2 = 100 + sy * b;
          for (bool reverse : {false, true}) {
            lcd.pixels.clear();
            if (reverse)
              hl.LineOut(uint16_t(x2), uint16_t(y2), uint16_t(x1), uint16_t(y1));
            else
              hl.LineOut(uint16_t(x1), uint16_t(y1), uint16_t(x2), uint16_t(y2));
            const auto expected = reverse ? ClosedFormLine(x2, y2, x1, y1) : ClosedFormLine(x1, y1, x2, y2);
            EXPECT_EQ(lcd.pixels, expected) << "(" << x1 << "," << y1 << ")-(" << x2 << "," << y2 << ")"
                                            << (reverse ? " reversed" : "");
          }
        }
  // Outside accumulative mode a line switches to delayed and back; inside it stays.
  lcd.SetWriteMode(wmImmediate);
  lcd.flushes = 0;
  hl.LineOut(0, 0, 1, 1);
  EXPECT_EQ(lcd.GetWriteMode(), wmImmediate);
  EXPECT_EQ(lcd.flushes, 1);
  lcd.SetWriteMode(wmAccumulative);
  hl.LineOut(0, 0, 1, 1);
  EXPECT_EQ(lcd.flushes, 1);
  EXPECT_EQ(lcd.GetWriteMode(), wmAccumulative);
}

// A root of our own, so the placeholder can store what it keeps.
class LcdHlGlobals : public ::testing::Test {
 protected:
  // The root is installed for the test's lifetime and removed in the destructor, before the root
  // itself is destroyed with the fixture.
  LcdHlGlobals() {
    InstallLibraryRoot(&root);
    g.globBranding = std::make_unique<TBrandingInfoDriver>();
  }
  ~LcdHlGlobals() override { InstallLibraryRoot(nullptr); }
  TLibraryRoot root;
  DriverGlobals& g = root.Globals;
};

// The handle points at the bitmap's row 0 instead of copying it, so the bitmap must outlive the
// handle. Its first field is the struct's size.
PVBitmap Handle(const TBitmap& b) {
  return PVBitmap{sizeof(PVBitmap), b.Width(), b.Height(), b.Stride(), uint16_t(b.BitsPerPixel()), b.Row(0)};
}

TEST_F(LcdHlGlobals, PlaceholderKinds) {
  TLCDHLFake fake(nullptr);
  // Black and white by turns: no two neighbours form a run, two bytes a pixel.
  auto alternating = [](int w, int h) {
    TBitmap b(w, h, 24);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) b.SetPixel(x, y, (int64_t(y) * w + x) % 2 ? 0xFFFFFF : 0);
    return b;
  };
  const TBitmap image = alternating(641, 480);
  const PVBitmap handle = Handle(image);
  PVBitmap broken = handle;
  broken.bitsPerPixel = 16;

  // On the placeholder, kind 0 is accepted without effect, and kind 7 accepts even a null handle.
  EXPECT_EQ(fake.DrawImageEx(0, 0, 0, &handle), 0);
  EXPECT_EQ(fake.DrawImageEx(7, 0, 0, nullptr), 0);
  // A handle claiming 16 bits a pixel is refused with -1 before anything is stored.
  EXPECT_EQ(fake.DrawImageEx(1, 0, 0, &broken), -1);
  EXPECT_FALSE(g.globBranding->AfterSignLogo);
  EXPECT_EQ(fake.DrawImageEx(1, 0, 0, &handle), 0);
  ASSERT_TRUE(g.globBranding->AfterSignLogo);
  // Pixel (1,0) has an odd index in the alternating picture, so it is white in the stored logo.
  EXPECT_EQ(g.globBranding->AfterSignLogo->Pixel(1, 0), 0xFFFFFFu);

  // 641 x 480: 615368 bytes encoded and 642 x 480 x 2 uncompressed fit in 2 MiB.
  EXPECT_EQ(fake.DrawImageEx(4, 0, 0, &handle), 0);
  ASSERT_TRUE(g.SignPageStream);
  // 615368 = 8 + 641 * 480 * 2, consistent with the 2 x 1 case below, which stores 12 = 8 + 2 * 2
  // bytes.
  EXPECT_EQ(g.SignPageStream->size(), 615368u);
  EXPECT_EQ(g.SignPageWidth, 641);
  EXPECT_EQ(g.SignPageHeight, 480);
  // 1100 x 480: 1056008 + 1056000 bytes do not; the old page is gone.
  const TBitmap large = alternating(1100, 480);
  const PVBitmap largeHandle = Handle(large);
  // 1056008 + 1056000 = 2112008 bytes, which exceeds 2 MiB (2097152). The call returns 2 and drops
  // the page stored before.
  EXPECT_EQ(fake.DrawImageEx(4, 0, 0, &largeHandle), 2);
  EXPECT_FALSE(g.SignPageStream);
  TBitmap small(2, 1, 24);
  const PVBitmap smallHandle = Handle(small);
  EXPECT_EQ(fake.DrawImageEx(4, 0, 0, &smallHandle), 0);
  ASSERT_TRUE(g.SignPageStream);
  EXPECT_EQ(*g.SignPageStream, (std::vector<uint8_t>{1, 0, 2, 0, 1, 0, 16, 0, 0, 0, 0, 0}));
  // The all-ones pointer acts as a marker rather than a picture: it sets SignOnCurrentPage and
  // drops the stored page.
  EXPECT_EQ(fake.DrawImageEx(4, 0, 0, reinterpret_cast<const PVBitmap*>(intptr_t(-1))), 0);
  EXPECT_TRUE(g.SignOnCurrentPage);
  EXPECT_FALSE(g.SignPageStream);
  EXPECT_EQ(fake.DrawImageEx(4, 0, 0, &broken), -1);

  // Kind 5: nothing without a background (option 0x1000 clear).
  EXPECT_EQ(fake.DrawImageEx(5, 0, 0, &smallHandle), 0);
  EXPECT_TRUE(g.SignInfoForeground.empty());
  // The background is a blank 2 x 1 picture, so only foreground pixel 1 differs from it.
  g.SignInfoBackground = std::make_unique<TBitmap>(2, 1, 24);
  TBitmap fg(2, 1, 24);
  fg.SetPixel(1, 0, 0x0000FF);
  const PVBitmap fgHandle = Handle(fg);
  EXPECT_EQ(fake.DrawImageEx(5, 0, 0, &fgHandle), 0);
  // Pixel 0 as the background: transparent; pixel 1 red.
  EXPECT_EQ(g.SignInfoForeground, std::string("\x02\x00\x02\x00\x01\x00\x10\x00\x1F\xF8\x1F\xF8\x1F\x00", 14));
  EXPECT_TRUE(g.CustomForeground);
  EXPECT_FALSE(g.UseDefaultForeground);
  // A background of another size: the difference fails, and so does the call.
  g.SignInfoBackground = std::make_unique<TBitmap>(3, 1, 24);
  // Return value 1 marks the failed difference, unlike the -1 returned for a bad handle.
  EXPECT_EQ(fake.DrawImageEx(5, 0, 0, &fgHandle), 1);
  // Option 0x1000: the whole picture, transparent.
  g.DriverOptions = 0x1000;
  EXPECT_EQ(fake.DrawImageEx(5, 0, 0, &fgHandle), 0);
  EXPECT_EQ(g.SignInfoForeground, std::string("\x02\x00\x02\x00\x01\x00\x10\x00\x1F\xF8\x00\x00\x1F\x00", 14));
}

TEST_F(LcdHlGlobals, MonochromeKinds) {
  TPixelRecorder lcd;
  TLCDHLV2 hl(nullptr);
  hl.LCD = &lcd;
  TBitmap image(2, 1, 24);
  image.SetPixel(1, 0, 0xFFFFFF);
  const PVBitmap handle = Handle(image);
  // The monochrome drawer refuses kinds 2 to 5 with -1.
  for (int kind : {2, 3, 4, 5}) EXPECT_EQ(hl.DrawImageEx(uint16_t(kind), 0, 0, &handle), -1);
  EXPECT_EQ(hl.DrawImageEx(7, 0, 0, nullptr), 0);
  // Kind 0 needs a picture: a null handle fails here, while kind 7 above accepts one.
  EXPECT_EQ(hl.DrawImageEx(0, 0, 0, nullptr), -1);
  g.DriverOptions = 0;
  // With options 0, the black pixel (0,0) sets (10,20) and the white pixel (1,0) resets (11,20).
  EXPECT_EQ(hl.DrawImageEx(0, 10, 20, &handle), 0);
  EXPECT_EQ(lcd.pixels, (std::vector<std::pair<int, int>>{{10, 20}}));
  EXPECT_EQ(lcd.resets, (std::vector<std::pair<int, int>>{{11, 20}}));
  g.DriverOptions = 0x10;  // the white pixel leaves the display as it is
  lcd.resets.clear();
  hl.DrawImage(10, 20, image);
  EXPECT_TRUE(lcd.resets.empty());
}

TEST_F(LcdHlGlobals, SerialClearWritesTheRowsAndTheSigningText) {
  // The branding's signing text "Pennavox" (8 characters) at column 1 of row 1,
  // when row 1 is free or its text starts after column 9.
  struct TCase {
    std::vector<std::string> rows;
    bool defaultPicture, savedText;
    std::vector<std::string> texts;
  };
  // The cases cover, in order: row 1 empty; a leading run that fills columns 0..2; text starting
  // at column 10; saved text off, so no rows are written; no row 1 at all; and the default picture
  // off. The font always goes first.
  const TCase cases[] = {
      {{"A", ""}, true, true, {"font", "0,0:A", "1,1:Pennavox"}},
      {{"A", "  \x01Name"}, true, true, {"font", "0,0:A", "3,1:Name"}},
      {{"A", "          Name"}, true, true, {"font", "0,0:A", "10,1:Name", "1,1:Pennavox"}},
      {{"A", "Name"}, true, false, {"font", "1,1:Pennavox"}},
      {{"A"}, true, true, {"font", "0,0:A"}},
      {{"A", ""}, false, true, {"font", "0,0:A"}},
  };
  for (const auto& c : cases) {
    TLCDHLData data;
    for (size_t i = 0; i < c.rows.size(); ++i) data.SetSignText(int32_t(i), c.rows[i]);
    TPixelRecorder lcd;
    TLCDHLV2 hl(&data);
    hl.LCD = &lcd;
    // The second argument is false in every case; each run ends in immediate write mode.
    hl.Clear(c.defaultPicture, false, c.savedText);
    EXPECT_EQ(lcd.texts, c.texts) << c.rows.back();
    EXPECT_EQ(lcd.GetWriteMode(), wmImmediate);
  }
  TLCDHLData data;
  data.SetSignText(0, "A");
  TPixelRecorder lcd;
  TLCDHLV2 hl(&data);
  hl.LCD = &lcd;
  // With screen clearing disabled, Clear draws nothing at all, not even the font or the rows.
  hl.ClearScreenEnabled = false;
  hl.Clear(true, true, true);
  EXPECT_TRUE(lcd.texts.empty() && lcd.pixels.empty());
}

// --- the built-in font against its source ----------------------------------

std::map<uint32_t, std::vector<uint8_t>> PsfGlyphs(const char* path) {
  // An unreadable file or a wrong header gives an empty map, which the font test then reports as
  // missing fonts.
  std::map<uint32_t, std::vector<uint8_t>> byChar;
  gzFile f = gzopen(path, "rb");
  if (!f) return byChar;
  std::string d;
  char buf[4096];
  for (int n; (n = gzread(f, buf, sizeof buf)) > 0;) d.append(buf, size_t(n));
  gzclose(f);
  // These are the two magic bytes of a PSF1 font.
  if (d.size() < 4 || uint8_t(d[0]) != 0x36 || uint8_t(d[1]) != 0x04) return byChar;
  // Mode bit 0 selects 512 glyphs instead of 256. Byte 3 is the glyph height, and with 8-pixel
  // rows that is also the byte count of each glyph.
  const size_t count = (d[2] & 1) ? 512 : 256, h = uint8_t(d[3]);
  // The Unicode table starts right after the glyph bitmaps.
  size_t at = 4 + count * h, glyph = 0;
  bool seq = false;
  // Each glyph's entry is a list of 16-bit little-endian code points ended by 0xFFFF. Entries
  // after 0xFFFE are sequences and are skipped, and the first glyph claiming a code point keeps
  // it.
  for (; at + 2 <= d.size() && glyph < count; at += 2) {
    const unsigned u = uint8_t(d[at]) | (uint8_t(d[at + 1]) << 8);
    if (u == 0xFFFF) {
      ++glyph;
      seq = false;
    } else if (u == 0xFFFE) {
      seq = true;
    } else if (!seq && !byChar.count(u)) {
      byChar[u] = std::vector<uint8_t>(d.begin() + long(4 + glyph * h), d.begin() + long(4 + (glyph + 1) * h));
    }
  }
  return byChar;
}

// A converter is opened and closed for every call. A code that cannot be opened or converted maps
// to 0, which the test refuses.
uint32_t Cp437ToUnicode(uint8_t code) {
  iconv_t cd = iconv_open("UTF-32LE", "CP437");
  if (cd == iconv_t(-1)) return 0;
  char in = char(code);
  char* inp = &in;
  size_t inLeft = 1;
  unsigned char out[4] = {};
  char* outp = reinterpret_cast<char*>(out);
  size_t outLeft = 4;
  const size_t r = iconv(cd, &inp, &inLeft, &outp, &outLeft);
  iconv_close(cd);
  return r == size_t(-1) ? 0 : uint32_t(out[0] | out[1] << 8 | out[2] << 16 | out[3] << 24);
}

TEST(LcdFont, TheCodePage437GlyphsOfTheConsoleFont) {
  const LCDFont8x8Data& font = BuiltinLCDFont8x8();
  // Glyphs take 8 bytes each, indexed by character code, so 'A' (0x41) spans bytes 0x208 to 0x20F.
  const std::vector<uint8_t> a(font.begin() + 0x41 * 8, font.begin() + 0x42 * 8);
  EXPECT_EQ(a, (std::vector<uint8_t>{0x30, 0x78, 0xCC, 0xCC, 0xFC, 0xCC, 0xCC, 0x00}));
  EXPECT_TRUE(std::all_of(font.begin() + 0x20 * 8, font.begin() + 0x21 * 8, [](uint8_t b) { return b == 0; }));
  const auto glyphs = PsfGlyphs("/usr/share/consolefonts/Arabic-VGA8.psf.gz");
  ASSERT_FALSE(glyphs.empty()) << "console-setup-linux's fonts are installed";
  std::vector<int> codes;
  for (int c = 'A'; c <= 'Z'; ++c) codes.push_back(c), codes.push_back(c + 32);
  for (int c = 0xB0; c <= 0xDF; ++c) codes.push_back(c);  // shades and box drawing
  for (int code : codes) {
    const uint32_t u = Cp437ToUnicode(uint8_t(code));
    ASSERT_NE(u, 0u) << code;
    const auto it = glyphs.find(u);
    ASSERT_NE(it, glyphs.end()) << std::hex << code;
    EXPECT_EQ(std::vector<uint8_t>(font.begin() + code * 8, font.begin() + code * 8 + 8), it->second)
        << std::hex << code;
  }
  // These codes are expected to stay blank in the built-in font.
  for (int blank : {0x9E, 0xA9, 0xEC, 0xEF, 0xF0})
    EXPECT_TRUE(std::all_of(font.begin() + blank * 8, font.begin() + blank * 8 + 8, [](uint8_t b) { return b == 0; }));
}

}  // namespace
}  // namespace pvpad
