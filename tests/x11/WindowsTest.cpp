// The windows on a real X server (the program's Xvfb), driven with xdotool and
// looked at through screenshots compared by region.
#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <future>
#include <optional>
#include <string>
#include <thread>

#include "LogRecorder.h"
#include "X11Support.h"
#include "base/LanguageTexts.h"
#include "platform/Codepage.h"
#include "platform/Form.h"
#include "platform/MessageBox.h"
#include "platform/UiThread.h"
#include "windows/PasswordForms.h"

// After our headers: Xlib defines None, a name of ours.
#include <X11/Xlib.h>

namespace pvpad {
namespace {

using namespace test::x11;
using std::chrono::seconds;

// Tests of the library's windows on a real X display: a message box, the new-password and
// ask-password forms, dispatch to the window thread while a form is open, and modal forms that are
// closed while opening or that have an owner window. Each test starts the blocking call on its own
// thread with std::async, finds the window by its caption, drives it with keys and clicks, and
// checks regions of screenshots through Eventually. The result comes back through Finished, which
// closes the library's windows after ten seconds so a stuck form fails the test instead of hanging
// it. Control positions come from each form's spec through RectOf, so the clicks follow the
// layout. Sha256 gives the raw digest bytes, not hex text.
std::string Sha256(const std::string& bytes) {
  unsigned char out[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  EVP_Digest(bytes.data(), bytes.size(), out, &len, EVP_sha256(), nullptr);
  return std::string(reinterpret_cast<char*>(out), len);
}

// Converts the UTF-16 configuration text to UTF-8, the form in which FindWindow matches window
// names.
std::string Caption(int configText) { return platform::Utf16ToUtf8(ConfigText(configText)); }

// An unknown control name throws logic_error, which fails the test instead of clicking at some
// default spot.
Rect RectOf(const platform::FormSpec& spec, const char* name) {
  for (const auto& c : spec.controls)
    if (c.name == name) return {c.x, c.y, c.width, c.height};
  throw std::logic_error(name);
}

// Integer centre of the rectangle: x 10 with width 75 gives 10 + 37 = 47.
void ClickCentre(unsigned long window, Rect r) { Click(window, r.x + r.width / 2, r.y + r.height / 2); }

// A button's label is drawn dark while it is active, grey while it is not.
bool ButtonActive(const Image& image, Rect button) { return CountPixels(image, button, IsDark) > 10; }

template <class T>
T Finished(std::future<T>& pending) {
  // On a timeout the closing makes the form end as cancelled, so get() returns instead of
  // blocking; the failure is recorded but the value still comes back.
  if (pending.wait_for(seconds(10)) != std::future_status::ready) {
    platform::LibraryUiThread().CloseWindows();  // no hang: the form closes as cancelled
    ADD_FAILURE() << "the window did not close";
  }
  return pending.get();
}

TEST(MessageBoxWindow, ShowsCaptionAndTextAndAnswersByButton) {
  // The request is captured by value in the async lambda, so it outlives the call to show.
  auto show = [](platform::MessageAnswer defaultAnswer) {
    platform::MessageRequest box;
    box.caption = u"Box caption";
    box.text = u"Box text, shown on a real display.";
    box.icon = platform::MessageIcon::Question;
    box.buttons = platform::MessageButtons::YesNo;
    box.defaultAnswer = defaultAnswer;
    return std::async(std::launch::async, [box] { return platform::ShowMessage(box); });
  };
  {
    // Return takes the default answer, Yes.
    auto pending = show(platform::MessageAnswer::Yes);
    const unsigned long window = FindWindow("Box caption");
    EXPECT_TRUE(Eventually(
        // The text beside the icon, centred on its 50 pixels.
        window, [](const Image& image) { return CountPixels(image, {70, 10, 300, 50}, IsDark) > 20; },
        "message-box"));
    Focus(window);
    Key("Return");
    EXPECT_EQ(Finished(pending), platform::MessageAnswer::Yes);
  }
  {
    // No is expected here although Yes is the default, so the answer has to come from the clicked
    // button and not from the default.
    auto pending = show(platform::MessageAnswer::Yes);
    const unsigned long window = FindWindow("Box caption");
    // The capture gives the window's real size, from which ButtonX and ButtonY place the button.
    const Image image = Capture(window);
    using L = platform::MessageBoxLayout;
    Click(window, L::ButtonX(image.width, 2, 1) + L::kButtonWidth / 2, L::ButtonY(image.height) + L::kButtonHeight / 2);
    EXPECT_EQ(Finished(pending), platform::MessageAnswer::No);
  }
}

TEST(NewPasswordForm, OkOnlyForTwoEqualTextsAndReturnsThePassword) {
  const platform::FormSpec spec = NewPasswordFormSpec();
  const Rect ok = RectOf(spec, "BitBtnOk"), cancel = RectOf(spec, "BitBtnCancel");
  test::ScopedLogRecorder log;
  auto pending = std::async(std::launch::async, [] { return AskNewDevicePassword(); });
  const unsigned long window = FindWindow(Caption(37));
  Focus(window);
  // The first capture checks that the window has the size given in the spec.
  const Image first = Capture(window);
  EXPECT_EQ(first.width, spec.width);
  EXPECT_EQ(first.height, spec.height);
  Type("abc");
  Key("Tab");
  Type("abd");
  EXPECT_TRUE(Eventually(
      window, [&](const Image& image) { return !ButtonActive(image, ok) && ButtonActive(image, cancel); },
      "new-password-mismatch"));
  // The form must stay open here, or the later check for "abc" would not hold.
  Key("Return");  // OK is inactive: nothing happens
  ClickCentre(window, RectOf(spec, "EditPassword2"));
  // End and BackSpace remove the "d", so the second field becomes "abc" like the first.
  Key("End BackSpace");
  Type("c");
  EXPECT_TRUE(Eventually(window, [&](const Image& image) { return ButtonActive(image, ok); }, "new-password-match"));
  Key("Return");
  EXPECT_EQ(Finished(pending).value_or("<cancelled>"), "abc");
  // The log says OK, and nothing of what was typed.
  const auto lines = log.Lines();
  EXPECT_NE(std::find(lines.begin(), lines.end(), "TFormSigDevPassword: OK."), lines.end());
  // No log line may hold either typed text, the matching one or the mismatching one.
  for (const std::string& line : lines) {
    EXPECT_EQ(line.find("abc"), std::string::npos) << line;
    EXPECT_EQ(line.find("abd"), std::string::npos) << line;
  }
}

TEST(NewPasswordForm, CancelAndTheCloseBoxGiveCancelled) {
  const Rect cancel = RectOf(NewPasswordFormSpec(), "BitBtnCancel");
  {
    auto pending = std::async(std::launch::async, [] { return AskNewDevicePassword(); });
    const unsigned long window = FindWindow(Caption(37));
    Focus(window);
    Type("abc");
    ClickCentre(window, cancel);
    EXPECT_FALSE(Finished(pending).has_value());
  }
  {
    auto pending = std::async(std::launch::async, [] { return AskNewDevicePassword(); });
    const unsigned long window = FindWindow(Caption(37));
    RequestClose(window);
    EXPECT_FALSE(Finished(pending).has_value());
  }
}

TEST(AskPasswordForm, AWrongPasswordShowsTheRedLabelUntilTyping) {
  const platform::FormSpec spec = AskPasswordFormSpec();
  const Rect wrong = RectOf(spec, "LabelWrongPassword");
  // The form gets the digest, not the password itself.
  const std::string hash = Sha256("secret");
  auto pending = std::async(std::launch::async, [&] { return AskDevicePassword(hash); });
  const unsigned long window = FindWindow(Caption(41));
  Focus(window);
  auto red = [&](const Image& image) { return CountPixels(image, wrong, IsRed); };
  EXPECT_TRUE(Eventually(window, [&](const Image& image) { return red(image) == 0; }, "ask-start"));
  Type("wrong");
  Key("Return");
  EXPECT_TRUE(Eventually(window, [&](const Image& image) { return red(image) > 20; }, "ask-wrong"));
  // A zero wait that times out shows the form is still open after the wrong password.
  EXPECT_EQ(pending.wait_for(seconds(0)), std::future_status::timeout) << "the form stays open";
  Type("x");
  EXPECT_TRUE(Eventually(window, [&](const Image& image) { return red(image) == 0; }, "ask-typing"));
  // Selects the "wrongx" already typed, so "secret" replaces it.
  Key("ctrl+a");
  Type("secret");
  Key("Return");
  EXPECT_EQ(Finished(pending).value_or("<cancelled>"), "secret");
}

TEST(WindowThreadWithForm, AWorkerDispatchesWhileAFormIsOpenAndClosingCancelsIt) {
  auto pending = std::async(std::launch::async, [] { return AskNewDevicePassword(); });
  const unsigned long window = FindWindow(Caption(37));
  std::atomic<int> served{0};
  // The test expects all 200 tasks to have run by the time the worker joins, while the form is
  // still open.
  std::thread worker([&] {
    for (int i = 0; i < 200; ++i) platform::RunOnWindowThread([&] { ++served; });
  });
  worker.join();
  EXPECT_EQ(served.load(), 200);
  // The form is still open after the tasks ran.
  EXPECT_EQ(pending.wait_for(seconds(0)), std::future_status::timeout);
  // Closing the windows from the test thread ends the form as cancelled.
  platform::LibraryUiThread().CloseWindows();
  EXPECT_FALSE(Finished(pending).has_value());
  EXPECT_FALSE(WindowExists(window));
}

// Logic that reacts to nothing and accepts OK, so the form ends only when it is closed.
class StayOpen final : public platform::FormLogic {
 public:
  void Shown(platform::FormView&) override {}
  void Changed(platform::FormView&, std::string_view) override {}
  bool OkPressed(platform::FormView&) override { return true; }
};

// Another thread closes the windows while the form opens (its Shown still
// runs): the form closes as cancelled instead of staying open.
class ClosedWhileOpening final : public platform::FormLogic {
 public:
  void Shown(platform::FormView&) override {
    // The join makes CloseWindows finish before Shown returns, which is while the form is still
    // opening.
    std::thread([] { platform::LibraryUiThread().CloseWindows(); }).join();
  }
  void Changed(platform::FormView&, std::string_view) override {}
  bool OkPressed(platform::FormView&) override { return true; }
};

TEST(ModalForm, AClosingAskedWhileItOpensClosesIt) {
  platform::FormSpec spec;
  spec.caption = u"Closed while opening";
  spec.width = 200;
  spec.height = 80;
  ClosedWhileOpening logic;
  auto pending = std::async(std::launch::async, [&] { return platform::ShowModalForm(spec, logic); });
  EXPECT_EQ(Finished(pending), platform::ModalResult::Cancel);
}

TEST(ModalForm, StaysAboveItsOwnerWindow) {
  // The test's own display connection makes the owner window; XSync sends the create and map
  // requests before the form refers to the window.
  Display* d = XOpenDisplay(nullptr);
  ASSERT_NE(d, nullptr);
  const Window owner = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 100, 100, 0, 0, 0);
  XMapWindow(d, owner);
  XSync(d, False);
  platform::FormSpec spec;
  spec.caption = u"Owned form";
  spec.width = 200;
  spec.height = 80;
  spec.owner = owner;
  StayOpen logic;
  auto pending = std::async(std::launch::async, [&] { return platform::ShowModalForm(spec, logic); });
  const unsigned long window = FindWindow("Owned form");
  // The form's transient-for property names the owner, which is how it stays above the owner.
  EXPECT_EQ(TransientFor(window), owner);
  RequestClose(window);
  EXPECT_EQ(Finished(pending), platform::ModalResult::Cancel);
  // The owner is destroyed only after the form has closed.
  XDestroyWindow(d, owner);
  XCloseDisplay(d);
}

}  // namespace
}  // namespace pvpad
