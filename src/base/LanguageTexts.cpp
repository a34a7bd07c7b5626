/*
 * Keeps the language variables, the configuration texts and the current language code in one
 * lazily made store whose every access holds a single mutex; the free functions forward to it.
 * Lookups in the built-in tables check their index ranges and use the English entry wherever a
 * language's entry is null. SetLanguage normalises the code, maps it to an index, refills code and
 * both stores under one lock, and then updates the message box buttons. GetLV reports an unknown
 * key in an error box shown after the lock is released.
 */
#include "base/LanguageTexts.h"

#include <array>
#include <mutex>
#include <optional>

#include "base/LanguageTables.h"
#include "base/MessageButtonTexts.h"
#include "platform/Codepage.h"
#include "platform/MessageBox.h"

namespace pvpad {
namespace {

// The seven codes the setLang export accepts, after lower-casing.
constexpr std::string_view kAcceptedCodes[] = {"gb", "d", "pl", "es", "f", "nl", "it"};

class LanguageStore {
 public:
  LanguageStore() {
    // The English variables and texts exist from the first use on.
    SetVarsLocked(kLangEnglish);
    SetConfigTextsLocked(kLangEnglish);
  }

  // Linear scan with a case-insensitive comparison; the first match wins. It returns a copy, so
  // the caller holds nothing that a later Set could change.
  std::optional<std::u16string> Find(std::u16string_view key) {
    std::scoped_lock lock(mutex_);
    for (const LVEntry& e : vars_)
      if (platform::WideSameText(e.Key, key)) return e.Value;
    return std::nullopt;
  }
  void Set(std::u16string_view key, std::u16string_view value) {
    std::scoped_lock lock(mutex_);
    SetLocked(key, value);
  }
  void SetVars(int language) {
    std::scoped_lock lock(mutex_);
    SetVarsLocked(language);
  }
  LVEntries Vars() {
    std::scoped_lock lock(mutex_);
    return vars_;
  }
  std::u16string ConfigText(int index) {
    // The range check needs no lock, since it reads only a constant.
    if (index < 0 || index >= kConfigTextCount) return {};
    std::scoped_lock lock(mutex_);
    return configTexts_[size_t(index)];
  }
  std::u16string Code() {
    std::scoped_lock lock(mutex_);
    return code_;
  }
  // Code and both stores change under one lock, so a reader never sees the new code with the old
  // texts.
  void Choose(std::u16string code, int language) {
    std::scoped_lock lock(mutex_);
    code_ = std::move(code);
    SetVarsLocked(language);
    SetConfigTextsLocked(language);
  }

 private:
  // The caller must hold mutex_. It replaces the first case-insensitive match or appends, so keys
  // added only through here stay unique regardless of case.
  void SetLocked(std::u16string_view key, std::u16string_view value) {
    for (LVEntry& e : vars_) {
      if (platform::WideSameText(e.Key, key)) {
        e.Value = value;
        return;
      }
    }
    vars_.push_back(LVEntry{std::u16string(key), std::u16string(value)});
  }
  void SetVarsLocked(int language) {
    // Only the seven table keys are overwritten; variables added through SetLV keep their values
    // across language switches.
    for (int i = 0; i < kLanguageVarCount; ++i) SetLocked(LanguageVarKey(i), LanguageVarText(language, i));
  }
  void SetConfigTextsLocked(int language) {
    for (int i = 0; i < kConfigTextCount; ++i) configTexts_[size_t(i)] = ConfigTextOf(language, i);
  }

  std::mutex mutex_;
  LVEntries vars_;
  std::array<std::u16string, kConfigTextCount> configTexts_;
  std::u16string code_;
};

// Made on first use, freed when the library unloads.
LanguageStore& Store() {
  // A function-local static, so its construction is thread-safe and happens once, on the first
  // call.
  static LanguageStore store;
  return store;
}

bool ValidLanguage(int languageIndex) { return languageIndex >= 0 && languageIndex < kLanguageCount; }

}  // namespace

std::u16string_view LanguageVarCode(int languageIndex) {
  return ValidLanguage(languageIndex) ? lang::kVarCodes[languageIndex] : u"";
}

// No match gives English, so a code such as "xx" selects index 0.
int LanguageCodeToIndex(std::u16string_view code) {
  for (int i = 0; i < kLanguageCount; ++i)
    if (platform::WideSameText(lang::kVarCodes[i], code)) return i;
  return kLangEnglish;
}

int LanguageCodeToIndex(std::string_view code) { return LanguageCodeToIndex(platform::AnsiToUtf16(code)); }

std::u16string_view LanguageVarKey(int varIndex) {
  return varIndex >= 0 && varIndex < kLanguageVarCount ? lang::kVarKeys[varIndex] : u"";
}

std::u16string_view LanguageVarText(int languageIndex, int varIndex) {
  if (!ValidLanguage(languageIndex) || varIndex < 0 || varIndex >= kLanguageVarCount) return u"";
  const char16_t* text = lang::kVarTexts[languageIndex][varIndex];
  // A null entry means there is no translation, so the English text for the same variable is used.
  return text ? text : lang::kVarTexts[kLangEnglish][varIndex];
}

std::u16string_view ConfigTextOf(int languageIndex, int index) {
  if (!ValidLanguage(languageIndex) || index < 0 || index >= kConfigTextCount) return u"";
  const char16_t* text = lang::kConfigTexts[languageIndex][index];
  return text ? text : lang::kConfigTexts[kLangEnglish][index];
}

std::u16string GetLV(std::u16string_view key) {
  // Find has already released the lock here, so the box cannot block other threads' lookups while
  // it waits.
  if (auto value = Store().Find(key)) return *value;
  // Shown outside the store's lock: the box may wait for the user.
  platform::MessageRequest box;
  box.text = u"Variable not found: " + std::u16string(key);
  box.caption = u"GetLV";
  box.icon = platform::MessageIcon::Error;
  box.buttons = platform::MessageButtons::Ok;
  box.systemModal = true;
  platform::ShowMessage(box);
  return {};
}

void SetLV(std::u16string_view key, std::u16string_view value) { Store().Set(key, value); }

void SetLanguageVars(std::u16string_view code) { Store().SetVars(LanguageCodeToIndex(code)); }

LVEntries LanguageVars() { return Store().Vars(); }

std::u16string ConfigText(int index) { return Store().ConfigText(index); }

std::u16string LanguageCode() { return Store().Code(); }

std::string LanguageCodeAnsi() { return platform::Utf16ToAnsi(Store().Code()); }

// Example: "PL" lower-cases to "pl" and is accepted; "de" is not in the list and becomes "gb".
void SetLanguage(std::string_view code) {
  std::string lower = platform::AnsiLowerCase(code);
  bool accepted = false;
  for (std::string_view c : kAcceptedCodes) accepted = accepted || lower == c;
  if (!accepted) lower = "gb";
  std::u16string wide = platform::AnsiToUtf16(lower);
  // The table comparison ignores case, so the lower-case code still finds its table index.
  const int language = LanguageCodeToIndex(wide);
  Store().Choose(std::move(wide), language);
  // This runs after Choose has returned and reads the built-in tables, not the store, so it takes
  // no store lock.
  ApplyMessageButtonTexts(language);
}

}  // namespace pvpad
