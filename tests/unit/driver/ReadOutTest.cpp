// The image read-outs on globals of the test's own: a smoothed signature
// decoded from run-length fragments, or a host picture, through the option
// bits to JPEG, BMP and the raw raster; the data-ready wait on a manual clock.
#include "driver/ReadOut.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "LogRecorder.h"
#include "PVPad.h"
#include "PictureFiles.h"
#include "base/ThreadSafe.h"
#include "platform/testing/ManualClock.h"
#include "record/SignaturePalette.h"
#include "record/SmoothData.h"

namespace pvpad {
namespace {

using test::DecodeBmpFile;
using test::DecodeJpegFile;

constexpr int kRasterW = 40, kRasterH = 16;
constexpr uint32_t kWhite = 0x00FFFFFF;

// A raster 40 x 16 with one horizontal line on row 3, columns 5 to 30: one
// fragment of 26 column bytes with bit 3 set, from stream position 5.
std::shared_ptr<TSmoothData> LineSignature() {
  auto data = std::make_shared<TSmoothData>(kRasterW, kRasterH);
  uint8_t field[TSigDecompressor::kFieldSize] = {};
  std::fill(field, field + 26, uint8_t(0x08));
  data->AddFragment(field, 26, 5);
  return data;
}

class ReadOutTest : public testing::Test {
 protected:
  void SetUp() override {
    g.globDataReady = std::make_unique<TThreadSafeBoolean>();
    RebuildSignaturePalette(0);
  }
  void TearDown() override { RebuildSignaturePalette(0); }
  // A host picture of 24 bits, handed in as a host does.
  bool TakeHostPicture(int width, int height, const std::vector<uint32_t>& colors) {
    const int stride = (width * 3 + 3) / 4 * 4;
    std::vector<uint8_t> bytes(size_t(stride) * size_t(height));
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) {
        const uint32_t c = colors[size_t(y) * size_t(width) + size_t(x)];
        uint8_t* p = bytes.data() + size_t(y) * size_t(stride) + size_t(x) * 3;
        p[0] = uint8_t(c >> 16);
        p[1] = uint8_t(c >> 8);
        p[2] = uint8_t(c);
      }
    const PVBitmap handle{sizeof(PVBitmap), width, height, stride, 24, bytes.data()};
    const bool taken = StartSignWithImage(g, &handle);
    std::fill(bytes.begin(), bytes.end(), uint8_t(0x11));  // the host's memory is its own again
    return taken;
  }

