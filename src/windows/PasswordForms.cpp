/*
 * Shows the two device-password forms modally and returns the entered password as Windows-1252
 * bytes. Each form's logic checks the edits on every change to enable OK and checks again on OK.
 * It keeps the accepted password until ShowForm takes it with TakePassword, which hands out a copy
 * and wipes the kept one. Every temporary copy of edit text, converted text or hash is wiped after
 * use. ShowForm adds the owner window, refuses without a display and turns any failure of the
 * modal loop into Cancel.
 */
#include "windows/PasswordForms.h"

#include <atomic>
#include <exception>
#include <utility>

#include "base/FileLog.h"
#include "base/LanguageTexts.h"
#include "state/DriverGlobals.h"
#include "platform/WindowThread.h"
#include "windows/PasswordText.h"

namespace pvpad {
namespace {

using platform::ControlKind;
using platform::ControlSpec;
using platform::FormSpec;
using platform::FormView;

constexpr uint32_t kRed = 0x000000FF;  // COLORREF

// The edit's text in Windows-1252 into `out`, its UTF-8 copy wiped; false
// when empty or not representable.
bool ReadPassword(const FormView& view, std::string_view control, std::string& out) {
  // The UTF-8 copy is wiped on every path, including when the conversion fails.
  std::string utf8 = view.Text(control);
  bool ok = false;
  if (!utf8.empty()) {
    if (auto ansi = PasswordToAnsi(utf8)) {
      // After the swap the converted optional holds out's former content, which the next line
      // wipes.
      out.swap(*ansi);
      platform::WipeString(*ansi);
      ok = true;
    }
  }
  platform::WipeString(utf8);
  return ok;
}

// Hands the kept password out and forgets it.
std::optional<std::string> Take(std::string& password, bool& has) {
  std::optional<std::string> out;
  // Copies the password out before wiping, so the caller gets it once; a second call returns none.
  if (has) out.emplace(password);
  platform::WipeString(password);
  has = false;
  return out;
}

ControlSpec Control(const char* name, ControlKind kind, int x, int y, int w, int h, std::u16string text = {}) {
  return PlaceControl(name, kind, x, y, w, h, std::move(text));
}

// The owner window (option 28) and the option to disable it (29), which X11
// has no counterpart for: said once in the log.
void ApplyOwner(FormSpec& spec) {
  DriverGlobals* installed = InstalledGlobals();
  if (!installed) return;
  DriverGlobals& g = *installed;
  // The owner comes from the installed driver globals; without them this function leaves the
  // form's owner unchanged.
  spec.owner = uint64_t(g.ConfigParentWindow.load());
  // Static, so the note appears once per process however many forms are shown.
  static std::atomic<bool> disableLogged{false};
  if (g.ConfigDisableParent.load() && !disableLogged.exchange(true))
    GetFileLog().AddLine("Windows: disabling the owner window has no X11 counterpart; it stays enabled.");
}

template <class Logic>
std::optional<std::string> ShowForm(const char* formName, FormSpec spec, Logic& logic) {
  ApplyOwner(spec);
  const std::string name(formName);
  // Without a display the form is never shown and the result is Cancel.
  if (!platform::CurrentWindowThread().HasDisplay()) {
    GetFileLog().AddLine(name + ": no display, Cancel.");
    return std::nullopt;
  }
  platform::ModalResult result = platform::ModalResult::Cancel;
  try {
    result = platform::ShowModalForm(spec, logic);
  } catch (const std::exception& e) {
    // An exception from the modal loop is logged and leaves the result at Cancel, so no password
    // is returned.
    GetFileLog().AddLine(name + ": " + e.what());
  }
  std::optional<std::string> password;
  // Only an OK result takes the password; the log line says OK only when a password came back.
  if (result == platform::ModalResult::Ok) password = logic.TakePassword();
  GetFileLog().AddLine(name + (password ? ": OK." : ": Cancel."));
  return password;
}

}  // namespace

FormSpec NewPasswordFormSpec() {
  FormSpec spec;
  spec.caption = ConfigText(37);
  spec.width = 400;
  spec.height = 305;
  spec.controls = {
      Control("Image1", ControlKind::QuestionIcon, 10, 10, 50, 50),
      Control("Label1", ControlKind::Label, 70, 10, 320, 140, ConfigText(38)),
      Control("Label2", ControlKind::Label, 70, 155, 320, 20, ConfigText(39)),
      Control("EditPassword1", ControlKind::SecretEdit, 70, 175, 320, 25),
      Control("Label3", ControlKind::Label, 70, 210, 320, 20, ConfigText(40)),
      Control("EditPassword2", ControlKind::SecretEdit, 70, 230, 320, 25),
      Control("BitBtnOk", ControlKind::OkButton, 200, 270, 90, 25, ConfigText(8)),
      Control("BitBtnCancel", ControlKind::CancelButton, 300, 270, 90, 25, ConfigText(9)),
  };
  return spec;
}

FormSpec AskPasswordFormSpec() {
  FormSpec spec;
  spec.caption = ConfigText(41);
  spec.width = 400;
  spec.height = 170;
  ControlSpec wrong = Control("LabelWrongPassword", ControlKind::Label, 70, 105, 320, 20, ConfigText(44));
  wrong.bold = true;
  wrong.color = kRed;
  // Hidden until OK is pressed with a wrong password; any change to the edit hides it again.
  wrong.visible = false;
  spec.controls = {
      Control("Image1", ControlKind::QuestionIcon, 10, 10, 50, 50),
      Control("Label1", ControlKind::Label, 70, 10, 320, 40, ConfigText(42)),
      Control("Label2", ControlKind::Label, 70, 55, 320, 20, ConfigText(43)),
      Control("EditPassword", ControlKind::SecretEdit, 70, 75, 320, 25),
      wrong,
      Control("BitBtnOk", ControlKind::OkButton, 200, 135, 90, 25, ConfigText(8)),
      Control("BitBtnCancel", ControlKind::CancelButton, 300, 135, 90, 25, ConfigText(9)),
  };
  return spec;
}

TSigDevPasswordLogic::~TSigDevPasswordLogic() { platform::WipeString(password_); }

bool TSigDevPasswordLogic::Acceptable(FormView& view, std::string& out) const {
  std::string first = view.Text("EditPassword1");
  std::string second = view.Text("EditPassword2");
  // Compared before converting, so two entries that differ never enable OK; an empty first edit
  // fails in ReadPassword.
  const bool same = first == second;
  platform::WipeString(first);
  platform::WipeString(second);
  return same && ReadPassword(view, "EditPassword1", out);
}

void TSigDevPasswordLogic::Shown(FormView& view) { Changed(view, {}); }

void TSigDevPasswordLogic::Changed(FormView& view, std::string_view) {
  std::string password;
  // Recomputed on each change, so OK is enabled just while both edits agree and convert.
  view.SetEnabled("BitBtnOk", Acceptable(view, password));
  platform::WipeString(password);
}

bool TSigDevPasswordLogic::OkPressed(FormView& view) {
  std::string password;
  if (!Acceptable(view, password)) return false;
  // A password kept by an earlier OK is wiped before the new one replaces it.
  platform::WipeString(password_);
  password_.swap(password);
  hasPassword_ = true;
  return true;
}

std::optional<std::string> TSigDevPasswordLogic::TakePassword() { return Take(password_, hasPassword_); }

TAskSigDevPasswordLogic::~TAskSigDevPasswordLogic() { platform::WipeString(password_); }

void TAskSigDevPasswordLogic::Shown(FormView& view) {
  std::string password;
  view.SetEnabled("BitBtnOk", ReadPassword(view, "EditPassword", password));
  platform::WipeString(password);
}

void TAskSigDevPasswordLogic::Changed(FormView& view, std::string_view) {
  view.SetVisible("LabelWrongPassword", false);
  Shown(view);
}

bool TAskSigDevPasswordLogic::OkPressed(FormView& view) {
  std::string password;
  if (!ReadPassword(view, "EditPassword", password)) return false;
  std::string hash = PasswordHash(password);
  // FPasswordHash holds the raw 32-byte digest, so the comparison is byte for byte against
  // PasswordHash of the converted text.
  const bool right = hash == FPasswordHash;
  platform::WipeString(hash);
  if (!right) {
    platform::WipeString(password);
    // A wrong password returns false with the warning shown and nothing stored.
    view.SetVisible("LabelWrongPassword", true);
    return false;
  }
  platform::WipeString(password_);
  password_.swap(password);
  hasPassword_ = true;
  return true;
}

std::optional<std::string> TAskSigDevPasswordLogic::TakePassword() { return Take(password_, hasPassword_); }

std::optional<std::string> AskNewDevicePassword() {
  TSigDevPasswordLogic logic;
  return ShowForm("TFormSigDevPassword", NewPasswordFormSpec(), logic);
}

std::optional<std::string> AskDevicePassword(std::string_view passwordHash) {
  TAskSigDevPasswordLogic logic(passwordHash);
  return ShowForm("TFormAskSigDevPassword", AskPasswordFormSpec(), logic);
}

}  // namespace pvpad
