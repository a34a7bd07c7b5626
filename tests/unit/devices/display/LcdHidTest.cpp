// The HID pads' monochrome displays against a recording port: how the buffer
// is cut into pieces, the pieces' columns, pages, addresses and modes, the
// first generation's clear, the start bitmaps of the third generation and of
// the black-and-white models, and the low-level image drawing.
#include <gtest/gtest.h>

#include <PVPad.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "devices/display/HidDisplays.h"
#include "devices/display/LcdHlHid.h"
#include "devices/display/LcdVG.h"
#include "driver/LibraryRoot.h"
#include "platform/Bitmap.h"

namespace pvpad {
namespace {

// One call the display made on the port, kept so a test can check it afterwards. The kind letters
// are the ones in the existing comment: 'c' writes columns at a column and page, 'f' writes the
// frame buffer at an address with a size, and 'p' prepares the signature screen, with Show
// recording its flag.
struct TPortCall {
  char Kind;  // 'c' command 10, 'f' command 211, 'p' sign preparation
  uint16_t A = 0, B = 0;  // column and page, or address and size
  std::vector<uint8_t> Bytes;
  uint8_t Mode = 0;
  bool Show = false;
};

// Stands in for the pad's port. Every call is appended to Calls in the order it arrives. A test
// can make the port refuse a write by setting Refuse.
class TRecordingPort final : public TLCDPadPort {
 public:
  bool LcdWriteColumns(uint16_t column, uint16_t page, const uint8_t* data, uint16_t size,
                       uint8_t drawMode) override {
    // A null data pointer is stored as an empty byte list, so nothing is read from it. The clear
    // call is checked for exactly this: no bytes, column 0, page 0.
    Calls.push_back({'c', column, page, data ? std::vector<uint8_t>(data, data + size) : std::vector<uint8_t>(),
                     drawMode});
    return Take();
  }
  bool LcdWriteFrameBuffer(uint16_t address, uint16_t size, const uint8_t* data, uint8_t writeMode) override {
    Calls.push_back({'f', address, size, std::vector<uint8_t>(data, data + size), writeMode});
    return Take();
  }
  // Always accepts the preparation and never counts towards Refuse, because it does not go through
  // Take.
  bool LcdPrepareSignature(bool showOnSign) override {
    Calls.push_back({'p', 0, 0, {}, 0, showOnSign});
    return true;
  }
  // Returns copies of just the calls of one kind. This lets a test that also sees 'p' calls count
  // only the pieces.
  std::vector<TPortCall> Of(char kind) const {
    std::vector<TPortCall> out;
    for (const TPortCall& c : Calls)
      if (c.Kind == kind) out.push_back(c);
    return out;
  }

  std::vector<TPortCall> Calls;
  // Left at -1, every write succeeds.
  int Refuse = -1;  // the index of the first piece refused

 private:
  // Runs after the call has been pushed, so Calls.size() already includes it. With Refuse at 3,
  // the first three writes succeed and the fourth, at index 3, is the first to be refused.
  bool Take() { return Refuse < 0 || int(Calls.size()) <= Refuse; }
};

// A root of its own: the option word the displays read.
class LcdHid : public ::testing::Test {
 protected:
  // Installs the fixture's own root so the displays read their options from it. The destructor
  // removes it again so no later test sees a root that has been destroyed.
  LcdHid() { InstallLibraryRoot(&root); }
  ~LcdHid() override { InstallLibraryRoot(nullptr); }
  // Sets the option word that displays read. Tests set it before building a display that reads it.
  void Options(uint32_t value) { root.Globals.DriverOptions = value; }

