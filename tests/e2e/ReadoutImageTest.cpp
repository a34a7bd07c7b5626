// The image read-outs through the exported API: the host's own picture after
// StartSignWithImage, read back as BMP (the test's reader), JPEG (libjpeg's
// decoder) and Base64, with the whitening and the ink options; and a serial
// capture, which has no smoothed signature to draw.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "CaptureHost.h"
#include "PictureFiles.h"

namespace pvpad::e2e {
namespace {

using test::DecodeBmpFile;
using test::DecodeJpegFile;
using test::TDecodedPicture;

// The host hands a 64 × 32 picture to StartSignWithImage, then reads it back with
// ReadHighResBitmap as BMP (type 1) and JPEG (type 0), and with ReadHighResBitmapBase64. Each
// result is compared with Expected, which models what each ink option makes of HostColor. The BMP
// must match pixel for pixel, while the lossy JPEG must reach 30 dB PSNR. The fixture looks up its
// exports from its TCaptureHost as its members are built. A serial capture started afterwards ends
// the image capture, and the read-outs then have no smoothed signature to draw from.
constexpr int kReadoutCom = 212;
constexpr int kPicW = 64, kPicH = 32;
constexpr uint32_t kInk = 0x00102030, kWhite = 0x00FFFFFF;

// White, a dark box at columns 10..29 and rows 8..23, a near-white of
// luminance 254.4 (whitened) and a light colour of 250.6 (kept, not ink).
uint32_t HostColor(int x, int y) {
  // Columns 10 to 29 and rows 8 to 23 give the 20 × 16 box that cropping keeps.
  if (x >= 10 && x <= 29 && y >= 8 && y <= 23) return kInk;
  if (x == 50 && y == 5) return 0x00FAFFFF;
  if (x == 55 && y == 25) return 0x00FFFAFA;
  return kWhite;
}

TDecodedPicture Expected(uint32_t options) {
  TDecodedPicture p;
  // Cropping to ink leaves only the box: 20 × 16 pixels, all of them ink.
  if (options == PVPAD_OPT_CROP_TO_INK) {
    p.width = 20, p.height = 16;
    p.pixels.assign(20 * 16, kInk);
    return p;
  }
  p.width = kPicW, p.height = kPicH;
  for (int y = 0; y < kPicH; ++y)
    for (int x = 0; x < kPicW; ++x) {
      // The near-white pixel at (50,5) is expected as white, and the light one at (55,25) as
      // itself.
      uint32_t c = HostColor(x, y) == 0x00FAFFFF ? kWhite : HostColor(x, y);
      // Fitted: the 20 x 16 box scaled by 2 to 40 x 32, centred at column 12.
      if (options == PVPAD_OPT_FIT_INK_TO_BITMAP) c = x >= 12 && x < 52 ? kInk : kWhite;
      p.pixels.push_back(c);
    }
  return p;
}

// Averages the squared differences over the three low bytes of every pixel, and returns 99 for
// identical pictures instead of dividing by zero. An MSE of 65 gives about 30 dB, the threshold
// used below. Pixels are indexed in both pictures by a's count, so callers check the sizes first.
double Psnr(const TDecodedPicture& a, const TDecodedPicture& b) {
  double squares = 0;
  for (size_t i = 0; i < a.pixels.size(); ++i)
    for (int shift : {0, 8, 16}) {
      const double d = double((a.pixels[i] >> shift) & 0xFF) - double((b.pixels[i] >> shift) & 0xFF);
      squares += d * d;
    }
  const double mse = squares / (3.0 * double(a.pixels.size()));
  return mse == 0 ? 99.0 : 10.0 * std::log10(255.0 * 255.0 / mse);
}

class ReadoutImageE2E : public ::testing::Test {
 protected:
// The macro reads host, so host is declared before the fields the macro fills; members initialise
// in declaration order.
#define PVPAD_READOUT_FN(name) decltype(&::name) name = host.Function<decltype(&::name)>(#name)
  TCaptureHost host;
  PVPAD_READOUT_FN(StartSignWithImage);
  PVPAD_READOUT_FN(ReadHighResBitmap);
  PVPAD_READOUT_FN(ReadHighResBitmapBase64);
  PVPAD_READOUT_FN(ReadPreviewImage);
  PVPAD_READOUT_FN(GetDriverString);
#undef PVPAD_READOUT_FN

