// A form closed while one of its logic's calls waits serving the loop: the
// logic hears Closing at once, Closed and the form's end follow only once that
// call has returned, and its view is still the form's when it does.
#include <gtest/gtest.h>

#include <cctype>
#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "X11Support.h"
#include "platform/Form.h"
#include "platform/UiThread.h"

namespace pvpad {
namespace {

using namespace test::x11;
using platform::FormView;

constexpr uint32_t kWaitMs = 10000;  // guards against a hang only

// Clicking "Hold" (or, with holdTick, the first tick of its timer) signals
// `entered`, then waits serving the loop until `release`.
class HeldLogic final : public platform::FormLogic {
 public:
  explicit HeldLogic(bool holdTick) : holdTick_(holdTick) {}

  void Shown(FormView& view) override {
    if (holdTick_) view.StartTimer(20, [this, &view] { Tick(view); });
  }
  void Changed(FormView&, std::string_view) override {}
  bool OkPressed(FormView&) override { return true; }
  void Clicked(FormView& view, std::string_view control) override {
    if (control == "Hold") Hold(view);
  }
  void Closing(FormView&) override {
    Note("closing");
    closing.Set();
  }
  void Closed(FormView&) override { Note("closed"); }

  // What happened, the ticks before the close left out (the timer goes on
  // while its first tick waits); a tick after it stays in.
  std::vector<std::string> Order() {
    std::scoped_lock lock(mutex_);
    std::vector<std::string> out;
    for (const std::string& what : order_)
      if (what != "tick" || !out.empty()) out.push_back(what);
    return out;
  }

  platform::Event entered{true}, release{true}, closing{true};

 private:
  void Tick(FormView& view) {
    if (held_) {
      Note("tick");
      return;
    }
    held_ = true;
    Hold(view);
  }
  void Hold(FormView& view) {
    entered.Set();
    platform::WaitServing(release, platform::kInfinite);
    Note("released");
    // The form's view still: its controls answer.
    view.SetText("Label", u"after the wait");
    if (view.Text("Label") != "after the wait") Note("view lost");
  }
  void Note(const char* what) {
    std::scoped_lock lock(mutex_);
    order_.push_back(what);
  }

