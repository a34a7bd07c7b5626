#pragma once
// The device-password forms: a new password for a new signature device
// (TFormSigDevPassword) and the password of a known one (TFormAskSigDevPassword).
// Passwords are never logged or kept here; the log says OK or Cancel only.
#include <optional>
#include <string>
#include <string_view>

#include "platform/Form.h"

namespace pvpad {

// Asks for a new password twice; the 8-bit (Windows-1252) password, or none
// when cancelled or there is no display. The caller wipes it after use.
std::optional<std::string> AskNewDevicePassword();
// Asks for the password whose raw SHA-256 is `passwordHash` until it is
// entered or the form is cancelled.
std::optional<std::string> AskDevicePassword(std::string_view passwordHash);

// The forms' controls and texts in the current language.
platform::FormSpec NewPasswordFormSpec();
platform::FormSpec AskPasswordFormSpec();

// The logic of the new-password form: OK while the first edit is not empty,
// both edits hold the same text and that text fits Windows-1252.
class TSigDevPasswordLogic final : public platform::FormLogic {
 public:
  ~TSigDevPasswordLogic() override;
  void Shown(platform::FormView& view) override;
  void Changed(platform::FormView& view, std::string_view control) override;
  bool OkPressed(platform::FormView& view) override;
  std::optional<std::string> TakePassword();

 private:
  // True with the 8-bit password in `out` when OK may be pressed.
  bool Acceptable(platform::FormView& view, std::string& out) const;
  std::string password_;
  bool hasPassword_ = false;
};

// The logic of the ask form: OK while the edit is not empty and fits
// Windows-1252; a change hides "Wrong password!"; OK compares the hash.
class TAskSigDevPasswordLogic final : public platform::FormLogic {
 public:
  explicit TAskSigDevPasswordLogic(std::string_view passwordHash) : FPasswordHash(passwordHash) {}
  ~TAskSigDevPasswordLogic() override;
  void Shown(platform::FormView& view) override;
  void Changed(platform::FormView& view, std::string_view control) override;
  bool OkPressed(platform::FormView& view) override;
  std::optional<std::string> TakePassword();

 private:
  std::string FPasswordHash;
  std::string password_;
  bool hasPassword_ = false;
};

}  // namespace pvpad
