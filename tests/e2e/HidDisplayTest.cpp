// The displays of the HID pads with a monochrome display (kinds 6, 9, 13, 16,
// 17) through the exported API of the installed library and the virtual pads'
// display picture: the start bitmap, drawing during a capture, the clear, the
// picture kinds these pads refuse, and a stop while a picture is on its way.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <set>
#include <thread>
#include <tuple>
#include <vector>

#include "HidPadHost.h"
#include "Pamscale.h"
#include "platform/Bitmap.h"

namespace pvpad::e2e {
namespace {

using TBytes = std::vector<uint8_t>;

// A kind with its displays' sizes as the pad maker gives them.
struct TDisplayKind {
  THidKind Hid;
  int Width, Height;                  // the logical display
  int PhysicalWidth, PhysicalHeight;  // what the pad shows of it
  int Down;                           // rows the start bitmap moves down
  size_t StartPieces;                 // 0: the first generation's pieces after sign mode
};

std::ostream& operator<<(std::ostream& os, const TDisplayKind& k) { return os << k.Hid; }

const TDisplayKind kDisplayKinds[] = {
    {{6, "vireoGlyph V1", "0101", true}, 240, 64, 240, 64, 0, 0},
    {{9, "vireoGlyph V3", "0103", true}, 240, 64, 240, 64, 0, 8 * 5},
    {{13, "vireoGlyph Roamix", "0213", false}, 320, 181, 320, 160, 3, 23 * 6},
    {{16, "vireoGlyph Vintor", "0216", false}, 320, 85, 320, 85, 0, 11 * 6},
    {{17, "vireoGlyph Vitalix", "0217", false}, 320, 85, 320, 85, 0, 11 * 6},
};

struct TCommand {
  TBytes Bytes;
  int Command() const { return Bytes.size() > 1 ? Bytes[1] : -1; }
  int Param() const { return Bytes.size() > 2 ? Bytes[2] : -1; }
};

// A host's picture: a disc, thick and thin strokes, a checkerboard and
// text-like blocks, so scaling meets edges of every kind.
bool HostPixel(int w, int h, int x, int y) {
  return std::hypot(x - w * 0.25, y - h * 0.5) < h * 0.3 || std::abs(x - 2 * y - w / 3) < 3 || x == w - 20 ||
         y == h - 6 || (x > w * 0.6 && x < w * 0.75 && y < h / 3 && (x + y) % 2 == 0) ||
         (x > w * 0.8 && y > h * 0.4 && y < h * 0.7 && (x / 3 + y / 4) % 3 == 0);
}

// Encodings of SetSignImageEx.
constexpr int32_t kRowLayout = 0, kPageLayout = 1;

// The host's picture of `w` x `h` in `layout`, bits laid out as it hands
// them over: pages of 8 rows, a byte a column, bit 0 on top; or rows of
// w / 8 bytes, bit 7 leftmost.
TBytes HostPicture(int w, int h, int32_t layout = kPageLayout) {
  const bool pages = layout == kPageLayout;
  TBytes bytes(pages ? size_t((h + 7) / 8) * size_t(w) : size_t((w + 7) / 8) * size_t(h), 0);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      if (HostPixel(w, h, x, y)) {
        if (pages)
          bytes[size_t(y / 8) * size_t(w) + size_t(x)] |= uint8_t(1u << (y % 8));
        else
          bytes[size_t(y) * size_t((w + 7) / 8) + size_t(x / 8)] |= uint8_t(0x80u >> (x % 8));
      }
  return bytes;
}

// The host's picture of `w` x `h` at the top left of a `width` x `height`
// display, in page layout.
TBytes PlacedPicture(int w, int h, int width, int height) {
  TBytes bytes(size_t((height + 7) / 8) * size_t(width), 0);
  for (int y = 0; y < std::min(h, height); ++y)
    for (int x = 0; x < std::min(w, width); ++x)
      if (HostPixel(w, h, x, y)) bytes[size_t(y / 8) * size_t(width) + size_t(x)] |= uint8_t(1u << (y % 8));
  return bytes;
}

bool PagePixel(const TBytes& page, int w, int x, int y) {
  const size_t at = size_t(y / 8) * size_t(w) + size_t(x);
  return at < page.size() && (page[at] >> (y % 8)) & 1;
}

// The pixels the display's line drawing sets from (x1, y1) to (x2, y2), both
// ends included: along the longer axis every pixel, the other coordinate
// rounded to the nearest, halves towards the start.
std::set<std::pair<int, int>> LinePixels(int x1, int y1, int x2, int y2) {
  std::set<std::pair<int, int>> out;
  const int dx = std::abs(x2 - x1), dy = std::abs(y2 - y1);
  const int sx = x2 >= x1 ? 1 : -1, sy = y2 >= y1 ? 1 : -1;
  const int major = std::max(dx, dy), minor = std::min(dx, dy);
  for (int k = 0; k <= major; ++k) {
    const int m = major == 0 ? 0 : (2 * k * minor + major - 1) / (2 * major);
    if (dx >= dy)
      out.insert({x1 + sx * k, y1 + sy * m});
    else
      out.insert({x1 + sx * m, y1 + sy * k});
  }
  return out;
}

class HidDisplay : public ::testing::TestWithParam<TDisplayKind> {
 protected:
  HidDisplay() : host(GetParam().Hid, "") { Options(0); }
  void Options(uint32_t extra) { host.SetDriverOptions(PVPAD_OPT_NO_PAD_SEARCH | extra, 0); }
  // The virtual pads exist once the library has loaded the pad-communication library.
  bool Start() {
    const bool started = host.Start(HidSettings(GetParam().Hid));
    pad = host.Pad();
    return started;
  }
  std::vector<TCommand> Commands() {
    auto count = host.PadCom<decltype(&PvVirtualCommandCount)>("PvVirtualCommandCount");
    auto get = host.PadCom<decltype(&PvVirtualGetCommand)>("PvVirtualGetCommand");
    uint32_t n = 0;
    EXPECT_EQ(count(pad, &n), 0u);
    std::vector<TCommand> out;
    for (uint32_t i = 0; i < n; ++i) {
      TBytes data(65);
      uint32_t length = 0;
      uint64_t stamp = 0;
      EXPECT_EQ(get(pad, i, data.data(), 65, &length, &stamp), 0u);
      data.resize(std::min<uint32_t>(length, 65));
      out.push_back({data});
    }
    return out;
  }
  TBytes Display() { return host.Data(pad, PVV_DATA_DISPLAY); }
  bool First() const { return GetParam().Hid.Kind == 6; }
  // The picture the pad shows once it signs: the display on the first
  // generation, the sign bitmap kept at sign mode on the others.
  TBytes SignPicture() { return First() ? Display() : host.Data(pad, PVV_DATA_SIGN_BITMAP); }
  // What a host bitmap of `w` x `h` pixels at 24 bits reads to the library.
  static TBitmap Picture(int w, int h, uint32_t colour) {
    TBitmap b(w, h, 24);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) b.SetPixel(x, y, colour);
    return b;
  }
  static PVBitmap Handle(const TBitmap& b) {
    return PVBitmap{sizeof(PVBitmap), b.Width(), b.Height(), b.Stride(), uint16_t(b.BitsPerPixel()), b.Row(0)};
  }
  // The logical display from a set of dark pixels.
  TBytes Screen(const std::set<std::pair<int, int>>& dark) const {
    const TDisplayKind& k = GetParam();
    TBytes page(size_t((k.Height + 7) / 8) * size_t(k.Width), 0);
    for (auto [x, y] : dark) page[size_t(y / 8) * size_t(k.Width) + size_t(x)] |= uint8_t(1u << (y % 8));
    return page;
  }

