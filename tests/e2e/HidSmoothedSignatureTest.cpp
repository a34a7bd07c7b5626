// A signature from an encrypted HID pad as pictures: the virtual pad plays a
// script, streams its ink raster in the reports' fragments, and the read-outs
// hand the signature back as the raw raster, BMP and JPEG (libjpeg's decoder)
// at the pad's size and as a fully smoothed preview at twice that size. The
// ink must lie where the script wrote, and nowhere else.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "HidPadHost.h"
#include "PictureFiles.h"
#include "WaitUntil.h"

namespace pvpad::e2e {
namespace {

using namespace std::chrono_literals;
using test::DecodeBmpFile;
using test::DecodeJpegFile;
using test::Luminance;
using test::TDecodedPicture;

struct TSmoothKind {
  THidKind Kind;
  int Width, Height;  // the pad's ink raster
  int MaxX, MaxY;     // its pen area, the kind's sensor box
};

inline std::ostream& operator<<(std::ostream& os, const TSmoothKind& k) { return os << k.Kind; }

// Every virtual pad maps its pen area (0..MaxX x 0..MaxY) onto the raster in proportion.
const TSmoothKind kSmoothKinds[] = {
    {kEncryptedKinds[0], 690, 184, 3098, 825},
    {kEncryptedKinds[1], 320, 160, 4095, 3099},
    {kEncryptedKinds[2], 400, 240, 3780, 1005},
    {kEncryptedKinds[3], 640, 400, 3780, 1005},
};

struct TInkPoint {
  double x, y;
};
using TInkStroke = std::vector<TInkPoint>;

// Two strokes in raster pixels: a horizontal line and a shallow diagonal,
// a move every 4 ms.
std::vector<TInkStroke> SmoothStrokes() {
  TInkStroke line, diagonal;
  for (int i = 0; i <= 50; ++i) line.push_back({40.0 + 4 * i, 40});
  for (int i = 0; i <= 30; ++i) diagonal.push_back({60.0 + 4 * i, 100.0 + i});
  return {line, diagonal};
}

// The smallest device value whose pixel (value * pixels / (max + 1)) is `pixel`.
int DeviceUnit(double pixel, int pixels, int max) {
  return int((int64_t(pixel) * (max + 1) + pixels - 1) / pixels);
}

std::string SmoothScriptText(const TSmoothKind& k, const std::vector<TInkStroke>& strokes) {
  std::string text = "units device\n";
  for (const TInkStroke& stroke : strokes) {
    text += "pen down\n";
    for (const TInkPoint& p : stroke)
      text += "move " + std::to_string(DeviceUnit(p.x, k.Width, k.MaxX)) + " " +
              std::to_string(DeviceUnit(p.y, k.Height, k.MaxY)) + " 500 4\n";
    // The pen stays down a sample longer, so the last move is sampled too.
    text += "sleep 4\npen up\nsleep 20\n";
  }
  return text;
}

double SegmentDistance(TInkPoint p, TInkPoint a, TInkPoint b) {
  const double dx = b.x - a.x, dy = b.y - a.y;
  const double length2 = dx * dx + dy * dy;
  const double t = length2 == 0 ? 0 : std::clamp(((p.x - a.x) * dx + (p.y - a.y) * dy) / length2, 0.0, 1.0);
  return std::hypot(p.x - (a.x + t * dx), p.y - (a.y + t * dy));
}

// Distance in raster pixels from a raster position to the written strokes.
double DistanceToStrokes(const std::vector<TInkStroke>& strokes, TInkPoint p) {
  double best = 1e9;
  for (const TInkStroke& s : strokes)
    for (size_t i = 0; i + 1 < s.size(); ++i) best = std::min(best, SegmentDistance(p, s[i], s[i + 1]));
  return best;
}

// The darkest pixel within `radius` output pixels of (x, y).
double DarkestNear(const TDecodedPicture& picture, double x, double y, double radius) {
  double darkest = 255;
  for (int py = int(std::floor(y - radius)); py <= int(std::ceil(y + radius)); ++py)
    for (int px = int(std::floor(x - radius)); px <= int(std::ceil(x + radius)); ++px)
      if (px >= 0 && py >= 0 && px < picture.width && py < picture.height &&
          std::hypot(px - x, py - y) <= radius)
        darkest = std::min(darkest, Luminance(picture.At(px, py)));
  return darkest;
}

// A picture `scale` times the raster: dark near every written point, and no
// pixel darker than `light` farther than `reach` raster pixels from the strokes.
void ExpectInkWhereWritten(const TDecodedPicture& picture, int scale, double dark, double light, double reach) {
  const std::vector<TInkStroke> strokes = SmoothStrokes();
  for (const TInkStroke& s : strokes)
    for (const TInkPoint& p : s)
      EXPECT_LE(DarkestNear(picture, p.x * scale, p.y * scale, 2.0 * scale), dark) << p.x << "," << p.y;
  int stray = 0;
  for (int y = 0; y < picture.height; ++y)
    for (int x = 0; x < picture.width; ++x)
      if (Luminance(picture.At(x, y)) < light &&
          DistanceToStrokes(strokes, {(x + 0.5) / scale, (y + 0.5) / scale}) > reach && ++stray <= 5)
        ADD_FAILURE() << "ink at " << x << "," << y << " lum " << Luminance(picture.At(x, y));
  EXPECT_EQ(stray, 0);
}

class HidSmoothedSignature : public ::testing::TestWithParam<TSmoothKind> {
 protected:
  std::optional<std::string> Read(int32_t type) {
    int32_t length = -1;
    const void* data = ReadHighResBitmap(type, &length);
    if (data == nullptr) {
      EXPECT_EQ(length, 0);
      return std::nullopt;
    }
    return std::string(static_cast<const char*>(data), size_t(length));
  }

