// The configuration window's two lists as the kit shows them, in every
// language: each as wide as its fixed items need to show whole.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "FormChecks.h"
#include "X11Support.h"
#include "base/LanguageTexts.h"
#include "platform/Form.h"
#include "windows/ConfigForm.h"

namespace pvpad {
namespace {

using namespace test::x11;

constexpr uint32_t kShownWaitMs = 10000;  // guards against a hang only
// Fl_Choice (FLTK 1.3.8, no scheme) draws its value 3 pixels inside its
// 2-pixel frame and clips it at its arrow button, 20 pixels plus the frame.
constexpr int kChoiceTextRoom = 2 + 3 + 20 + 2;

// Notes the places the form's controls are shown at.
class PlacesLogic final : public platform::FormLogic {
 public:
  void Shown(platform::FormView& view) override {
    const platform::Rect form = view.ScreenRect("");
    for (const char* name : {"ComboBox1", "ComboBox2", "Panel2"}) {
      const platform::Rect r = view.ScreenRect(name);
      places.push_back({r.x - form.x, r.y - form.y, r.width, r.height});
    }
  }
  void Changed(platform::FormView&, std::string_view) override {}
  bool OkPressed(platform::FormView&) override { return true; }

  std::vector<Rect> places;  // ComboBox1, ComboBox2, Panel2
};

struct ListTexts {
  const char* code;
  const char* wintabEntry;
};

TEST(ConfigWindowTexts, BothListsShowTheirFixedItemsWholeInEveryLanguage) {
  const std::vector<std::string> types = {"no pad", "oradRPad / oradPad ", "KQ Pad ", "ZPad", "Signature device"};
  const ListTexts languages[] = {{"gb", "Wintab device"},       {"d", "Wintab-Gerät"},
                                 {"es", "Dispositivo Wintab"},  {"pl", "Urzadzenie Wintab"},
                                 {"f", "Périphérique Wintab"}, {"nl", "Wintab-apparaat"},
                                 {"it", "Dispositivo Wintab"}};
  struct Restore {
    ~Restore() { SetLanguage("gb"); }
  } restore;
  for (const ListTexts& language : languages) {
    SCOPED_TRACE(language.code);
    SetLanguage(language.code);
    PlacesLogic logic;
    std::shared_ptr<platform::ShownForm> form = platform::ShowForm(ConfigFormSpec({}), logic);
    ASSERT_TRUE(form);
    platform::CloseForm(form, platform::ModalResult::Cancel);
    ASSERT_TRUE(form->Closed().Wait(kShownWaitMs));
    ASSERT_EQ(logic.places.size(), 3u);
    const Rect ports = logic.places[0], kinds = logic.places[1], overlay = logic.places[2];
    auto room = [](const std::string& text) { return MeasureCaption(text, false, 0, 0).width + kChoiceTextRoom; };
    // The port list: the Wintab entry and a port of three digits.
    for (const std::string& item : {std::string(language.wintabEntry), std::string("255")})
      EXPECT_LE(room(item), ports.width) << item;
    for (const std::string& item : types) EXPECT_LE(room(item), kinds.width) << item;
    // Both still under the overlay that covers the page while a check runs.
    EXPECT_LE(ports.x + ports.width, overlay.x + overlay.width);
    EXPECT_LE(kinds.x + kinds.width, overlay.x + overlay.width);
  }
}

}  // namespace
}  // namespace pvpad