  const bool holdTick_;
  bool held_ = false;  // window thread
  std::mutex mutex_;
  std::vector<std::string> order_;
};

platform::FormSpec HeldSpec(const std::string& caption) {
  platform::FormSpec spec;
  spec.caption = std::u16string(caption.begin(), caption.end());
  spec.width = 300;
  spec.height = 120;
  spec.controls.push_back(platform::PlaceControl("Label", platform::ControlKind::Label, 10, 10, 280, 20, u"held"));
  spec.controls.push_back(platform::PlaceControl("Hold", platform::ControlKind::Button, 10, 60, 120, 30, u"Hold"));
  spec.controls.push_back(
      platform::PlaceControl("Cancel", platform::ControlKind::CancelButton, 170, 60, 120, 30, u"Cancel"));
  return spec;
}

// Whatever a check found, the held call is let go and the form ends before
// its logic does.
struct ReleaseAtEnd {
  HeldLogic& logic;
  std::shared_ptr<platform::ShownForm> form;
  ~ReleaseAtEnd() {
    logic.release.Set();
    if (!form) return;
    platform::CloseForm(form, platform::ModalResult::Cancel);
    form->Closed().Wait(kWaitMs);
  }
};

struct CloseCase {
  const char* name;
  bool holdTick;
  std::function<void(unsigned long window, const std::shared_ptr<platform::ShownForm>& form)> close;
};

class FormClosedWhileHeld : public ::testing::TestWithParam<CloseCase> {};

TEST_P(FormClosedWhileHeld, HearsClosingAtOnceAndEndsAfterTheCall) {
  const CloseCase& c = GetParam();
  const std::string caption = std::string("Held form ") + c.name;
  const platform::FormSpec spec = HeldSpec(caption);
  HeldLogic logic(c.holdTick);
  std::shared_ptr<platform::ShownForm> form = platform::ShowForm(spec, logic);
  ASSERT_NE(form, nullptr);
  ReleaseAtEnd cleanup{logic, form};
  const unsigned long window = FindWindow(caption);
  if (!c.holdTick) Click(window, 70, 75);
  ASSERT_TRUE(logic.entered.Wait(kWaitMs));

  c.close(window, form);
  const bool heard = logic.closing.Wait(kWaitMs);
  EXPECT_TRUE(heard) << "no Closing while the call waits";
  EXPECT_FALSE(form->Closed().Wait(0)) << "the form ended under its waiting call";
  EXPECT_EQ(logic.Order(), std::vector<std::string>{"closing"});

  logic.release.Set();
  ASSERT_TRUE(form->Closed().Wait(kWaitMs));
  EXPECT_EQ(logic.Order(), (std::vector<std::string>{"closing", "released", "closed"}));
  EXPECT_EQ(form->Result(), platform::ModalResult::Cancel);
  EXPECT_FALSE(WindowExists(window));
}

void CloseFromAnotherThread(unsigned long, const std::shared_ptr<platform::ShownForm>& form) {
  std::thread([form] { platform::CloseForm(form, platform::ModalResult::Cancel); }).join();
}

INSTANTIATE_TEST_SUITE_P(
    Closes, FormClosedWhileHeld,
    ::testing::Values(
        CloseCase{"close box", false, [](unsigned long w, const auto&) { RequestClose(w); }},
        CloseCase{"Escape", false,
                  [](unsigned long w, const auto&) {
                    Focus(w);
                    Key("Escape");
                  }},
        CloseCase{"CloseForm", false, CloseFromAnotherThread},
        CloseCase{"CloseWindows", false, [](unsigned long, const auto&) { platform::LibraryUiThread().CloseWindows(); }},
        CloseCase{"Cancel", false, [](unsigned long w, const auto&) { Click(w, 230, 75); }},
        CloseCase{"held tick", true, CloseFromAnotherThread}),
    [](const ::testing::TestParamInfo<CloseCase>& info) {
      std::string name;
      for (const char* p = info.param.name; *p; ++p)
        if (std::isalnum(static_cast<unsigned char>(*p))) name += *p;
      return name;
    });

class Quiet final : public platform::FormLogic {
 public:
  void Shown(FormView&) override {}
  void Changed(FormView&, std::string_view) override {}
  bool OkPressed(FormView&) override { return true; }
};

// Each form counts its own calls: one shown and closed while another form's
// call waits ends at once.
TEST(FormClosedWhileHeld, AnotherFormShownInsideTheWaitClosesAtOnce) {
  const platform::FormSpec spec = HeldSpec("Held outer form");
  HeldLogic logic(false);
  std::shared_ptr<platform::ShownForm> outer = platform::ShowForm(spec, logic);
  ASSERT_NE(outer, nullptr);
  ReleaseAtEnd cleanup{logic, outer};
  const unsigned long window = FindWindow("Held outer form");
  Click(window, 70, 75);
  ASSERT_TRUE(logic.entered.Wait(kWaitMs));

  platform::FormSpec innerSpec;
  innerSpec.caption = u"Inner form";
  innerSpec.width = 200;
  innerSpec.height = 80;
  Quiet inner;
  std::shared_ptr<platform::ShownForm> shown = platform::ShowForm(innerSpec, inner);
  ASSERT_NE(shown, nullptr);
  platform::CloseForm(shown, platform::ModalResult::Cancel);
  EXPECT_TRUE(shown->Closed().Wait(kWaitMs));
  EXPECT_FALSE(outer->Closed().Wait(0));

  platform::CloseForm(outer, platform::ModalResult::Cancel);
  ASSERT_TRUE(logic.closing.Wait(kWaitMs)) << ::testing::PrintToString(logic.Order());
  logic.release.Set();
  EXPECT_TRUE(outer->Closed().Wait(kWaitMs));
}

}  // namespace
}  // namespace pvpad
