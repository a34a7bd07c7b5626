// The form layer's list box on the program's Xvfb: more rows than fit scroll,
// so a row selected below the visible ones is shown and a click on the top
// visible row selects that row; the wheel moves the rows.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <string>
#include <thread>

#include "X11Support.h"
#include "platform/Form.h"
#include "platform/UiThread.h"

namespace pvpad {
namespace {

using namespace test::x11;

// 20 rows of 18 pixels in a list 5 rows high (plus its 2-pixel frame each side).
constexpr int kListX = 10, kListY = 10, kListW = 160, kRowH = 18, kRows = 20, kShown = 5;

class ListScrollLogic final : public platform::FormLogic {
 public:
  explicit ListScrollLogic(int select) : select_(select) {}
  void Shown(platform::FormView& view) override { view.SetSelection("List", select_); }
  void Changed(platform::FormView&, std::string_view) override {}
  bool OkPressed(platform::FormView&) override { return true; }
  void Clicked(platform::FormView& view, std::string_view control) override {
    if (control == "List") clicked = view.Selection("List");
  }
  // The case before clicked the same spot a moment ago: the toolkit may count a double click.
  void DoubleClicked(platform::FormView& view, std::string_view control) override { Clicked(view, control); }
  std::atomic<int> clicked{-2};

 private:
  int select_;
};

platform::FormSpec ListFormSpec(const std::u16string& caption) {
  platform::FormSpec spec;
  spec.caption = caption;
  spec.width = 200;
  spec.height = 140;
  auto list = platform::PlaceControl("List", platform::ControlKind::ListBox, kListX, kListY, kListW,
                                     kShown * kRowH + 4);
  for (int i = 0; i < kRows; ++i) list.items.push_back(u"Row " + std::u16string(1, char16_t(u'A' + i)));
  list.itemHeight = kRowH;
  spec.controls.push_back(list);
  return spec;
}

// The number the click on the list's top visible row reports.
int ClickTopRow(unsigned long window, ListScrollLogic& logic) {
  logic.clicked = -2;
  // No --sync: the pointer may already be there from the case before.
  Xdo("mousemove --window " + std::to_string(window) + " " + std::to_string(kListX + 20) + " " +
      std::to_string(kListY + 2 + kRowH / 2) + " click 1");
  for (int i = 0; i < 500 && logic.clicked == -2; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  return logic.clicked;
}

TEST(ListBoxUnderXvfb, RowsBelowTheHeightScrollIntoView) {
  struct TCase {
    const char* caption;
    int select;
    int wheelDown;  // wheel steps before the click
    int topRow;     // the row the click then selects
  } cases[] = {
      {"List at the top", 2, 0, 0},
      {"List keeps row 15 in view", 15, 0, 15 - kShown + 1},
      {"List keeps the last row in view", kRows - 1, 0, kRows - kShown},
      {"List scrolled by the wheel", 0, 3, 3},
      {"List scrolls no further than its last row", 0, 25, kRows - kShown},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.caption);
    const std::u16string caption(c.caption, c.caption + std::char_traits<char>::length(c.caption));
    const platform::FormSpec spec = ListFormSpec(caption);
    ListScrollLogic logic(c.select);
    auto pending = std::async(std::launch::async, [&] { return platform::ShowModalForm(spec, logic); });
    try {
      const unsigned long window = FindWindow(c.caption);
      if (c.wheelDown > 0)
        Xdo("mousemove --window " + std::to_string(window) + " " + std::to_string(kListX + 20) + " " +
            std::to_string(kListY + 30) + " click --delay 5 --repeat " + std::to_string(c.wheelDown) + " 5");
      EXPECT_EQ(ClickTopRow(window, logic), c.topRow);
      RequestClose(window);
    } catch (const std::exception& e) {
      ADD_FAILURE() << e.what();
    }
    if (pending.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
      platform::LibraryUiThread().CloseWindows();
      ADD_FAILURE() << "the form did not close";
    }
    pending.get();
  }
}

}  // namespace
}  // namespace pvpad
