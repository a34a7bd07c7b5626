#include "security/encryptors/DevicePassword.h"

#include <mutex>

#include "security/keys/EncKey.h"

namespace pvpad {
namespace {

// Process-wide, from first use to exit: the prompts and the cache outlive
// every start-up, as the password a user typed does.
struct TDevicePasswordState {
  std::mutex Lock;
  TDevicePasswordPrompts Prompts;
  std::string Cache;
  ~TDevicePasswordState() { WipeBytes(Cache.data(), Cache.size()); }
};

TDevicePasswordState& State() {
  static TDevicePasswordState state;
  return state;
}

void WipeInto(std::string& target, std::string_view value) {
  WipeBytes(target.data(), target.size());
  target.assign(value);
}

}  // namespace

void SetDevicePasswordPrompts(TDevicePasswordPrompts prompts) {
  TDevicePasswordState& s = State();
  TDevicePasswordPrompts old;
  {
    std::scoped_lock hold(s.Lock);
    old = std::move(s.Prompts);
    s.Prompts = std::move(prompts);
  }
  // The old functions are destroyed outside the lock.
}

bool DevicePasswordPromptsSet() {
  TDevicePasswordState& s = State();
  std::scoped_lock hold(s.Lock);
  return s.Prompts.AskNew && s.Prompts.Ask;
}

std::optional<std::string> PromptNewDevicePassword() {
  TDevicePasswordState& s = State();
  std::function<std::optional<std::string>()> ask;
  {
    std::scoped_lock hold(s.Lock);
    ask = s.Prompts.AskNew;
  }
  if (!ask) return std::nullopt;
  return ask();  // a modal window: never under the lock
}

std::optional<std::string> PromptDevicePassword(std::string_view passwordHash) {
  TDevicePasswordState& s = State();
  std::function<std::optional<std::string>(std::string_view)> ask;
  {
    std::scoped_lock hold(s.Lock);
    ask = s.Prompts.Ask;
  }
  if (!ask) return std::nullopt;
  return ask(passwordHash);
}

std::string SigDevPasswordCache() {
  TDevicePasswordState& s = State();
  std::scoped_lock hold(s.Lock);
  return s.Cache;
}

void SetSigDevPasswordCache(std::string_view password) {
  TDevicePasswordState& s = State();
  std::scoped_lock hold(s.Lock);
  WipeInto(s.Cache, password);
}

void ClearSigDevPasswordCache() { SetSigDevPasswordCache({}); }

}  // namespace pvpad
