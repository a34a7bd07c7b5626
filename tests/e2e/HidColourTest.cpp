// The pads with a colour display (kinds 11, 12, 14, 15) through the exported
// API of the installed library against the virtual colour pads: the sign
// page, the sign-info foreground and background, the free RAM, the open
// state, the orientation, a refused transfer and the mode kept at the stop.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <chrono>
#include <thread>
#include <vector>

#include "HidPadHost.h"
#include "platform/Bitmap.h"

namespace pvpad::e2e {
namespace {

using TBytes = std::vector<uint8_t>;

const THidKind kColourKinds[] = {
    {11, "vireoGlyph Tinzel M", "0211", true},
    {12, "vireoGlyph Tinzel M2", "0212", true},
    {14, "vireoGlyph Purevon", "0214", false},
    {15, "vireoGlyph Plushen", "0215", true},
};

// 5-6-5 as the pad takes it: blue in the top bits, red in the low ones.
uint16_t Code565(uint32_t colorref) {
  const uint32_t r = colorref & 0xFF, g = (colorref >> 8) & 0xFF, b = (colorref >> 16) & 0xFF;
  return uint16_t(((b >> 3) << 11) | ((g >> 2) << 5) | (r >> 3));
}

// A page: white, dark rows and a gradient.
TBitmap Page(int w, int h) {
  TBitmap b(w, h, 24);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      b.SetPixel(x, y, y % 7 == 3 ? 0x00202020 : x > w / 2 ? uint32_t(x * 5 % 256) | (uint32_t(y * 9 % 256) << 16)
                                                          : 0x00FFFFFF);
  return b;
}

PVBitmap Handle(const TBitmap& b) {
  return PVBitmap{sizeof(PVBitmap), b.Width(), b.Height(), b.Stride(), uint16_t(b.BitsPerPixel()), b.Row(0)};
}

// An opaque 16-bit stream of one colour, as a pad file holds it.
std::string UniformStream(int w, int h, uint16_t code) {
  std::string s;
  const auto put = [&](uint16_t v) {
    s += char(v & 0xFF);
    s += char(v >> 8);
  };
  put(1), put(uint16_t(w)), put(uint16_t(h)), put(16);
  for (int left = w * h; left > 0; left -= 60000) put(0xCAFE), put(uint16_t(std::min(left, 60000))), put(code);
  return s;
}

class HidColour : public ::testing::TestWithParam<THidKind> {
 protected:
  explicit HidColour(const std::string& serial = "123456789")
      : host(std::string("[hid pad]\nkind = ") + GetParam().ProductName + "\nserial = " + serial +
                 "\nscript = strokes.txt\n",
             ScriptText(kHidCaptureStrokes)),
        serial_(serial) {
    host.SetDriverOptions(PVPAD_OPT_NO_PAD_SEARCH, 0);
    pad = host.Pad(serial);
    host.SetValue(pad, PVV_VALUE_FREE_RAM, 4000000);
  }
  bool Start() { return host.Start(HidSettings(GetParam(), serial_)); }
  bool Stop(int32_t lParam = 0) {
    PIDType pid;
    GMTStampType stamp;
    return host.stopCapture(&pid, &stamp, lParam) != 0;
  }
  size_t Sent() { return host.Features(pad).size(); }
  std::vector<std::pair<int, int>> SentSince(size_t from) {
    auto all = host.Features(pad);
    return {all.begin() + std::ptrdiff_t(std::min(from, all.size())), all.end()};
  }
  static int Count(const std::vector<std::pair<int, int>>& sent, int command, int param = -1) {
    int n = 0;
    for (auto [c, p] : sent) n += c == command && (param < 0 || p == param);
    return n;
  }
  bool Bitmap(const char* name, uint32_t& w, uint32_t& h, std::vector<uint16_t>& codes) {
    auto get = host.PadCom<decltype(&PvVirtualGetNamedBitmap)>("PvVirtualGetNamedBitmap");
    if (get(pad, name, &w, &h, nullptr, 0) != 0) return false;
    codes.assign(size_t(w) * h, 0);
    return get(pad, name, &w, &h, codes.data(), uint32_t(codes.size())) == 0;
  }
  void SetFile(const std::string& name, uint32_t id, const std::string& bytes) {
    auto set = host.PadCom<decltype(&PvVirtualSetFile)>("PvVirtualSetFile");
    ASSERT_EQ(set(pad, name.c_str(), id, reinterpret_cast<const uint8_t*>(bytes.data()), uint32_t(bytes.size())), 0u);
  }
  uint8_t StatusMode() { return host.Data(pad, PVV_DATA_STATUS)[5]; }
  bool Configure() {
    ShortText settings = Short(HidSettings(GetParam(), serial_));
    return host.setPadSettings(settings.data(), nullptr) != 0;
  }