  THidPadHost host;
  uint32_t pad = 0;
#define PVPAD_DISPLAY_FN(name) decltype(&::name) name = host.Function<decltype(&::name)>(#name)
  PVPAD_DISPLAY_FN(SetSignImageEx);
  PVPAD_DISPLAY_FN(LCDLineOut);
  PVPAD_DISPLAY_FN(LCDImage);
  PVPAD_DISPLAY_FN(LCDImageEx);
  PVPAD_DISPLAY_FN(LCDTextOut);
  PVPAD_DISPLAY_FN(ClearLCD);
#undef PVPAD_DISPLAY_FN
};

// The extra sign image in either layout, the display's size or smaller: the
// pad shows it at the top left, each capture again. The first and third
// generations draw the row layout only from an image of the display's bytes.
TEST_P(HidDisplay, TheStartBitmapIsTheHostsPicture) {
  const TDisplayKind& k = GetParam();
  struct TImage {
    const char* Name;
    int32_t Layout;
    bool Smaller;  // narrower and lower than the display, its height no whole page
  };
  const TImage images[] = {
      {"pages, the display's size", kPageLayout, false},
      {"pages, smaller", kPageLayout, true},
      {"rows, the display's size", kRowLayout, false},
      {"rows, smaller", kRowLayout, true},
  };
  constexpr int kNarrower = 80;  // keeps whole bytes of a row
  const int pages = (k.Height + 7) / 8;
  const bool bytesRule = k.Hid.Kind == 6 || k.Hid.Kind == 9;
  for (const TImage& image : images) {
    SCOPED_TRACE(image.Name);
    const int w = image.Smaller ? k.Width - kNarrower : k.Width;
    const int h = image.Smaller ? k.Height / 2 + 3 : k.Height;
    const TBytes picture = HostPicture(w, h, image.Layout);
    SetSignImageEx(1, image.Layout, w, h, picture.data(), uint32_t(picture.size()));
    const bool drawn =
        !bytesRule || image.Layout == kPageLayout || picture.size() >= size_t(k.Width) * size_t(k.Height) / 8;
    const size_t from = pad ? Commands().size() : 0;
    const TBytes before = pad ? Display() : TBytes(size_t(pages) * size_t(k.Width), 0);
    ASSERT_TRUE(Start());

    // The pieces, in order around the pad's modes.
    const std::vector<TCommand> all = Commands();
    ASSERT_LE(from, all.size());
    const std::vector<TCommand> sent(all.begin() + std::ptrdiff_t(from), all.end());
    auto find = [&](int command, int param) {
      return std::find_if(sent.begin(), sent.end(), [&](const TCommand& c) {
        return c.Command() == command && (param < 0 || c.Param() == param);
      });
    };
    std::vector<std::pair<int, int>> pieces;  // address or column, size
    if (First()) {
      const auto sign = find(1, 0);
      ASSERT_NE(sign, sent.end());
      for (auto c = sign; c != sent.end(); ++c)
        if (c->Command() == 10) {
          EXPECT_EQ(c->Param(), 4) << "replace";
          pieces.emplace_back(c->Bytes[4] * k.Width + c->Bytes[3], c->Bytes[5]);
        }
      EXPECT_EQ(std::count_if(sent.begin(), sign, [](const TCommand& c) { return c.Command() == 10; }), 0);
    } else {
      const auto prepare = find(1, 3), sign = find(1, 4);
      ASSERT_NE(prepare, sent.end());
      ASSERT_NE(sign, sent.end());
      ASSERT_LT(prepare, sign);
      for (auto c = sent.begin(); c != sent.end(); ++c)
        if (c->Command() == 211) {
          EXPECT_TRUE(c > prepare && c < sign) << "a piece outside the preparation";
          EXPECT_EQ(c->Bytes[7], 0) << "replace";
          pieces.emplace_back(c->Bytes[2] | (c->Bytes[3] << 8), c->Bytes[6]);
        }
    }
    const size_t expectedPieces = !drawn ? 0 : First() ? 8 * 8 : k.StartPieces;
    ASSERT_EQ(pieces.size(), expectedPieces);
    // Consecutive, and each ending at a page end or after its full size.
    const int most = First() ? 32 : k.Hid.Kind == 9 ? 50 : 57;
    int at = 0;
    for (auto [address, size] : pieces) {
      EXPECT_EQ(address, at);
      EXPECT_EQ(size, std::min(most, k.Width - address % k.Width));
      at = address + size;
    }

    auto expectPicture = [&](const TBytes& shown) {
      ASSERT_EQ(shown.size(), size_t(pages) * size_t(k.Width));
      if (bytesRule) {
        // Nothing drawn: the first generation's display keeps what it showed,
        // the third's sign bitmap is the display its preparation cleared.
        const TBytes expected = drawn     ? PlacedPicture(w, h, k.Width, k.Height)
                                : First() ? before
                                          : TBytes(shown.size(), 0);
        EXPECT_EQ(shown, expected);
        return;
      }
      // Scaled by pamscale from the logical to the physical size, moved down.
      const TBytes placed = PlacedPicture(w, h, k.Width, k.Height);
      TBytes grey(size_t(k.Width) * size_t(k.Height));
      for (int y = 0; y < k.Height; ++y)
        for (int x = 0; x < k.Width; ++x)
          grey[size_t(y) * size_t(k.Width) + size_t(x)] = PagePixel(placed, k.Width, x, y) ? 0 : 255;
      const auto scaled = test::Pamscale(grey, k.Width, k.Height, k.PhysicalWidth, k.PhysicalHeight);
      ASSERT_TRUE(scaled) << "pamscale (netpbm) must be installed: scripts/install-deps.sh";
      int differing = 0, uncertain = 0;
      for (int y = 0; y < pages * 8; ++y)
        for (int x = 0; x < k.Width; ++x) {
          const bool dark = PagePixel(shown, k.Width, x, y);
          const int sy = y - k.Down;
          if (sy < 0 || y >= k.PhysicalHeight || x >= k.PhysicalWidth) {
            differing += dark;
            continue;
          }
          const int g = (*scaled)[size_t(sy) * size_t(k.PhysicalWidth) + size_t(x)];
          if (std::abs(2 * g - 255) <= 8) {
            ++uncertain;
            continue;
          }
          differing += dark != (g <= 127);
        }
      EXPECT_EQ(differing, 0);
      EXPECT_LT(uncertain, k.Width * k.Height / 20);
    };
    expectPicture(SignPicture());

    ASSERT_TRUE(host.Stop());
    if (&image != &images[0]) continue;
    // The host's image stays as it was set: the next capture shows it again.
    ASSERT_TRUE(Start());
    expectPicture(SignPicture());
    ASSERT_TRUE(host.Stop());
  }
}

TEST_P(HidDisplay, DrawingDuringACapture) {
  const TDisplayKind& k = GetParam();
  ASSERT_TRUE(Start());
  const int w = k.Width, h = k.Height;
  std::set<std::pair<int, int>> expected;
  const std::tuple<int, int, int, int> lines[] = {{10, 5, w - 20, 40}, {w - 3, h - 1, 3, 2}, {50, 0, 61, h - 1}};
  for (auto [x1, y1, x2, y2] : lines) {
    LCDLineOut(uint16_t(x1), uint16_t(y1), uint16_t(x2), uint16_t(y2));
    const auto line = LinePixels(x1, y1, x2, y2);
    expected.insert(line.begin(), line.end());
  }
  ASSERT_EQ(Display(), Screen(expected));

  // An image: exactly black pixels set, every other one reset.
  TBitmap image = Picture(40, 20, 0xFFFFFF);
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 20; ++x) image.SetPixel(x, y, 0);
  image.SetPixel(30, 10, 0x010101);
  const PVBitmap handle = Handle(image);
  const int ix = 40, iy = 10;
  LCDImage(uint16_t(ix), uint16_t(iy), &handle);
  std::set<std::pair<int, int>> withImage;
  for (auto p : expected)
    if (p.first < ix || p.first >= ix + 40 || p.second < iy || p.second >= iy + 20) withImage.insert(p);
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 20; ++x) withImage.insert({ix + x, iy + y});
  EXPECT_EQ(Display(), Screen(withImage));

  // With the option the other pixels stay as they are.
  Options(PVPAD_OPT_IMAGE_INK_ONLY);
  LCDLineOut(0, 0, uint16_t(w - 1), uint16_t(h - 1));
  const auto diagonal = LinePixels(0, 0, w - 1, h - 1);
  withImage.insert(diagonal.begin(), diagonal.end());
  LCDImage(uint16_t(ix), uint16_t(iy), &handle);
  EXPECT_EQ(Display(), Screen(withImage));

  // The clear: the first generation's command only when no default picture is asked for.
  const size_t before = Commands().size();
  ClearLCD(1, 0, 0);
  EXPECT_EQ(Commands().size(), before);
  ClearLCD(0, 0, 0);
  const std::vector<TCommand> after = Commands();
  if (First()) {
    ASSERT_EQ(after.size(), before + 1);
    EXPECT_EQ(after.back().Command(), 10);
    EXPECT_EQ(after.back().Param(), 6);
    EXPECT_EQ(after.back().Bytes[5], 0);
    EXPECT_EQ(Display(), TBytes(Display().size(), 0));
  } else {
    EXPECT_EQ(after.size(), before);
  }

  // Picture kinds these pads do not take, no texts.
  for (uint16_t kind = 2; kind <= 5; ++kind) EXPECT_EQ(LCDImageEx(kind, 0, 0, &handle), -1) << kind;
  EXPECT_EQ(LCDImageEx(7, 0, 0, &handle), 0);
  ShortText text = Short("A");
  EXPECT_EQ(LCDTextOut(0, 0, text.data()), 0);
  EXPECT_TRUE(host.Stop());
}

// stopCapture on another thread while a picture goes to the pad: the display
// objects go before the pad object, and the pictures after the stop go nowhere.
TEST_P(HidDisplay, StopWhileAPictureIsOnItsWay) {
  const TDisplayKind& k = GetParam();
  ASSERT_TRUE(Start());
  const TBitmap image = Picture(k.Width, k.Height, 0);
  const PVBitmap handle = Handle(image);
  std::atomic<bool> stop{false};
  std::atomic<int> drawn{0};
  std::thread drawer([&] {
    while (!stop) {
      LCDImage(0, 0, &handle);
      ++drawn;
    }
  });
  const size_t started = Commands().size();
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (Commands().size() < started + 20 && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_TRUE(host.Stop());
  stop = true;
  drawer.join();
  const size_t afterStop = Commands().size();
  LCDImage(0, 0, &handle);
  EXPECT_EQ(Commands().size(), afterStop);
}

INSTANTIATE_TEST_SUITE_P(Kinds, HidDisplay, ::testing::ValuesIn(kDisplayKinds),
                         [](const auto& info) { return "Kind" + std::to_string(info.param.Hid.Kind); });

}  // namespace
}  // namespace pvpad::e2e