  test::ScopedLogRecorder log;
  platform::ManualClock clock;
  platform::ScopedClock useClock{clock};
  DriverGlobals g;
};

TEST_F(ReadOutTest, SmoothedSignatureByImageTypeAndOption) {
  // Ink box at scale 1: solid on the line, shades darker than luminance 250
  // up to 2.43 pixels away (g^2 x 1024 below shade 936), so columns 3 to 32
  // and rows 1 to 5.
  struct Case {
    const char* name;
    int32_t type;
    uint32_t options;
    int width, height;     // 0: no image
    int inkX, inkY;        // a pixel of solid ink
    int whiteX, whiteY;    // a white pixel
  };
  const Case cases[] = {
      {"BMP", 1, 0, 40, 16, 15, 3, 15, 12},
      {"JPEG", 0, 0, 40, 16, 15, 3, 15, 12},
      {"BMP cropped", 1, PVPAD_OPT_CROP_TO_INK, 30, 5, 12, 2, 0, 0},
      // Box 30 x 5 scaled by 4/3 to 40 x 6, centred at rows 5 to 10.
      {"BMP fitted", 1, PVPAD_OPT_FIT_INK_TO_BITMAP, 40, 16, 20, 8, 20, 2},
      {"type 2", 2, 0, 0, 0, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    g.ReplaceSignatureSmoothData(LineSignature());
    g.DriverOptions = c.options;
    const auto file = ReadHighResImage(g, c.type);
    if (c.width == 0) {
      EXPECT_FALSE(file.has_value());
      continue;
    }
    ASSERT_TRUE(file.has_value());
    const auto picture = c.type == 0 ? DecodeJpegFile(*file) : DecodeBmpFile(*file);
    ASSERT_TRUE(picture.has_value());
    EXPECT_EQ(picture->width, c.width);
    EXPECT_EQ(picture->height, c.height);
    if (c.type == 1) {
      EXPECT_EQ(picture->At(c.inkX, c.inkY), 0u);
      EXPECT_EQ(picture->At(c.whiteX, c.whiteY), kWhite);
    } else {
      EXPECT_LT(test::Luminance(picture->At(c.inkX, c.inkY)), 100.0);
      EXPECT_GT(test::Luminance(picture->At(c.whiteX, c.whiteY)), 240.0);
    }
  }
}

TEST_F(ReadOutTest, InkColourOfTheSharedPalette) {
  g.ReplaceSignatureSmoothData(LineSignature());
  SetSignatureColorOption(g, 0x000000FF);  // red
  EXPECT_EQ(g.SignatureColor.load(), 0x000000FFu);
  const auto picture = DecodeBmpFile(ReadHighResImage(g, 1).value());
  ASSERT_TRUE(picture.has_value());
  EXPECT_EQ(picture->At(15, 3), 0x000000FFu);
}

TEST_F(ReadOutTest, PreviewRelaxesOnDemandOnlyWithoutLivePreview) {
  // A staircase: relaxation moves its corners, so the relaxed picture differs.
  auto staircase = [] {
    auto data = std::make_shared<TSmoothData>(kRasterW, kRasterH);
    uint8_t field[TSigDecompressor::kFieldSize] = {};
    for (int i = 0; i < 20; ++i) field[i] = uint8_t(1u << (i / 3));  // column 5 + i, row i / 3
    data->AddFragment(field, 20, 5);
    return data;
  };
  g.ReplaceSignatureSmoothData(staircase());
  const auto plain = ReadPreviewImageData(g, 1, 80, 32);
  g.ReplaceSignatureSmoothData(staircase());
  g.DriverOptions = PVPAD_OPT_NO_LIVE_PREVIEW;
  const auto relaxed = ReadPreviewImageData(g, 1, 80, 32);
  ASSERT_TRUE(plain && relaxed);
  const auto a = DecodeBmpFile(*plain), b = DecodeBmpFile(*relaxed);
  ASSERT_TRUE(a && b);
  EXPECT_EQ(a->width, 80);
  EXPECT_EQ(a->height, 32);
  EXPECT_NE(a->pixels, b->pixels);
  // At scale 2 the inked point's own output pixel is solid ink.
  EXPECT_EQ(a->At(10, 0), 0u);
}

TEST_F(ReadOutTest, PreviewSizesOutsideTheRangeGiveNone) {
  g.ReplaceSignatureSmoothData(LineSignature());
  struct Case { int32_t w, h; bool image; };
  for (const Case c : {Case{0, 10, false}, Case{10, -1, false}, Case{4097, 10, false}, Case{10, 4097, false},
                       Case{1, 1, true}, Case{4096, 2, true}}) {
    SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
    EXPECT_EQ(ReadPreviewImageData(g, 0, c.w, c.h).has_value(), c.image);
  }
  EXPECT_EQ(log.Count("ReadPreviewImage: size 4097x10 is outside 1..4096."), 1);
  EXPECT_FALSE(ReadPreviewImageData(g, 2, 10, 10).has_value());
  g.ReplaceSignatureSmoothData(nullptr);
  EXPECT_FALSE(ReadPreviewImageData(g, 1, 10, 10).has_value());
}

TEST_F(ReadOutTest, RawRasterIsACopy) {
  auto data = LineSignature();
  g.ReplaceSignatureSmoothData(data);
  const auto raw = ReadHighResImage(g, -1);
  ASSERT_TRUE(raw.has_value());
  ASSERT_EQ(raw->size(), size_t(kRasterW * kRasterH));
  for (int y = 0; y < kRasterH; ++y)
    for (int x = 0; x < kRasterW; ++x)
      EXPECT_EQ((*raw)[size_t(y * kRasterW + x)], char(y == 3 && x >= 5 && x <= 30 ? 1 : 0)) << x << "," << y;
  EXPECT_EQ(log.Count("ReadHighResBitmap: returning low-level bitmap."), 1);
  // Decoding goes on into the raster; what was handed out stays.
  const std::string before = *raw;
  uint8_t field[TSigDecompressor::kFieldSize] = {0xFF};
  EXPECT_TRUE(data->AddFragment(field, 1, 0));
  EXPECT_EQ(*raw, before);
  EXPECT_NE(ReadHighResImage(g, -1).value(), before);
}

TEST_F(ReadOutTest, NoImageWithoutSmoothedSignatureOrUnderEmulation) {
  EXPECT_FALSE(ReadHighResImage(g, 0).has_value());
  EXPECT_EQ(log.Count("ReadHighResBitmap: globSignatureSmoothData is nil."), 1);
  EXPECT_FALSE(ReadHighResImage(g, -1).has_value());

  g.ReplaceSignatureSmoothData(LineSignature());
  g.EmulateSecurity = true;  // no pad configured: kind 0 is emulated
  EXPECT_FALSE(ReadHighResImage(g, -1).has_value());
  EXPECT_EQ(log.Count("ReadDeviceBitmap: emulation is not supported."), 1);
  EXPECT_FALSE(ReadHighResImage(g, 1).has_value());
  EXPECT_EQ(log.Count("ReadHighResBitmap: vireoGlyph encrypted device."), 1);
  // Without the emulation object there is nothing to draw with.
  EXPECT_EQ(log.Count("ReadHighResBitmap: drawing high-res bitmap."), 0);
  EXPECT_EQ(log.Count("ReadHighResBitmap: globSignatureSmoothData is nil."), 1);
}

TEST_F(ReadOutTest, WaitForTheDataReadyFlag) {
  g.ReplaceSignatureSmoothData(LineSignature());
  // Without the option nothing waits.
  EXPECT_TRUE(ReadHighResImage(g, 1).has_value());
  EXPECT_EQ(clock.SleepCalls(), 0);

  g.DriverOptions = PVPAD_OPT_WAIT_FOR_BITMAP;
  const uint32_t start = clock.TickCount();
  EXPECT_FALSE(ReadHighResImage(g, 1).has_value());
  EXPECT_FALSE(ReadHighResImage(g, -1).has_value());
  const uint32_t waited = clock.TickCount() - start;
  EXPECT_GE(waited, 2 * kDeviceDataWaitMs);
  EXPECT_LE(waited, 2 * (kDeviceDataWaitMs + kDeviceDataPollMs));

  // The flag comes up after three polls; the tick wraps on the way.
  clock.SetTick(0xFFFFFFF0u);
  int polls = 0;
  clock.SetSleepHook([&](uint32_t ms) {
    EXPECT_EQ(ms, kDeviceDataPollMs);
    if (++polls == 3) g.globDataReady->SetValue(true);
  });
  EXPECT_TRUE(ReadHighResImage(g, 1).has_value());
  EXPECT_EQ(polls, 3);
  clock.SetSleepHook(nullptr);
}

TEST_F(ReadOutTest, HostPictureWhitenedFittedAndCropped) {
  // 8 x 4: a dark 2 x 2 block at (2, 1), a near-white of luminance 254.4
  // and a light colour of 250.6.
  std::vector<uint32_t> colors(32, kWhite);
  auto at = [&](int x, int y) -> uint32_t& { return colors[size_t(y * 8 + x)]; };
  at(2, 1) = at(3, 1) = at(2, 2) = at(3, 2) = 0x00202020;
  at(6, 0) = 0x00FAFFFF;  // 254.4: whitened
  at(0, 3) = 0x00FFFAFA;  // 250.6: kept, but no ink (not below 250)
  ASSERT_TRUE(TakeHostPicture(8, 4, colors));
  EXPECT_EQ(g.globSE.Mode.load(), 1);

  struct Case { const char* name; uint32_t options; int width, height; std::vector<std::pair<int, int>> dark; };
  const Case cases[] = {
      {"plain", 0, 8, 4, {{2, 1}, {3, 1}, {2, 2}, {3, 2}}},
      {"cropped", PVPAD_OPT_CROP_TO_INK, 2, 2, {{0, 0}, {1, 0}, {0, 1}, {1, 1}}},
      // Box 2 x 2 scaled by 2 to 4 x 4, centred at column 2.
      {"fitted", PVPAD_OPT_FIT_INK_TO_BITMAP, 8, 4, {{2, 0}, {5, 0}, {2, 3}, {5, 3}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    g.DriverOptions = c.options;
    const auto picture = DecodeBmpFile(ReadHighResImage(g, 1).value());
    ASSERT_TRUE(picture.has_value());
    ASSERT_EQ(picture->width, c.width);
    ASSERT_EQ(picture->height, c.height);
    int darkCount = 0;
    for (uint32_t p : picture->pixels) darkCount += p == 0x00202020u ? 1 : 0;
    EXPECT_EQ(darkCount, c.options == PVPAD_OPT_FIT_INK_TO_BITMAP ? 16 : 4);
    for (auto [x, y] : c.dark) EXPECT_EQ(picture->At(x, y), 0x00202020u) << x << "," << y;
    if (c.options == 0) {
      EXPECT_EQ(picture->At(6, 0), kWhite);
      EXPECT_EQ(picture->At(0, 3), 0x00FFFAFAu);
    }
  }
  // JPEG of the same picture: the size and the dark block survive.
  g.DriverOptions = 0;
  const auto jpeg = DecodeJpegFile(ReadHighResImage(g, 0).value());
  ASSERT_TRUE(jpeg.has_value());
  EXPECT_EQ(jpeg->width, 8);
  EXPECT_LT(test::Luminance(jpeg->At(2, 1)), 128.0);
  // The raw raster belongs to device capture only.
  EXPECT_FALSE(ReadHighResImage(g, -1).has_value());
  EXPECT_EQ(log.Count("ReadHighResBitmap: typeOfPic = -1 when globSE.Mode is setImage."), 1);
  EXPECT_FALSE(ReadHighResImage(g, 2).has_value());
}

TEST_F(ReadOutTest, UnusableHostBitmapChangesNothing) {
  ASSERT_TRUE(TakeHostPicture(2, 1, {0, 0}));
  g.globSE.Mode = 0;
  const uint8_t pixels[8] = {};
  const PVBitmap eightBits{sizeof(PVBitmap), 2, 2, 4, 8, pixels};
  const PVBitmap tooWide{sizeof(PVBitmap), 4097, 1, 4097 * 3, 24, pixels};
  PVBitmap shortRecord{sizeof(PVBitmap), 2, 1, 8, 24, pixels};
  shortRecord.size = 8;
  const PVBitmap* const handles[] = {&eightBits, &tooWide, &shortRecord, nullptr};
  for (const PVBitmap* handle : handles) {
    EXPECT_FALSE(StartSignWithImage(g, handle));
    EXPECT_EQ(g.globSE.Mode.load(), 0);
  }
  std::scoped_lock hold(g.ValueLock);
  ASSERT_TRUE(g.SignImageBitmap);
  EXPECT_EQ(g.SignImageBitmap->Width(), 2);
}

TEST_F(ReadOutTest, SmoothingValues) {
  EXPECT_EQ(SmoothedPointsOption(g), 0);
  EXPECT_EQ(PadBitmapWidthOption(g), 0);
  EXPECT_EQ(PadBitmapHeightOption(g), 0);
  g.ReplaceSignatureSmoothData(LineSignature());
  EXPECT_EQ(SmoothedPointsOption(g), 26);  // the scan runs first
  EXPECT_EQ(PadBitmapWidthOption(g), kRasterW);
  EXPECT_EQ(PadBitmapHeightOption(g), kRasterH);
}

}  // namespace
}  // namespace pvpad
