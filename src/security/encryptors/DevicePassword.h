#pragma once
// What the key-pair storage asks of the user and keeps for the process: the
// device password prompts (a seam the windows fill at start-up; without them
// every prompt answers Cancel), the last password entered, and the result
// type of a signing step.
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace pvpad {

enum TSignProcessResult { sprOk = 0, sprError = 1, sprCancelled = 2, sprRepeat = 3 };

// Passwords are 8-bit Windows-1252 text; none means Cancel.
struct TDevicePasswordPrompts {
  // A new password, asked twice.
  std::function<std::optional<std::string>()> AskNew;
  // The password whose raw SHA-256 is the argument.
  std::function<std::optional<std::string>(std::string_view passwordHash)> Ask;
};

// Replaces the prompts; empty members (or a default object) answer Cancel.
void SetDevicePasswordPrompts(TDevicePasswordPrompts prompts);
// True while both prompts are set.
bool DevicePasswordPromptsSet();
std::optional<std::string> PromptNewDevicePassword();
std::optional<std::string> PromptDevicePassword(std::string_view passwordHash);

// The device password entered last in this process (SigDevPasswordCache), so
// a user types it once per run. Copies are handed out; the kept one is wiped
// when replaced.
std::string SigDevPasswordCache();
void SetSigDevPasswordCache(std::string_view password);
void ClearSigDevPasswordCache();

}  // namespace pvpad
