#pragma once
// The two text stores of the windows, message boxes and pad prompts: the
// language variables (a small key-to-text table read by key) and the 45
// configuration texts of the configuration windows, the password dialogs and
// the pad-identity messages.
//
// Both stores are made on first use, holding English: the variables the
// English table, the configuration texts the English texts (so no window ever
// shows an empty caption, even before start-up chooses the language). They
// live until the library unloads. Every access takes the store's lock, so a
// host that switches the language while a window reads its texts sees either
// the old or the new text, never a torn one.
#include <string>
#include <string_view>
#include <vector>

namespace pvpad {

// Languages by index.
enum LanguageIndex : int {
  kLangEnglish = 0,
  kLangGerman = 1,
  kLangSpanish = 2,
  kLangPolish = 3,
  kLangFrench = 4,
  kLangDutch = 5,
  kLangItalian = 6,
};
constexpr int kLanguageCount = 7;
constexpr int kConfigTextCount = 45;
constexpr int kLanguageVarCount = 7;

struct LVEntry {
  std::u16string Key;
  std::u16string Value;
};
using LVEntries = std::vector<LVEntry>;

// The code of a language in the variable table: "GB", "D", "ES", "PL", "F", "NL", "IT".
std::u16string_view LanguageVarCode(int languageIndex);
// The index of the table code equal to `code` without regard to case; 0 (English) when none is.
int LanguageCodeToIndex(std::u16string_view code);
int LanguageCodeToIndex(std::string_view code);  // 8-bit (Windows-1252) code

// The value of the first variable whose key equals `key` without regard to
// case. An unknown key shows a system-modal error box (caption "GetLV", text
// "Variable not found: " and the key) and gives "".
std::u16string GetLV(std::u16string_view key);
// Replaces the value of the variable with that key (case ignored) or appends one.
void SetLV(std::u16string_view key, std::u16string_view value);
// SetLV for each of the seven keys of the language LanguageCodeToIndex(code).
void SetLanguageVars(std::u16string_view code);
// A copy of every variable, in insertion order.
LVEntries LanguageVars();

// Configuration text `index` (0 to 44) in the current language; "" outside that range.
std::u16string ConfigText(int index);
// The current language code: "" until SetLanguage has run, then one of
// "gb", "d", "pl", "es", "f", "nl", "it".
std::u16string LanguageCode();
std::string LanguageCodeAnsi();

// The body of the setLang export: lower-cases the 8-bit code (Windows-1252
// rules), falls back to "gb" for any code other than the seven, stores it as
// the current language code and fills both stores with that language.
void SetLanguage(std::string_view code);

// The built-in tables, for the windows and for tests. Index ranges are checked:
// an index outside them gives "".
std::u16string_view LanguageVarKey(int varIndex);
std::u16string_view LanguageVarText(int languageIndex, int varIndex);
std::u16string_view ConfigTextOf(int languageIndex, int index);

}  // namespace pvpad