  TLibraryRoot root;
  TLCDHLData data;
  TRecordingPort port;
};

// For each model, flushing must send the whole buffer in page order. Each piece names its place
// (column and page for 'c', address and size for 'f') and carries exactly those buffer bytes.
// Every page's pieces add up to the display's width.
TEST_F(LcdHid, FlushCutsTheWholeBufferIntoPiecesThatEndAtPageEnds) {
  Options(0);
  struct TCase {
    const char* Name;
    std::unique_ptr<TLCDVGBW> Lcd;
    char Kind;
    std::vector<uint16_t> PieceSizesOfAPage;
    int Pages;
  };
  TCase cases[] = {
      {"first generation 320 x 64", std::make_unique<TLCDHID>(port, 320, 64), 'c',
       std::vector<uint16_t>(10, 32), 8},
      {"first generation 240 x 64", std::make_unique<TLCDHID>(port, 240, 64), 'c',
       {32, 32, 32, 32, 32, 32, 32, 16}, 8},
      {"third generation 240 x 64", std::make_unique<TLCDVGV3>(port, 240, 64), 'f', {50, 50, 50, 50, 40}, 8},
      {"Roamix 320 x 181", std::make_unique<TLCDVGRoamix>(port, 320, 181, 320, 160), 'f',
       {50, 50, 50, 50, 50, 50, 20}, 23},
      {"Vintor 320 x 85", std::make_unique<TLCDVGVintor>(port, 320, 85, 320, 85), 'f',
       {50, 50, 50, 50, 50, 50, 20}, 11},
  };
  for (TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    port.Calls.clear();
    // A pixel in every page's first and last column, so each piece's bytes show where they came from.
    const int w = c.Lcd->Width();
    for (int y = 0; y < c.Lcd->Height(); ++y)
      if (y % 8 == y / 8 % 8) {
        c.Lcd->SetPixel(0, uint16_t(y));
        c.Lcd->SetPixel(uint16_t(w - 1), uint16_t(y));
      }
    c.Lcd->FlushPixels();
    // The call count is pieces per page times pages. For example, the 240-wide first generation
    // sends 7 pieces of 32 and one of 16 per page, over 8 pages, for 64 calls.
    ASSERT_EQ(port.Calls.size(), c.PieceSizesOfAPage.size() * size_t(c.Pages));
    const std::vector<uint8_t>& buffer = c.Lcd->PixelBuffer()->Data;
    size_t i = 0;
    for (int page = 0; page < c.Pages; ++page) {
      int column = 0;
      for (uint16_t size : c.PieceSizesOfAPage) {
        const TPortCall& call = port.Calls[i++];
        ASSERT_EQ(call.Kind, c.Kind);
        // The 'f' address is the page times the width plus the column. For example, page 2, column
        // 100 of a 240-wide display is address 580.
        const size_t address = size_t(page) * size_t(w) + size_t(column);
        if (c.Kind == 'c') {
          EXPECT_EQ(call.A, column);
          EXPECT_EQ(call.B, page);
        } else {
          EXPECT_EQ(call.A, address);
          EXPECT_EQ(call.B, size);
        }
        ASSERT_EQ(call.Bytes.size(), size);
        EXPECT_EQ(call.Bytes, std::vector<uint8_t>(buffer.begin() + ptrdiff_t(address),
                                                   buffer.begin() + ptrdiff_t(address + size)));
        EXPECT_EQ(call.Mode, 0);
        column += size;
      }
      EXPECT_EQ(column, w);
    }
    // The last page's rows below the display stay dark-free.
    if (c.Lcd->Height() % 8 != 0) {
      // Bits at or above Height mod 8 in the last byte must stay clear. At height 181 that is 5,
      // so bits 5 to 7 must be zero.
      EXPECT_EQ(buffer.back() & ~((1u << (c.Lcd->Height() % 8)) - 1), 0u);
    }
  }
  // Eighty-five rows round up to 11 pages, so the buffer is 11 × 320 bytes.
  EXPECT_EQ(TLCDHID(port, 320, 85).PixelBuffer()->Data.size(), 11u * 320u);
}

TEST_F(LcdHid, InkOnlyOptionOrsThePieces) {
  // With the ink-only option every piece carries mode 1; without it, mode 0.
  for (uint32_t option : {0u, uint32_t(PVPAD_OPT_IMAGE_INK_ONLY)}) {
    Options(option);
    port.Calls.clear();
    TLCDHID first(port, 240, 64);
    TLCDVGV3 third(port, 240, 64);
    TLCDVGVitalix bw(port, 320, 85, 320, 85);
    first.FlushPixels();
    third.FlushPixels();
    bw.FlushPixels();
    // The counts are 8 pages × 8 pieces for the first generation, 8 × 5 for the third, and 11
    // pages × 7 pieces of 50, 50, 50, 50, 50, 50, 20 for the 320 × 85 model.
    ASSERT_EQ(port.Calls.size(), 64u + 40u + 77u);
    for (const TPortCall& c : port.Calls) EXPECT_EQ(c.Mode, option ? 1 : 0) << c.Kind;
  }
}

TEST_F(LcdHid, FlushStopsAtTheFirstPieceThePadRefuses) {
  Options(0);
  // The fourth write is refused, so the flush must stop there with exactly four calls recorded.
  port.Refuse = 3;
  TLCDVGV3 lcd(port, 240, 64);
  lcd.FlushPixels();
  EXPECT_EQ(port.Calls.size(), 4u);
}

// No text and no write mode reaches the port. SetWriteMode hands back the previous mode, and
// pixels only change the buffer.
TEST_F(LcdHid, TextsAndWritesModesAreLocal) {
  TLCDHID lcd(port, 240, 64);
  EXPECT_FALSE(lcd.TextOut(0, 0, "A"));
  EXPECT_EQ(lcd.SetWriteMode(wmDelayed), wmImmediate);
  lcd.SetPixel(5, 9);
  // Both points are outside the display: x 240 on a 240-wide display, and y 64 on a 64-high one.
  lcd.SetPixel(240, 0);  // outside: ignored
  lcd.SetPixel(0, 64);
  EXPECT_EQ(lcd.SetWriteMode(wmImmediate), wmDelayed);
  EXPECT_TRUE(port.Calls.empty()) << "pixels wait for FlushPixels";
  const std::vector<uint8_t>& d = lcd.PixelBuffer()->Data;
  // Pixel (5, 9) lies in page 1, bit 1. That is byte 240 + 5, with value 0x02.
  EXPECT_EQ(d[240 + 5], 0x02);
  EXPECT_EQ(std::count_if(d.begin(), d.end(), [](uint8_t b) { return b != 0; }), 1);
  lcd.ResetPixel(5, 9);
  EXPECT_EQ(d[240 + 5], 0);
}

// A page-layout extra image whose bytes name their place: byte i holds i mod 251 + 1.
std::vector<uint8_t> Numbered(size_t n) {
  // Byte values run from 1 to 251 and are never zero. A zero that is sent therefore cannot have
  // come from the image.
  std::vector<uint8_t> bytes(n);
  for (size_t i = 0; i < n; ++i) bytes[i] = uint8_t(i % 251 + 1);
  return bytes;
}

TEST_F(LcdHid, FirstGenerationClear) {
  Options(0);
  // A page-layout image for 240 × 64 is 240 columns × 8 pages of bytes.
  const std::vector<uint8_t> page = Numbered(240 * 8);
  // The row layout uses 30 bytes per row of 240 pixels, with 0x80 as the leftmost pixel of a byte.
  std::vector<uint8_t> rows(30 * 64, 0);
  rows[0] = 0x80;  // pixel (0, 0) in the row layout
  struct TCase {
    const char* Name;
    int Encoding;  // -1: no extra image
    bool DefaultPicture, SavedImage;
    size_t Pieces;  // 10: pieces of 32 bytes over the display; 1: the clear; 0: nothing
  };
  const TCase cases[] = {
      {"nothing prepared, no default picture: the pad's clear", -1, false, true, 1},
      {"nothing prepared, default picture: nothing", -1, true, true, 0},
      {"page image", 1, true, true, 64},
      {"page image not asked for, no default picture", 1, false, false, 1},
      {"page image not asked for, default picture", 1, true, false, 0},
      {"row image: drawn through the buffer", 0, true, true, 64},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    port.Calls.clear();
    // The same data object serves every case, so each case sets or drops its extra image first.
    if (c.Encoding == 1) data.SetSignImageEx(true, 1, 240, 64, page.data(), uint32_t(page.size()));
    if (c.Encoding == 0) data.SetSignImageEx(true, 0, 240, 64, rows.data(), uint32_t(rows.size()));
    if (c.Encoding < 0) data.SetSignImageEx(false, 0, 0, 0, nullptr, 0);
    TLCDHID lcd(port, 240, 64);
    TLCDHLHID hl(&data);
    hl.LCD = &lcd;
    hl.Clear(c.DefaultPicture, c.SavedImage, true);
    ASSERT_EQ(port.Calls.size(), c.Pieces);
    if (c.Pieces == 1) {
      const TPortCall& clear = port.Calls[0];
      EXPECT_EQ(clear.Kind, 'c');
      EXPECT_EQ(clear.A, 0);
      EXPECT_EQ(clear.B, 0);
      EXPECT_TRUE(clear.Bytes.empty());
      // The pad's own clear is a single column call carrying no data, marked with the clear mode.
      EXPECT_EQ(clear.Mode, TLCDPadPort::kDrawClear);
    }
    if (c.Encoding == 1 && c.Pieces == 64)
      for (size_t i = 0; i < 64; ++i) {
        const TPortCall& p = port.Calls[i];
        // Each 'c' piece is checked against the image slice that starts at its page times 240 plus
        // its column.
        const size_t at = p.B * 240u + p.A;
        EXPECT_EQ(p.Bytes, std::vector<uint8_t>(page.begin() + ptrdiff_t(at),
                                                page.begin() + ptrdiff_t(at + p.Bytes.size())));
      }
    if (c.Encoding == 0 && c.Pieces == 64) {
      // Row-layout bit 0x80 of byte 0 comes out as bit 0x01 of page 0's first byte, the top pixel
      // of column 0. The row image is converted into the buffer before it is sent.
      EXPECT_EQ(port.Calls[0].Bytes[0], 0x01) << "pixel (0, 0) on top of page 0";
      EXPECT_TRUE(lcd.PixelBuffer()->GetPixel(0, 0));
    }
  }
  // Switched off, it does nothing.
  port.Calls.clear();
  TLCDHID lcd(port, 240, 64);
  TLCDHLHID hl(&data);
  hl.LCD = &lcd;
  // With ClearScreenEnabled turned off, Clear sends nothing even where it would otherwise use the
  // pad's clear.
  hl.ClearScreenEnabled = false;
  hl.Clear(false, true, true);
  EXPECT_TRUE(port.Calls.empty());
}

// The host chooses the extra image's size: the pages beyond it go out as 0,
// and nothing past its bytes is read (ASan builds check that).
TEST_F(LcdHid, ExtraImageSmallerThanTheDisplaySendsZerosPastIt) {
  Options(0);
  // Ten columns of one page. Only the first 10 bytes of the first piece may carry 0xFF; every
  // other byte sent must be zero.
  const std::vector<uint8_t> small(10, 0xFF);  // 10 x 8 pixels, all dark
  data.SetSignImageEx(true, 1, 10, 8, small.data(), uint32_t(small.size()));
  auto check = [&](size_t pieces, char kind) {
    const std::vector<TPortCall> sent = port.Of(kind);
    ASSERT_EQ(sent.size(), pieces);
    for (const TPortCall& p : sent) {
      // The first piece is column 0, page 0 for 'c' calls, and address 0 for 'f' calls.
      const bool firstPiece = kind == 'c' ? p.A == 0 && p.B == 0 : p.A == 0;
      for (size_t k = 0; k < p.Bytes.size(); ++k)
        EXPECT_EQ(p.Bytes[k], firstPiece && k < 10 ? 0xFF : 0) << p.A << " " << k;
    }
  };
  {
    TLCDHID lcd(port, 240, 64);
    TLCDHLHID hl(&data);
    hl.LCD = &lcd;
    hl.Clear(true, true, true);
    check(64, 'c');
  }
  port.Calls.clear();
  {
    TLCDVGV3 lcd(port, 240, 64);
    TLCDHLVGV3 hl(&data);
    hl.LCD = &lcd;
    hl.WriteBitmap(true, true);
    check(40, 'f');
  }
}

TEST_F(LcdHid, ThirdGenerationStartBitmap) {
  // With the ink-only option set, every start-bitmap piece is expected with mode 1.
  Options(PVPAD_OPT_IMAGE_INK_ONLY);
  const std::vector<uint8_t> page = Numbered(240 * 8);
  data.SetSignImageEx(true, 1, 240, 64, page.data(), uint32_t(page.size()));
  TLCDVGV3 lcd(port, 240, 64);
  TLCDHLVGV3 hl(&data);
  hl.LCD = &lcd;
  // On the third generation, Clear draws nothing itself. The picture is sent only by WriteBitmap,
  // and only when its first argument is true.
  hl.Clear(false, true, true);
  EXPECT_TRUE(port.Calls.empty()) << "Clear leaves the picture to WriteBitmap";
  hl.WriteBitmap(false, true);
  EXPECT_TRUE(port.Calls.empty());
  hl.WriteBitmap(true, true);
  // One signature preparation with Show set comes first, then the 8 pages in pieces of 50, 50, 50,
  // 50, 40.
  ASSERT_EQ(port.Calls.size(), 1u + 40u);
  EXPECT_EQ(port.Calls[0].Kind, 'p');
  EXPECT_TRUE(port.Calls[0].Show);
  size_t address = 0;
  for (size_t i = 1; i < port.Calls.size(); ++i) {
    const TPortCall& p = port.Calls[i];
    EXPECT_EQ(p.Kind, 'f');
    EXPECT_EQ(p.A, address);
    // Calls are counted from 1 after the preparation, so every fifth call is a page's last piece
    // of 40 bytes.
    EXPECT_EQ(p.B, i % 5 == 0 ? 40 : 50);
    EXPECT_EQ(p.Mode, 1);
    EXPECT_EQ(p.Bytes, std::vector<uint8_t>(page.begin() + ptrdiff_t(address),
                                            page.begin() + ptrdiff_t(address + p.B)));
    address += p.B;
  }
  // No extra image: nothing at all.
  port.Calls.clear();
  data.SetSignImageEx(false, 1, 0, 0, nullptr, 0);
  hl.WriteBitmap(true, true);
  EXPECT_TRUE(port.Calls.empty());
}

TEST_F(LcdHid, BlackAndWhiteStartBitmapIsScaledMovedAndSentOverTheLogicalPages) {
  Options(0);
  struct TCase {
    const char* Name;
    std::unique_ptr<TLCDVGEncrypted_BW> Lcd;
    std::unique_ptr<TLCDHLVGEncrypted_BW> Hl;
    int LogicalHeight, PhysicalHeight, Down;
    size_t PiecesOfAPage;
  };
  TCase cases[] = {
      {"Roamix", std::make_unique<TLCDVGRoamix>(port, 320, 181, 320, 160), std::make_unique<TLCDHLVGRoamix>(&data),
       181, 160, 3, 6},
      {"Vintor", std::make_unique<TLCDVGVintor>(port, 320, 85, 320, 85), std::make_unique<TLCDHLVGVintor>(&data), 85,
       85, 0, 6},
      {"Vitalix", std::make_unique<TLCDVGVitalix>(port, 320, 85, 320, 85), std::make_unique<TLCDHLVGVitalix>(&data),
       85, 85, 0, 6},
  };
  for (TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    port.Calls.clear();
    // An all-dark logical picture stays dark wherever it is scaled to.
    const int pages = (c.LogicalHeight + 7) / 8;
    const std::vector<uint8_t> dark(size_t(pages) * 320, 0xFF);
    data.SetSignImageEx(true, 1, 320, c.LogicalHeight, dark.data(), uint32_t(dark.size()));
    c.Hl->LCD = c.Lcd.get();
    c.Hl->Clear(false, true, true);
    EXPECT_TRUE(port.Calls.empty());
    c.Hl->WriteBitmap(true, true);
    // These models send 6 pieces a page, five of 57 and one of 35, which together make 320.
    ASSERT_EQ(port.Calls.size(), 1u + c.PiecesOfAPage * size_t(pages));
    EXPECT_EQ(port.Calls[0].Kind, 'p');
    EXPECT_TRUE(port.Calls[0].Show);
    // Filled with 0xEE so that any byte the pieces never cover would show up in the pixel check.
    std::vector<uint8_t> screen(size_t(pages) * 320, 0xEE);
    size_t address = 0;
    for (size_t i = 1; i < port.Calls.size(); ++i) {
      const TPortCall& p = port.Calls[i];
      ASSERT_EQ(p.Kind, 'f');
      EXPECT_EQ(p.A, address);
      EXPECT_EQ(p.B, i % 6 == 0 ? 35 : 57);
      std::copy(p.Bytes.begin(), p.Bytes.end(), screen.begin() + ptrdiff_t(p.A));
      address += p.B;
    }
    for (int y = 0; y < pages * 8; ++y)
      for (int x = 0; x < 320; x += 37) {
        // The scaled picture is dark only from row Down down to just above the physical height. On
        // the 181-row model with a 160-row physical height, that is rows 3 to 159; rows 0 to 2 and
        // 160 and above stay light.
        const bool expected = y >= c.Down && y < c.PhysicalHeight;
        EXPECT_EQ(bool(screen[size_t(y / 8) * 320 + size_t(x)] & (1u << (y % 8))), expected) << x << "," << y;
      }
    // The host's image stays as it was set.
    ASSERT_TRUE(data.SignImageEx);
    EXPECT_EQ(data.SignImageEx->Height, c.LogicalHeight);
    EXPECT_EQ(data.SignImageEx->Data, dark);
  }
}

TEST_F(LcdHid, BlackAndWhiteStartBitmapReadsASmallImageOnlyWithinItself) {
  Options(0);
  const std::vector<uint8_t> small(4, 0xFF);  // 4 x 8 dark pixels at the top left
  data.SetSignImageEx(true, 1, 4, 8, small.data(), uint32_t(small.size()));
  TLCDVGVintor lcd(port, 320, 85, 320, 85);
  TLCDHLVGVintor hl(&data);
  hl.LCD = &lcd;
  hl.WriteBitmap(true, true);
  const std::vector<TPortCall> sent = port.Of('f');
  // Eleven pages × 6 pieces. Only bytes 0 to 3 of the first piece are dark, and the byte after
  // them is zero, so nothing beyond the 4 image bytes is read.
  ASSERT_EQ(sent.size(), 66u);
  EXPECT_EQ(std::vector<uint8_t>(sent[0].Bytes.begin(), sent[0].Bytes.begin() + 5),
            (std::vector<uint8_t>{0xFF, 0xFF, 0xFF, 0xFF, 0x00}));
  for (size_t i = 1; i < sent.size(); ++i)
    for (uint8_t b : sent[i].Bytes) EXPECT_EQ(b, 0);
}

TEST_F(LcdHid, LowLevelImageDrawing) {
  Options(0);
  // Third generation: the sign preparation first, then the whole buffer.
  TBitmap image(3, 2, 24);
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 3; ++x) image.SetPixel(x, y, 0xFFFFFF);
  image.SetPixel(1, 0, 0);
  // Only exact black counts as ink: this near-black pixel draws as light.
  image.SetPixel(2, 1, 0x010101);  // not exactly black
  {
    TLCDVGV3 lcd(port, 240, 64);
    lcd.SetPixel(11, 5);  // under the image's white pixel (1, 1) at (10, 4)
    lcd.DrawImage(10, 4, image);
    // One preparation without Show, then the 40 pieces of the third generation's flush.
    ASSERT_EQ(port.Calls.size(), 41u);
    EXPECT_EQ(port.Calls[0].Kind, 'p');
    EXPECT_FALSE(port.Calls[0].Show);
    EXPECT_TRUE(lcd.PixelBuffer()->GetPixel(11, 4));
    // The image's white pixel (1, 1) clears the dark pixel that was set beneath it, because
    // without the option white overwrites.
    EXPECT_FALSE(lcd.PixelBuffer()->GetPixel(11, 5));
    EXPECT_FALSE(lcd.PixelBuffer()->GetPixel(12, 5));
    EXPECT_EQ(lcd.GetWriteMode(), wmImmediate);
  }
  // With the option the white pixels keep what is there.
  Options(PVPAD_OPT_IMAGE_INK_ONLY);
  port.Calls.clear();
  {
    TLCDHID lcd(port, 240, 64);
    lcd.SetPixel(11, 5);
    lcd.DrawImage(10, 4, image);
    EXPECT_EQ(port.Calls.size(), 64u);
    // With ink only, the white pixel leaves the dark one below it as it was.
    EXPECT_TRUE(lcd.PixelBuffer()->GetPixel(11, 5));
  }
  // Black and white: scaled without interpolation to the physical size.
  Options(0);
  port.Calls.clear();
  {
    TBitmap half(160, 80, 24);
    for (int y = 0; y < 80; ++y)
      for (int x = 0; x < 160; ++x) half.SetPixel(x, y, x < 80 ? 0 : 0xFFFFFF);
    TLCDVGRoamix lcd(port, 320, 181, 320, 160);
    lcd.DrawImage(0, 0, half);
    // 161 is 23 pages × 7 pieces of the FlushPixels cut (six of 50, one of 20), not the 57-byte
    // cut that WriteBitmap uses.
    ASSERT_EQ(port.Calls.size(), 1u + 161u);
    EXPECT_EQ(port.Calls[0].Kind, 'p');
    const TLCDBufferBase& b = *lcd.PixelBuffer();
    EXPECT_TRUE(b.GetPixel(0, 0));
    // The 160 × 80 image doubles to 320 × 160. Its dark left half therefore covers columns 0 to
    // 159 down to row 159.
    EXPECT_TRUE(b.GetPixel(159, 159));
    EXPECT_FALSE(b.GetPixel(160, 0));
    EXPECT_FALSE(b.GetPixel(0, 160)) << "the image ends at the physical height";
  }
}

// Each display family's factory must give a matching pair. Both halves share the given data. Only
// the model with a separate physical height gets a black-and-white display with that height. Every
// family except the first generation gets a high-level part that can send a start bitmap.
TEST_F(LcdHid, ThePairOfEachMonochromeDisplay) {
  struct TCase {
    TLcdFamily Display;
    TPadDimension Dimension;
    int Width, Height, PhysicalHeight;  // PhysicalHeight 0: no physical size
  };
  TPadDimension small, roamix;
  small.LcdWidthLogical = small.LcdWidthPhysical = 240;
  small.LcdHeightLogical = small.LcdHeightPhysical = 64;
  roamix.LcdWidthLogical = roamix.LcdWidthPhysical = 320;
  roamix.LcdHeightLogical = 181;
  roamix.LcdHeightPhysical = 160;
  const TCase cases[] = {{TLcdFamily::FirstGeneration, small, 240, 64, 0},
                         {TLcdFamily::ThirdGeneration, small, 240, 64, 0},
                         {TLcdFamily::Roamix, roamix, 320, 181, 160}};
  for (const TCase& c : cases) {
    TLCDPair pair = MakeMonochromeHidDisplay(c.Display, port, c.Dimension, &data);
    ASSERT_TRUE(pair.LCD && pair.LCDHL);
    EXPECT_EQ(pair.LCD->Width(), c.Width);
    EXPECT_EQ(pair.LCD->Height(), c.Height);
    EXPECT_EQ(pair.LCDHL->LCDHLData, &data);
    auto* bw = dynamic_cast<TLCDVGEncrypted_BW*>(pair.LCD.get());
    EXPECT_EQ(bw != nullptr, c.PhysicalHeight != 0);
    if (bw) {
      EXPECT_EQ(bw->HeightPhysical(), c.PhysicalHeight);
    }
    EXPECT_EQ(dynamic_cast<TLCDHLStartBitmap*>(pair.LCDHL.get()) != nullptr,
              c.Display != TLcdFamily::FirstGeneration);
  }
  // Without a display, both halves of the pair come back empty.
  TLCDPair none = MakeMonochromeHidDisplay(TLcdFamily::NoDisplay, port, small, &data);
  EXPECT_FALSE(none.LCD || none.LCDHL);
}

}  // namespace
}  // namespace pvpad
