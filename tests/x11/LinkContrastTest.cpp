// The link of each configuration window, blue, reads well on the window's
// picture: the WCAG 2 contrast ratio between its blue and every pixel of the
// picture under it is at least 4.5, computed here from the window's pixels.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <future>
#include <map>
#include <ostream>
#include <string>

#include "CaptureHost.h"
#include "X11Support.h"
#include "platform/Form.h"
#include "windows/ConfigForm.h"
#include "windows/ConfigWizard.h"

namespace pvpad::e2e {
namespace {

using namespace test::x11;

constexpr uint32_t kLinkBlue = 0x0000FF;                             // the link label's unvisited colour, RGB
constexpr double kLeastContrast = 4.5;                               // WCAG 2, level AA, normal text

// WCAG 2's relative luminance of an sRGB colour 0x00RRGGBB.
double Luminance(uint32_t rgb) {
  auto linear = [](uint32_t channel) {
    const double c = double(channel & 0xFF) / 255.0;
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
  };
  return 0.2126 * linear(rgb >> 16) + 0.7152 * linear(rgb >> 8) + 0.0722 * linear(rgb);
}

double ContrastRatio(uint32_t a, uint32_t b) {
  const double la = Luminance(a), lb = Luminance(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// Whether every channel lies between the background's and the ink's (give or
// take the rounding of a blend): a pixel of the antialiased text.
bool IsBlendOf(uint32_t pixel, uint32_t background, uint32_t ink) {
  for (int shift : {0, 8, 16}) {
    const int p = int(pixel >> shift & 0xFF), a = int(background >> shift & 0xFF), b = int(ink >> shift & 0xFF);
    if (p < std::min(a, b) - 2 || p > std::max(a, b) + 2) return false;
  }
  return true;
}

struct LinkCase {
  const char* name;
  PVBool form2;  // configurePad's UseForm2: the wizard
  int width;
};

void PrintTo(const LinkCase& c, std::ostream* out) { *out << c.name; }

class WindowLink : public ::testing::TestWithParam<LinkCase> {};

TEST_P(WindowLink, StandsOnALightPlaceOfThePicture) {
  const LinkCase& c = GetParam();
  platform::FormSpec spec = c.form2 ? ConfigWizardSpec({}, TWizardTexts::Read()) : ConfigFormSpec({});
  const auto link = std::find_if(spec.controls.begin(), spec.controls.end(),
                                 [](const platform::ControlSpec& s) { return s.name == "LinkLabel"; });
  ASSERT_NE(link, spec.controls.end());
  const Rect place{link->x, link->y, link->width, link->height};
  TCaptureHost host;
  ShortText text = Short("");
  auto pending = std::async(std::launch::async, [&] {
    ShortText command = Short("");
    return host.configurePad(command.data(), c.form2, 0, 0, text.data(), 255);
  });
  const unsigned long window = FindWindow(kConfigCaption);
  struct CloseAtEnd {
    unsigned long window;
    TCaptureHost& host;
    std::future<PVBool>& pending;
    ~CloseAtEnd() {
      RequestClose(window);
      if (pending.wait_for(std::chrono::seconds(20)) != std::future_status::ready) host.FinalizeDLL(0);
    }
  } closeAtEnd{window, host, pending};
  // The branding's default link is shown: its underline in the link's blue.
  Image shot;
  ASSERT_TRUE(Eventually(
      window,
      [&](const Image& image) {
        shot = image;
        return CountPixels(image, place, [](uint32_t p) { return p == kLinkBlue; }) > 20;
      },
      std::string("link-") + c.name));
  ASSERT_EQ(shot.width, c.width);
  // The picture's colour there: the most frequent one in the link's place.
  std::map<uint32_t, int> counts;
  for (int y = place.y; y < place.y + place.height; ++y)
    for (int x = place.x; x < place.x + place.width; ++x) ++counts[shot.At(x, y)];
  const auto most = std::max_element(counts.begin(), counts.end(),
                                     [](const auto& a, const auto& b) { return a.second < b.second; });
  const uint32_t background = most->first;
  EXPECT_GT(most->second, place.width * place.height / 2) << "a plain place";
  // Every pixel but the text's own blend of blue into that colour is picture under the link.
  int checked = 0;
  for (int y = place.y; y < place.y + place.height; ++y)
    for (int x = place.x; x < place.x + place.width; ++x) {
      const uint32_t p = shot.At(x, y);
      if (p != background && IsBlendOf(p, background, kLinkBlue)) continue;
      ++checked;
      EXPECT_GE(ContrastRatio(kLinkBlue, p), kLeastContrast)
          << "at (" << x << ", " << y << ") the picture is #" << std::hex << p;
      if (ContrastRatio(kLinkBlue, p) < kLeastContrast) return;  // one line for a wrong place
    }
  EXPECT_GE(checked, most->second);
}

INSTANTIATE_TEST_SUITE_P(Windows, WindowLink,
                         ::testing::Values(LinkCase{"window", 0, kConfigFormWidth}, LinkCase{"wizard", 1, kWizardWidth}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace pvpad::e2e