  THidPadHost host{GetParam().Kind, SmoothScriptText(GetParam(), SmoothStrokes())};
  decltype(&::ReadHighResBitmap) ReadHighResBitmap = host.Function<decltype(&::ReadHighResBitmap)>("ReadHighResBitmap");
  decltype(&::ReadPreviewImage) ReadPreviewImage = host.Function<decltype(&::ReadPreviewImage)>("ReadPreviewImage");
};

TEST_P(HidSmoothedSignature, PicturesShowTheInkWhereTheScriptWrote) {
  const TSmoothKind k = GetParam();
  host.SetDriverOptions(0x10 | PVPAD_OPT_NO_PAD_SEARCH, 0);
  // A report every 4 ms as a pad sends them: the later models learn their
  // raster only after the switch to sign mode, from the cycles that follow.
  const uint32_t pad = host.Pad();
  host.SetValue(pad, PVV_VALUE_SPEED, 1);
  ASSERT_TRUE(host.Start(HidSettings(k.Kind)));
  ASSERT_TRUE(host.WaitPlayback(pad));

  // The raw raster: every written point's pixel inked, nothing away from the strokes.
  const std::vector<TInkStroke> strokes = SmoothStrokes();
  auto allPointsInked = [&](const std::string& raw) {
    for (const TInkStroke& s : strokes)
      for (const TInkPoint& p : s)
        if (raw[size_t(p.y) * size_t(k.Width) + size_t(p.x)] != 1) return false;
    return true;
  };
  std::optional<std::string> raw;
  for (const auto until = std::chrono::steady_clock::now() + 10s; std::chrono::steady_clock::now() < until;
       std::this_thread::sleep_for(10ms)) {
    raw = Read(-1);
    if (raw && raw->size() == size_t(k.Width) * size_t(k.Height) && allPointsInked(*raw)) break;
  }
  ASSERT_TRUE(raw.has_value());
  ASSERT_EQ(raw->size(), size_t(k.Width) * size_t(k.Height));
  EXPECT_TRUE(allPointsInked(*raw));
  // The last fragments of the final cycle: the driver finds the raster complete.
  EXPECT_TRUE(test::WaitUntil([&] { return host.GetDriverLong(PVPAD_LONG_DATA_READY) == 1; }))
      << "the raster was not complete in 30 s";
  EXPECT_TRUE(host.Stop());
  raw = Read(-1);
  ASSERT_TRUE(raw.has_value());
  for (size_t i = 0; i < raw->size(); ++i) {
    if ((*raw)[i] == 0) continue;
    EXPECT_LE(DistanceToStrokes(strokes, {double(i % size_t(k.Width)), double(i / size_t(k.Width))}), 1.0) << i;
  }
  EXPECT_EQ(host.GetDriverLong(PVPAD_LONG_PAD_BITMAP_WIDTH), k.Width);
  EXPECT_EQ(host.GetDriverLong(PVPAD_LONG_PAD_BITMAP_HEIGHT), k.Height);
  EXPECT_GT(host.GetDriverLong(PVPAD_LONG_SMOOTHED_POINTS), 100);

  // At the pad's size: ink (black by default) within a pixel of each point,
  // white beyond the discs' reach.
  const auto bmp = Read(1);
  ASSERT_TRUE(bmp.has_value());
  const auto fromBmp = DecodeBmpFile(*bmp);
  ASSERT_TRUE(fromBmp.has_value());
  ASSERT_EQ(fromBmp->width, k.Width);
  ASSERT_EQ(fromBmp->height, k.Height);
  ExpectInkWhereWritten(*fromBmp, 1, 40, 255, 4.0);

  const auto jpeg = Read(0);
  ASSERT_TRUE(jpeg.has_value());
  const auto fromJpeg = DecodeJpegFile(*jpeg);
  ASSERT_TRUE(fromJpeg.has_value());
  ASSERT_EQ(fromJpeg->width, k.Width);
  ASSERT_EQ(fromJpeg->height, k.Height);
  ExpectInkWhereWritten(*fromJpeg, 1, 90, 200, 6.0);

  // Cropped to the ink: the strokes' box, widened by the discs.
  host.SetDriverOptions(PVPAD_OPT_CROP_TO_INK, 0);
  const auto cropped = Read(1);
  ASSERT_TRUE(cropped.has_value());
  const auto fromCrop = DecodeBmpFile(*cropped);
  ASSERT_TRUE(fromCrop.has_value());
  EXPECT_GE(fromCrop->width, 240 - 40 + 1);
  EXPECT_LE(fromCrop->width, 240 - 40 + 1 + 6);
  EXPECT_GE(fromCrop->height, 130 - 40 + 1);
  EXPECT_LE(fromCrop->height, 130 - 40 + 1 + 6);

  // The preview at twice the size, smoothed on demand: relaxed points stay
  // within 1.5 pixels of their ink.
  host.SetDriverOptions(PVPAD_OPT_NO_LIVE_PREVIEW, 0);
  int32_t length = 0;
  const void* preview = ReadPreviewImage(1, 2 * k.Width, 2 * k.Height, &length);
  ASSERT_NE(preview, nullptr);
  const auto fromPreview = DecodeBmpFile(std::string(static_cast<const char*>(preview), size_t(length)));
  ASSERT_TRUE(fromPreview.has_value());
  ASSERT_EQ(fromPreview->width, 2 * k.Width);
  ASSERT_EQ(fromPreview->height, 2 * k.Height);
  ExpectInkWhereWritten(*fromPreview, 2, 40, 250, 5.0);
}

INSTANTIATE_TEST_SUITE_P(EncryptedKinds, HidSmoothedSignature, ::testing::ValuesIn(kSmoothKinds));

}  // namespace
}  // namespace pvpad::e2e