  THidPadHost host;
  std::string serial_;
  uint32_t pad = 0;
  decltype(&::LCDImageEx) LCDImageEx = host.Function<decltype(&::LCDImageEx)>("LCDImageEx");
  decltype(&::SetDriverString) SetDriverString = host.Function<decltype(&::SetDriverString)>("SetDriverString");
};

// A stored page: the pad's buffer holds its 565 codes, the page text is set,
// the pad signs in mode 6 and the script's frames arrive; handle -1 signs on
// the page shown, nothing sent.
TEST_P(HidColour, TheStoredPageIsSignedOn) {
  const TBitmap page = Page(64, 48);
  const PVBitmap handle = Handle(page);
  SetDriverString(PVPAD_SET_STRING_DOCUMENT_TEXT, "2/5");
  ASSERT_EQ(LCDImageEx(4, 0, 0, &handle), 0);
  ASSERT_TRUE(Start());
  uint32_t w = 0, h = 0;
  std::vector<uint16_t> codes;
  ASSERT_TRUE(Bitmap("Bmp_PdfPage", w, h, codes));
  ASSERT_EQ(w, 64u);
  ASSERT_EQ(h, 48u);
  for (int y = 0; y < 48; ++y)
    for (int x = 0; x < 64; ++x) ASSERT_EQ(codes[size_t(y) * 64 + size_t(x)], Code565(page.Pixel(x, y))) << x << "," << y;
  const TBytes text = host.Data(pad, PVV_DATA_PAGE_TEXT);
  EXPECT_EQ(std::string(text.begin(), text.end()), "2/5");
  EXPECT_EQ(Count(host.Features(pad), 1, 6), 1);
  EXPECT_EQ(StatusMode(), 6);
  ASSERT_TRUE(host.WaitPlayback(pad));
  // The last reports may still be on their way to the record.
  const std::vector<TDataFrameEx> expected = ExpectedHidFrames(kHidCaptureStrokes);
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (host.FramesEx().size() < expected.size() && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  const std::vector<TDataFrameEx> frames = host.FramesEx();
  ASSERT_EQ(frames.size(), expected.size());
  for (size_t i = 0; i < frames.size(); ++i) {
    EXPECT_EQ(frames[i].x, expected[i].x) << i;
    EXPECT_EQ(frames[i].y, expected[i].y) << i;
    EXPECT_EQ(frames[i].z, expected[i].z) << i;
  }
  ASSERT_TRUE(Stop());

  const PVBitmap* shown = reinterpret_cast<const PVBitmap*>(intptr_t(-1));
  ASSERT_EQ(LCDImageEx(4, 0, 0, shown), 0);
  const size_t from = Sent();
  ASSERT_TRUE(Start());
  const auto sent = SentSince(from);
  EXPECT_EQ(Count(sent, 1, 6), 1);
  EXPECT_EQ(Count(sent, 100), 0);
  EXPECT_EQ(Count(sent, 101), 0);
  EXPECT_TRUE(Stop());
}

// Another program has the pad: refused with 0x2000 (last error 7), id 43
// reads it; id 25 reads the turn.
TEST_P(HidColour, APadOpenedElsewhereAndATurnedPad) {
  host.SetValue(pad, PVV_VALUE_OPEN_STATE, 1);
  host.SetValue(pad, PVV_VALUE_ROTATED, 1);
  ASSERT_TRUE(Configure());
  EXPECT_EQ(host.GetDriverLong(PVPAD_LONG_PAD_IN_USE), 1);
  EXPECT_EQ(host.GetDriverLong(PVPAD_LONG_DISPLAY_ROTATION), 180);
  host.SetDriverOptions(PVPAD_OPT_NO_PAD_SEARCH | PVPAD_OPT_REFUSE_PAD_IN_USE, 0);
  EXPECT_FALSE(Start());
  EXPECT_EQ(host.GetPVPadError(), PVPAD_ERROR_PAD_IN_USE);
  Stop();
  host.SetValue(pad, PVV_VALUE_OPEN_STATE, 0);
  host.SetValue(pad, PVV_VALUE_ROTATED, 0);
  EXPECT_EQ(host.GetDriverLong(PVPAD_LONG_PAD_IN_USE), 0);
  EXPECT_EQ(host.GetDriverLong(PVPAD_LONG_DISPLAY_ROTATION), 0);
  EXPECT_TRUE(Start());
  EXPECT_TRUE(Stop());
}

// Id 41 twice asks the pad for its free RAM once.
TEST_P(HidColour, TheFreeRamIsAskedOnce) {
  host.SetValue(pad, PVV_VALUE_FREE_RAM, 700000);
  ASSERT_TRUE(Configure());
  const size_t from = Sent();
  EXPECT_EQ(host.GetDriverLong(PVPAD_LONG_FREE_SPACE), 700000);
  EXPECT_EQ(host.GetDriverLong(PVPAD_LONG_FREE_SPACE), 700000);
  EXPECT_EQ(Count(SentSince(from), 80), 1);
}

INSTANTIATE_TEST_SUITE_P(Kinds, HidColour, ::testing::ValuesIn(kColourKinds),
                         [](const auto& info) { return "Kind" + std::to_string(info.param.Kind); });

// The cases below hold for the class as a whole: one kind each.
class HidColourOne : public HidColour {};

// A refused transfer fails the sign start (last error 1), and no sign mode is asked.
TEST_P(HidColourOne, ARefusedPageFailsTheStart) {
  const TBitmap page = Page(40, 30);
  const PVBitmap handle = Handle(page);
  ASSERT_EQ(LCDImageEx(4, 0, 0, &handle), 0);
  ASSERT_EQ(host.PadCom<decltype(&PvVirtualInjectFault)>("PvVirtualInjectFault")(pad, PVV_REFUSE_WRITES, 1000), 0u);
  EXPECT_FALSE(Start());
  EXPECT_EQ(host.GetPVPadError(), PVPAD_ERROR_SIGN_MODE_REFUSED);
  EXPECT_EQ(Count(host.Features(pad), 1, 6), 0);
  EXPECT_EQ(Count(host.Features(pad), 1, 0), 0);
  Stop();
}

// The default foreground goes with the first capture, not the second, and
// again after a custom one; a page too large for the free RAM is refused.
TEST_P(HidColourOne, ForegroundsAndFreeRam) {
  ASSERT_TRUE(Start());
  uint32_t w = 0, h = 0;
  std::vector<uint16_t> codes;
  ASSERT_TRUE(Bitmap("Bmp_SignInfoFg", w, h, codes));
  EXPECT_EQ(w, GetParam().Kind >= 14 ? 480u : 640u);
  EXPECT_EQ(h, GetParam().Kind >= 14 ? 272u : 310u);
  EXPECT_EQ(codes.front(), 0x0001) << "transparent around the text";
  EXPECT_NE(std::count_if(codes.begin(), codes.end(), [](uint16_t c) { return c != 0x0001; }), 0);
  ASSERT_TRUE(Stop());
  size_t from = Sent();
  ASSERT_TRUE(Start());
  EXPECT_EQ(Count(SentSince(from), 100), 0);
  ASSERT_TRUE(Stop());

  // A custom foreground, whole (no background), then the default again.
  host.SetDriverOptions(PVPAD_OPT_NO_PAD_SEARCH | PVPAD_OPT_NO_SIGN_INFO_BACKGROUND, 0);
  const TBitmap custom = Page(20, 10);
  const PVBitmap customHandle = Handle(custom);
  ASSERT_EQ(LCDImageEx(5, 0, 0, &customHandle), 0);
  ASSERT_TRUE(Start());
  ASSERT_TRUE(Bitmap("Bmp_SignInfoFg", w, h, codes));
  EXPECT_EQ(w, 20u);
  ASSERT_TRUE(Stop());
  ASSERT_TRUE(Start());
  ASSERT_TRUE(Bitmap("Bmp_SignInfoFg", w, h, codes));
  EXPECT_EQ(h, GetParam().Kind >= 14 ? 272u : 310u);
  ASSERT_TRUE(Stop());

  host.SetValue(pad, PVV_VALUE_FREE_RAM, 700000);
  ASSERT_TRUE(Configure());
  // A page of 960000 raw bytes: within the 2 MiB of a pad that tells nothing, not within this one's RAM.
  const TBitmap big = Page(800, 600);
  const PVBitmap bigHandle = Handle(big);
  EXPECT_EQ(LCDImageEx(4, 0, 0, &bigHandle), 2);
}

// Id 40: the pad's background file through the cache (its name carrying the
// serial encoded), the same without the pad; the foreground of kind 5 is its
// difference, transparent where the pixels are equal.
class HidColourSerial : public HidColour {
 protected:
  HidColourSerial() : HidColour("S..1 2") {}
};

TEST_P(HidColourSerial, TheSignInfoBackground) {
  const int w = 48, h = 24;
  SetFile("SignInfoBg.img", 5, UniformStream(w, h, Code565(0x00C08040)));
  ASSERT_TRUE(Configure());
  const auto* background = reinterpret_cast<const PVBitmap*>(host.GetDriverLong(PVPAD_LONG_SIGN_INFO_BACKGROUND));
  ASSERT_NE(background, nullptr);
  ASSERT_EQ(background->width, w);
  ASSERT_EQ(background->height, h);
  ASSERT_EQ(background->bitsPerPixel, 24);
  const auto pixelAt = [](const PVBitmap* b, int x, int y) {
    const auto* p = static_cast<const uint8_t*>(b->pixels) + y * b->stride + x * 3;
    return uint32_t(p[2]) | (uint32_t(p[1]) << 8) | (uint32_t(p[0]) << 16);
  };
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) ASSERT_EQ(Code565(pixelAt(background, x, y)), Code565(0x00C08040)) << x << "," << y;
  const std::string cache =
      std::string(getenv("XDG_CONFIG_HOME")) + "/Pennavox/Driver/TP-S%2E%2E1%202-SignInfoBg.img";
  EXPECT_TRUE(std::filesystem::exists(cache)) << cache;

  // Kind 5: the difference to the background, the transparent code exactly
  // where the pixels are equal (a pixel of the background's code but other
  // bytes stays), the host's code elsewhere; exact magenta is transparent,
  // another pixel of its code visible.
  TBitmap image(w, h, 24);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const uint32_t bg = pixelAt(background, x, y);
      uint32_t c = bg;
      if (x < 10)
        c = 0x000000FF;
      else if ((x + y) % 3 == 0)
        c = bg ^ 0x00000001;
      else if ((x * 5 + y) % 7 == 0)
        c = uint32_t(x * 11 % 256) | (uint32_t(y * 13 % 256) << 8);
      image.SetPixel(x, y, c);
    }
  image.SetPixel(19, 3, 0x000000FF);
  image.SetPixel(20, 3, 0x00FF02FF);
  image.SetPixel(30, 5, 0x00FF00FF);
  const PVBitmap imageHandle = Handle(image);
  ASSERT_EQ(LCDImageEx(5, 0, 0, &imageHandle), 0);
  ASSERT_TRUE(Start());
  uint32_t fw = 0, fh = 0;
  std::vector<uint16_t> codes;
  ASSERT_TRUE(Bitmap("Bmp_SignInfoFg", fw, fh, codes));
  ASSERT_EQ(fw, uint32_t(w));
  ASSERT_EQ(fh, uint32_t(h));
  size_t transparent = 0;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const uint32_t fg = image.Pixel(x, y);
      const uint16_t code = Code565(fg);
      const uint16_t expected = fg == pixelAt(background, x, y) || fg == 0x00FF00FF ? 0xF81F
                                : code == 0xF81F                                    ? 0xF01E
                                                                                    : code;
      transparent += expected == 0xF81F;
      ASSERT_EQ(codes[size_t(y) * size_t(w) + size_t(x)], expected) << x << "," << y;
    }
  EXPECT_GT(transparent, 100u);
  ASSERT_TRUE(Stop());