  // Hands the picture in with padded rows and overwrites it afterwards, as a
  // host may once the call has returned.
  bool GiveHostPicture() {
    // Each row is 64 × 3 + 8 = 200 bytes, and the 8 padding bytes keep 0x77, so a reader that
    // ignored the stride would pick them up as colour.
    constexpr int stride = kPicW * 3 + 8;
    std::vector<uint8_t> bytes(size_t(stride) * kPicH, 0x77);
    for (int y = 0; y < kPicH; ++y)
      for (int x = 0; x < kPicW; ++x) {
        const uint32_t c = HostColor(x, y);
        uint8_t* p = bytes.data() + size_t(y) * stride + size_t(x) * 3;
        // The colour's bits 16 to 23 are stored first in each three-byte pixel.
        p[0] = uint8_t(c >> 16), p[1] = uint8_t(c >> 8), p[2] = uint8_t(c);
      }
    const PVBitmap handle{sizeof(PVBitmap), kPicW, kPicH, stride, 24, bytes.data()};
    const bool taken = StartSignWithImage(&handle) != 0;
    // The reads that follow still expect the picture, so the library must have kept its own copy
    // of it.
    std::fill(bytes.begin(), bytes.end(), uint8_t(0));
    return taken;
  }
  std::optional<std::string> Read(int32_t type) {
    // The length can only turn from -7 into 0 if the library writes it on failure; the log lines
    // also show this value in the call.
    int32_t length = -7;
    const void* data = ReadHighResBitmap(type, &length);
    if (!data) {
      EXPECT_EQ(length, 0) << "type " << type;
      return std::nullopt;
    }
    EXPECT_GT(length, 0);
    return std::string(static_cast<const char*>(data), size_t(length));
  }
};

TEST_F(ReadoutImageE2E, HostPictureAsBmpAndJpegPerOption) {
  ASSERT_TRUE(GiveHostPicture());
  unsigned char name[256] = {};
  GetDriverString(0, name);
  EXPECT_EQ(FromShort(name), "n/a") << "image capture";
  EXPECT_EQ(host.GetDriverLong(49), 1);
  for (uint32_t options : {0u, uint32_t(PVPAD_OPT_FIT_INK_TO_BITMAP), uint32_t(PVPAD_OPT_CROP_TO_INK)}) {
    SCOPED_TRACE("options " + std::to_string(options));
    host.SetDriverOptions(options, 0);
    const TDecodedPicture expected = Expected(options);
    const auto bmp = Read(1);
    ASSERT_TRUE(bmp.has_value());
    const auto fromBmp = DecodeBmpFile(*bmp);
    ASSERT_TRUE(fromBmp.has_value());
    EXPECT_EQ(fromBmp->width, expected.width);
    EXPECT_EQ(fromBmp->height, expected.height);
    EXPECT_EQ(fromBmp->pixels, expected.pixels);

    const auto jpeg = Read(0);
    ASSERT_TRUE(jpeg.has_value());
    const auto fromJpeg = DecodeJpegFile(*jpeg);
    ASSERT_TRUE(fromJpeg.has_value());
    ASSERT_EQ(fromJpeg->width, expected.width);
    ASSERT_EQ(fromJpeg->height, expected.height);
    EXPECT_GE(Psnr(*fromJpeg, expected), 30.0);
  }
}

TEST_F(ReadoutImageE2E, Base64IsTheSameFileAndOtherTypesGiveNone) {
  ASSERT_TRUE(GiveHostPicture());
  for (int32_t type : {0, 1}) {
    SCOPED_TRACE(type);
    const auto file = Read(type);
    ASSERT_TRUE(file.has_value());
    const char* text = ReadHighResBitmapBase64(type);
    ASSERT_NE(text, nullptr);
    // This is the padded Base64 length: a 100-byte file, for example, gives (100 + 2) / 3 × 4 =
    // 136 characters.
    EXPECT_EQ(std::string(text).size(), (file->size() + 2) / 3 * 4);
    EXPECT_EQ(test::DecodeBase64Text(text), file);
  }
  for (int32_t type : {-1, 2}) {
    SCOPED_TRACE(type);
    EXPECT_FALSE(Read(type).has_value());
    const char* text = ReadHighResBitmapBase64(type);
    ASSERT_NE(text, nullptr);
    // An unknown type gives an empty string, not null.
    EXPECT_STREQ(text, "");
  }
  // The two requests for type -1, Read(-1) and ReadHighResBitmapBase64(-1), log this line once
  // each.
  EXPECT_EQ(CountLines(host.LogLines(), "ReadHighResBitmap: typeOfPic = -1 when globSE.Mode is setImage."), 2);
}

TEST_F(ReadoutImageE2E, SerialCaptureHasNoSmoothedSignature) {
  ASSERT_TRUE(GiveHostPicture());
  const auto& type = *virt::FindSerialPadType("zpad-usb");
  auto pad = StartSerialPad(type, kReadoutCom);
  // Only a type with an identity puts its pad's identity into the settings.
  const auto id = pad->Options().Type.HasIdentity ? pad->Options().Identity : std::array<uint8_t, 5>{};
  ASSERT_TRUE(host.Start(SerialSettings(id, kReadoutCom, type.ExpectedName)));
  EXPECT_EQ(host.GetDriverLong(49), 0) << "the capture start ends the image capture";
  pad->Play(virt::SampleSignature());
  ASSERT_TRUE(pad->WaitIdle(10s));
  ASSERT_TRUE(host.Stop());
  ASSERT_GT(host.FramesEx().size(), 0u);

  for (int32_t imageType : {0, 1, -1}) EXPECT_FALSE(Read(imageType).has_value()) << imageType;
  EXPECT_STREQ(ReadHighResBitmapBase64(0), "");
  int32_t length = 9;
  // ReadPreviewImage also returns null and sets the length from 9 to 0.
  EXPECT_EQ(ReadPreviewImage(0, 100, 50, &length), nullptr);
  EXPECT_EQ(length, 0);
  for (uint32_t id : {33u, 46u, 47u}) EXPECT_EQ(host.GetDriverLong(id), 0) << id;
  const auto lines = host.LogLines();
  // Read(0), Read(1) and the Base64 read of type 0 each log the missing smoothed signature, while
  // type -1 takes the low-level bitmap path and still returns nothing here.
  EXPECT_EQ(CountLines(lines, "ReadHighResBitmap: globSignatureSmoothData is nil."), 3);
  EXPECT_TRUE(InOrder(lines, {"ReadHighResBitmap(0, -7) called.", "ReadHighResBitmap: globSignatureSmoothData is nil.",
                              "ReadHighResBitmap(-1, -7) called.", "ReadHighResBitmap: returning low-level bitmap."}));
}

}  // namespace
}  // namespace pvpad::e2e
