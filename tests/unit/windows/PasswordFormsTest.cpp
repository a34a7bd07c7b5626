// The device-password forms' logic without a display: a fake view stands for
// the controls. Hashes are checked against OpenSSL's SHA-256.
#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <algorithm>
#include <map>
#include <optional>
#include <string>

#include "DisplaySupport.h"
#include "LogRecorder.h"
#include "base/LanguageTexts.h"
#include "driver/LibraryRoot.h"
#include "platform/MessageBox.h"
#include "platform/UiThread.h"
#include "platform/testing/FakeWindowThread.h"
#include "windows/PasswordForms.h"
#include "windows/PasswordText.h"

namespace pvpad {
namespace {

// Returns the raw digest bytes, 32 for SHA-256, as a std::string, so they compare directly with
// PasswordHash and can seed TAskSigDevPasswordLogic.
std::string OpenSslSha256(const std::string& bytes) {
  unsigned char out[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  EVP_Digest(bytes.data(), bytes.size(), out, &len, EVP_sha256(), nullptr);
  return std::string(reinterpret_cast<char*>(out), len);
}

// Declared ahead because the display test calls it before its definition further down.
void ExpectCancelledAndLogged(const test::ScopedLogRecorder& log);

// Keeps control texts in a map; Text gives an empty string for a control never set, and SetBusy is
// ignored.
class FakeView final : public platform::FormView {
 public:
  std::string Text(std::string_view c) const override {
    auto it = texts.find(std::string(c));
    return it == texts.end() ? std::string() : it->second;
  }
  void SetVisible(std::string_view c, bool v) override { visible[std::string(c)] = v; }
  void SetEnabled(std::string_view c, bool e) override { enabled[std::string(c)] = e; }
  void SetBusy(bool) override {}
  std::map<std::string, std::string> texts;
  std::map<std::string, bool> visible, enabled;
};

// "€" and "é" are in Windows-1252, "ĉ" (U+0109) and "😀" are not.
struct NewCase {
  // first and second are the UTF-8 texts typed into EditPassword1 and EditPassword2; ok tells
  // whether the form accepts them.
  const char* first;
  const char* second;
  bool ok;
  const char* ansi;  // what OK hands out
};

class NewPasswordRules : public testing::TestWithParam<NewCase> {};

TEST_P(NewPasswordRules, OkOnlyForTwoEqualRepresentableTexts) {
  const NewCase& c = GetParam();
  FakeView view;
  TSigDevPasswordLogic logic;
  logic.Shown(view);
  // Both edits start empty, so OK is disabled right after Shown.
  EXPECT_FALSE(view.enabled["BitBtnOk"]) << "empty at show";
  view.texts["EditPassword1"] = c.first;
  logic.Changed(view, "EditPassword1");
  view.texts["EditPassword2"] = c.second;
  logic.Changed(view, "EditPassword2");
  // OK is enabled only when both texts are non-empty, equal including case, and convertible to
  // Windows-1252.
  EXPECT_EQ(view.enabled["BitBtnOk"], c.ok);
  EXPECT_EQ(logic.OkPressed(view), c.ok);
  // TakePassword yields the Windows-1252 bytes rather than the UTF-8 that was typed, and only
  // after an accepted OK.
  const auto password = logic.TakePassword();
  ASSERT_EQ(password.has_value(), c.ok);
  if (c.ok) {
    EXPECT_EQ(*password, c.ansi);
  }
  EXPECT_FALSE(logic.TakePassword().has_value()) << "handed out once";
}

// The table covers an empty text on either side, texts that differ in one letter or only in case,
// equal ASCII, equal texts whose characters have Windows-1252 codes, and equal texts with a
// character that has none.
INSTANTIATE_TEST_SUITE_P(Table, NewPasswordRules,
                         testing::Values(NewCase{"", "", false, ""}, NewCase{"", "abc", false, ""},
                                         NewCase{"abc", "", false, ""}, NewCase{"abc", "abd", false, ""},
                                         NewCase{"abc", "ABC", false, ""}, NewCase{"abc", "abc", true, "abc"},
                                         NewCase{"\xE2\x82\xAC" "uro", "\xE2\x82\xAC" "uro", true, "\x80" "uro"},
                                         NewCase{"caf\xC3\xA9", "caf\xC3\xA9", true, "caf\xE9"},
                                         NewCase{"\xC4\x89", "\xC4\x89", false, ""},
                                         NewCase{"a\xF0\x9F\x98\x80", "a\xF0\x9F\x98\x80", false, ""}));

// entered is the UTF-8 typed; okEnabled tells whether OK becomes enabled, and closes whether OK
// accepts the entry.
struct AskCase {
  const char* entered;
  bool okEnabled;
  bool closes;
};

class AskPasswordRules : public testing::TestWithParam<AskCase> {};

// The stored hash is of the Windows-1252 bytes of "€uro-é".
TEST_P(AskPasswordRules, OkComparesTheHashOfTheWindows1252Bytes) {
  const AskCase& c = GetParam();
  FakeView view;
  // The logic is given only the stored hash, so OkPressed must convert the entry to Windows-1252
  // and hash those bytes to compare.
  TAskSigDevPasswordLogic logic(OpenSslSha256("\x80uro-\xE9"));
  logic.Shown(view);
  EXPECT_FALSE(view.enabled["BitBtnOk"]);
  view.texts["EditPassword"] = c.entered;
  logic.Changed(view, "EditPassword");
  EXPECT_EQ(view.enabled["BitBtnOk"], c.okEnabled);
  EXPECT_EQ(logic.OkPressed(view), c.closes);
  // A wrong password shows the label (a representable, non-empty one only).
  EXPECT_EQ(view.visible["LabelWrongPassword"], c.okEnabled && !c.closes);
  EXPECT_EQ(logic.TakePassword().has_value(), c.closes);
  // Typing hides it again.
  view.texts["EditPassword"] += "x";
  logic.Changed(view, "EditPassword");
  EXPECT_FALSE(view.visible["LabelWrongPassword"]);
}

// An empty entry or one with no Windows-1252 form keeps OK disabled, so the wrong-password label
// never shows for it; the other near misses enable OK but fail the hash.
INSTANTIATE_TEST_SUITE_P(Table, AskPasswordRules,
                         testing::Values(AskCase{"", false, false},
                                         AskCase{"\xE2\x82\xAC" "uro-\xC3\xA9", true, true},
                                         AskCase{"\xE2\x82\xAC" "uro-e", true, false},
                                         AskCase{"?uro-\xC3\xA9", true, false},  // what a lossy mapping would give
                                         AskCase{"\xC4\x89uro-\xC3\xA9", false, false}));

TEST(PasswordText, HashIsSha256OfTheBytes) {
  // The length-4 constructor keeps the embedded zero byte that a C-string constructor would cut
  // off; the cases also cover empty input and 300 bytes.
  for (const std::string& bytes : {std::string(), std::string("abc"), std::string("\x80\xFF\x00z", 4), std::string(300, 'p')})
    EXPECT_EQ(PasswordHash(bytes), OpenSslSha256(bytes));
}

TEST(PasswordText, OnlyRepresentableTextConverts) {
  // Text whose characters all have Windows-1252 codes converts to those single bytes; a character
  // without one, or malformed UTF-8, gives no value.
  EXPECT_EQ(PasswordToAnsi("\xE2\x80\x9Equote\xE2\x80\x9C").value_or("none"), "\x84quote\x93");
  EXPECT_FALSE(PasswordToAnsi("\xC4\x89").has_value());
  EXPECT_FALSE(PasswordToAnsi("bad\xFF" "utf8").has_value());
}

TEST(PasswordForms, TheControlsCarryTheTextsOfTheCurrentLanguage) {
  const platform::FormSpec ask = AskPasswordFormSpec();
  // Each caption and label is the ConfigText entry of the current language when the spec is built.
  EXPECT_EQ(ask.caption, ConfigText(41));
  // The result of find_if is dereferenced without a check, so each name asked for must exist in
  // the spec.
  auto find = [](const platform::FormSpec& s, const char* name) {
    return *std::find_if(s.controls.begin(), s.controls.end(), [&](const auto& c) { return c.name == name; });
  };
  const auto wrong = find(ask, "LabelWrongPassword");
  EXPECT_EQ(wrong.text, ConfigText(44));
  EXPECT_TRUE(wrong.bold);
  EXPECT_EQ(wrong.color, 0x0000FFu);
  EXPECT_FALSE(wrong.visible);
  EXPECT_EQ(find(ask, "EditPassword").kind, platform::ControlKind::SecretEdit);
  const platform::FormSpec add = NewPasswordFormSpec();
  EXPECT_EQ(add.caption, ConfigText(37));
  EXPECT_EQ(find(add, "Label1").text, ConfigText(38));
  EXPECT_EQ(find(add, "Label3").text, ConfigText(40));
  EXPECT_EQ(find(add, "BitBtnOk").text, ConfigText(8));
  EXPECT_EQ(find(add, "BitBtnCancel").text, ConfigText(9));
}

// This program runs with DISPLAY removed; the second round has a display
// name that no server answers (a window thread of its own probes it).
TEST(PasswordForms, WithoutADisplayTheyAnswerCancelledAndSaySo) {
  for (const bool deadDisplay : {false, true}) {
    SCOPED_TRACE(deadDisplay ? "dead display" : "DISPLAY unset");
    test::ScopedLogRecorder log;
    // Both stay empty in the first round; in the second, use installs own as the window thread
    // until the end of the iteration, which comes after DISPLAY is unset.
    std::optional<platform::UiThread> own;
    std::optional<platform::ScopedWindowThread> use;
    if (deadDisplay) {
      setenv("DISPLAY", test::DeadDisplayName().c_str(), 1);
      own.emplace();
      use.emplace(*own);
    }
    ExpectCancelledAndLogged(log);
    // Leaves DISPLAY unset for the next round and for later tests.
    unsetenv("DISPLAY");
  }
}

// Both ask functions must return no value, and each form must log its own no-display line; the
// order of the two lines is not checked.
void ExpectCancelledAndLogged(const test::ScopedLogRecorder& log) {
  EXPECT_FALSE(AskNewDevicePassword().has_value());
  EXPECT_FALSE(AskDevicePassword(OpenSslSha256("x")).has_value());
  const auto lines = log.Lines();
  EXPECT_NE(std::find(lines.begin(), lines.end(), "TFormSigDevPassword: no display, Cancel."), lines.end());
  EXPECT_NE(std::find(lines.begin(), lines.end(), "TFormAskSigDevPassword: no display, Cancel."), lines.end());
}

TEST(MessageBoxes, WithoutADisplayTheyGiveTheDefaultAnswerAndLogIt) {
  test::ScopedLogRecorder log;
  platform::MessageRequest box;
  box.caption = u"Caption";
  box.text = u"Text";
  box.buttons = platform::MessageButtons::YesNo;
  box.defaultAnswer = platform::MessageAnswer::No;
  // With no display ShowMessage returns the request's defaultAnswer, No here.
  EXPECT_EQ(platform::ShowMessage(box), platform::MessageAnswer::No);
  const auto lines = log.Lines();
  const auto shown = std::find(lines.begin(), lines.end(), "MessageBox: Caption: Text");
  ASSERT_NE(shown, lines.end());
  // The search starts at the caption line, so the default-answer line must be logged after it.
  EXPECT_NE(std::find(shown, lines.end(), "MessageBox: no display, default answer: No"), lines.end());
}

}  // namespace
}  // namespace pvpad

namespace pvpad {
namespace {

TEST(MessageBoxes, ButtonsFollowTheLanguage) {
  SetLanguage("d");
  platform::MessageButtonTexts german = platform::CurrentMessageButtonTexts();
  EXPECT_EQ(german.ok, ConfigTextOf(kLangGerman, 8));
  EXPECT_EQ(german.cancel, ConfigTextOf(kLangGerman, 9));
  // Yes is checked against a literal, while OK and Cancel come from the German config texts.
  EXPECT_EQ(german.yes, u"Ja");
  // Switching back to "gb" leaves English in place for later tests.
  SetLanguage("gb");
  EXPECT_EQ(platform::CurrentMessageButtonTexts().no, u"No");
  EXPECT_EQ(platform::CurrentMessageButtonTexts().cancel, u"Cancel");
}

TEST(MessageBoxes, CloseAnswerIsCancelWhereThereIsOne) {
  using A = platform::MessageAnswer;
  using B = platform::MessageButtons;
  struct Case {
    B buttons;
    A defaultAnswer;
    A closed;
  };
  // The close answer is Cancel whenever the buttons include Cancel; otherwise it is the default
  // answer, as the Ok and both YesNo cases show.
  for (const Case& c : {Case{B::Ok, A::Ok, A::Ok}, Case{B::OkCancel, A::Ok, A::Cancel},
                        Case{B::YesNo, A::No, A::No}, Case{B::YesNo, A::Yes, A::Yes},
                        Case{B::YesNoCancel, A::Yes, A::Cancel}, Case{B::RetryCancel, A::Retry, A::Cancel}}) {
    platform::MessageRequest r;
    r.buttons = c.buttons;
    r.defaultAnswer = c.defaultAnswer;
    EXPECT_EQ(platform::CloseAnswer(r), c.closed) << int(c.buttons);
  }
}

}  // namespace
}  // namespace pvpad


namespace pvpad {
namespace {

// Option 29 cannot be honoured on X11: the log says so once per process.
TEST(PasswordForms, DisablingTheOwnerIsLoggedOnceAsUnsupported) {
  TLibraryRoot root;
  InstallLibraryRoot(&root);
  // The parent window and the option to disable it are set on the installed root's Globals before
  // either form is asked for.
  root.Globals.ConfigParentWindow = 0x2a00001;
  root.Globals.ConfigDisableParent = true;
  test::ScopedLogRecorder log;
  AskNewDevicePassword();
  AskDevicePassword(OpenSslSha256("x"));
  // The root is uninstalled before the local root goes out of scope, so no stale pointer stays
  // installed.
  InstallLibraryRoot(nullptr);
  const auto lines = log.Lines();
  // Two forms were asked for, yet the unsupported line must appear exactly once.
  EXPECT_EQ(std::count(lines.begin(), lines.end(),
                       "Windows: disabling the owner window has no X11 counterpart; it stays enabled."),
            1);
}

}  // namespace
}  // namespace pvpad