  // Without the pad: the stored copy.
  const std::string empty = host.Folder() + "/nopads.ini";
  std::ofstream(empty) << "";
  host.PadCom<decltype(&PvVirtualLoad)>("PvVirtualLoad")(empty.c_str());
  const auto* again = reinterpret_cast<const PVBitmap*>(host.GetDriverLong(PVPAD_LONG_SIGN_INFO_BACKGROUND));
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(again->width, w);
  EXPECT_EQ(Code565(pixelAt(again, w - 1, h - 1)), Code565(0x00C08040));
}

// The stop keeps the pad's mode with LParam bit 0, else stand-by.
TEST_P(HidColourOne, TheStopKeepsTheModeWhenAsked) {
  ASSERT_TRUE(Start());
  size_t from = Sent();
  ASSERT_TRUE(Stop(1));
  EXPECT_EQ(Count(SentSince(from), 1), 0);
  ASSERT_TRUE(Start());
  from = Sent();
  ASSERT_TRUE(Stop(0));
  EXPECT_EQ(Count(SentSince(from), 1, 1), 1);
}

INSTANTIATE_TEST_SUITE_P(Kind11, HidColourOne, ::testing::Values(kColourKinds[0]),
                         [](const auto&) { return std::string("Kind11"); });
INSTANTIATE_TEST_SUITE_P(Kind14, HidColourSerial, ::testing::Values(kColourKinds[2]),
                         [](const auto&) { return std::string("Kind14"); });

}  // namespace
}  // namespace pvpad::e2e
