// Texts as the windows draw them: line breaks and '@' in message boxes, and
// labels that get the height their text needs in every language.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <string>
#include <vector>

#include "X11Support.h"
#include "base/LanguageTexts.h"
#include "platform/Codepage.h"
#include "platform/toolkit/FltkParts.h"
#include "platform/Form.h"
#include "platform/LabelText.h"
#include "platform/MessageBox.h"
#include "platform/UiThread.h"
#include "windows/PasswordForms.h"

namespace pvpad {
namespace {

using namespace test::x11;

// The toolkit's measures, on its thread (defined at the end: its headers bring
// Xlib, whose None macro is a name of ours).
int TextWidth(const std::string& text);
int LabelHeightFor(const platform::ControlSpec& label);

// Runs `fn` on the library's window thread, where the toolkit lives.
template <class Fn>
void OnToolkitThread(Fn&& fn) {
  platform::UiThread& ui = platform::LibraryUiThread();
  ASSERT_TRUE(ui.HasDisplay());
  ui.Run(std::forward<Fn>(fn));
}

// The bands of rows of the region holding a dark pixel, separated by blank rows.
std::vector<Rect> TextRows(const Image& image, Rect region) {
  std::vector<Rect> bands;
  bool inBand = false;
  for (int y = region.y; y < region.y + region.height; ++y) {
    const bool dark = CountPixels(image, {region.x, y, region.width, 1}, IsDark) > 0;
    if (dark && !inBand) bands.push_back({region.x, y, region.width, 0});
    if (dark) ++bands.back().height;
    inBand = dark;
  }
  return bands;
}

struct TLanguageGuard {
  ~TLanguageGuard() { SetLanguage("gb"); }
};

template <class T>
T Answered(std::future<T>& pending) {
  if (pending.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
    platform::LibraryUiThread().CloseWindows();
    ADD_FAILURE() << "the window did not close";
  }
  return pending.get();
}

TEST(MessageBoxText, ACarriageReturnBreaksTheLineAndAnAtSignIsDrawn) {
  TLanguageGuard language;
  SetLanguage("d");
  using L = platform::MessageBoxLayout;
  // The pad-ID success box in German: two rows of text, the first of them text 0 alone.
  {
    int firstWidth = 0;
    OnToolkitThread([&] { firstWidth = TextWidth(platform::Utf16ToUtf8(ConfigText(0))); });
    platform::MessageRequest box;
    box.caption = u"PAD ID";
    box.text = ConfigText(0) + u"\r" + ConfigText(1);
    box.icon = platform::MessageIcon::None;
    auto pending = std::async(std::launch::async, [box] { return platform::ShowMessage(box); });
    const unsigned long window = FindWindow("PAD ID");
    EXPECT_TRUE(Eventually(
        window,
        [&](const Image& image) {
          const Rect body{L::kMargin, L::kMargin, image.width - 2 * L::kMargin,
                          L::ButtonY(image.height) - 2 * L::kMargin};
          const std::vector<Rect> rows = TextRows(image, body);
          if (rows.size() != 2) return false;
          const int end = L::kMargin + 3 + firstWidth + 4;
          return CountPixels(image, {end, rows[0].y, image.width - L::kMargin - end, rows[0].height}, IsDark) == 0;
        },
        "pad-id-two-rows"));
    Focus(window);
    Key("Return");
    Answered(pending);
  }
  // Text after an '@' is drawn, '&' too.
  {
    const std::string head = "Kontakt: support";
    const std::string text = head + "@example.com & Co.";
    int headWidth = 0, fullWidth = 0;
    OnToolkitThread([&] {
      headWidth = TextWidth(head);
      fullWidth = TextWidth(text);
    });
    ASSERT_GT(fullWidth - headWidth, 60);
    platform::MessageRequest box;
    box.caption = u"Contact box";
    box.text = platform::Utf8ToUtf16(text);
    box.icon = platform::MessageIcon::None;
    auto pending = std::async(std::launch::async, [box] { return platform::ShowMessage(box); });
    const unsigned long window = FindWindow("Contact box");
    // Past the head: the label's left edge is the margin plus the box's 3 pixels.
    const Rect tail{L::kMargin + 3 + headWidth + 4, L::kMargin, fullWidth - headWidth - 8, 40};
    EXPECT_TRUE(Eventually(
        window, [&](const Image& image) { return CountPixels(image, tail, IsDark) > 40; }, "at-sign-text"));
    Focus(window);
    Key("Return");
    Answered(pending);
  }
}

bool Overlap(const platform::ControlSpec& a, const platform::ControlSpec& b) {
  return a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height;
}

TEST(FormLabels, EveryTextFitsItsLabelInEveryLanguageAndNothingOverlapsIt) {
  TLanguageGuard language;
  for (const char* code : {"gb", "d", "es", "pl", "f", "nl", "it"}) {
    SetLanguage(code);
    for (const platform::FormSpec& spec : {NewPasswordFormSpec(), AskPasswordFormSpec()}) {
      SCOPED_TRACE(std::string(code) + ": " + platform::Utf16ToUtf8(spec.caption));
      platform::FormSpec fitted;
      std::vector<int> needed;
      OnToolkitThread([&] {
        fitted = platform::FitFormLabels(spec);
        for (const platform::ControlSpec& c : fitted.controls) needed.push_back(LabelHeightFor(c));
      });
      ASSERT_EQ(fitted.controls.size(), spec.controls.size());
      for (size_t i = 0; i < fitted.controls.size(); ++i) {
        const platform::ControlSpec& c = fitted.controls[i];
        EXPECT_LE(c.y + c.height, fitted.height) << c.name;
        if (c.kind != platform::ControlKind::Label) continue;
        EXPECT_LE(needed[i], c.height) << c.name;
        EXPECT_GE(c.height, spec.controls[i].height) << c.name;  // never smaller than designed
        for (const platform::ControlSpec& other : fitted.controls) {
          if (&other == &c) continue;
          EXPECT_FALSE(Overlap(c, other)) << c.name << " and " << other.name;
        }
      }
    }
  }
}

TEST(FormLabels, TheGermanAskFormIsShownAtItsFittedSize) {
  TLanguageGuard language;
  SetLanguage("d");
  platform::FormSpec fitted;
  OnToolkitThread([&] { fitted = platform::FitFormLabels(AskPasswordFormSpec()); });
  EXPECT_GT(fitted.height, AskPasswordFormSpec().height);  // German text 42 needs three lines
  auto pending = std::async(std::launch::async, [] { return AskDevicePassword("no hash"); });
  // The caption's "ä" is matched by any character: the name xdotool reads may not be UTF-8.
  ASSERT_EQ(platform::Utf16ToUtf8(ConfigText(41)).rfind("Passwort des Signaturger", 0), 0u);
  const unsigned long window = FindWindow("Passwort des Signaturger.*");
  const Image image = Capture(window);
  SaveScreenshot(image, "ask-password-german");
  EXPECT_EQ(image.height, fitted.height);
  RequestClose(window);
  EXPECT_FALSE(Answered(pending).has_value());
}

}  // namespace
}  // namespace pvpad

#include <FL/Fl.H>
#include <FL/fl_draw.H>

namespace pvpad {
namespace {

int TextWidth(const std::string& text) {
  fl_font(FL_HELVETICA, platform::fltk::kFontSize);
  return int(fl_width(text.c_str()));
}

// As a left-aligned Fl_Box draws it: 3 pixels off each side.
int LabelHeightFor(const platform::ControlSpec& label) {
  fl_font(label.bold ? FL_HELVETICA_BOLD : FL_HELVETICA, platform::fltk::kFontSize);
  int w = label.width - 6, h = 0;
  fl_measure(platform::LabelText(platform::Utf16ToUtf8(label.text)).c_str(), w, h);
  return h;
}

}  // namespace
}  // namespace pvpad
