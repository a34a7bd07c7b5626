#pragma once
// The built-in text tables behind LanguageTexts.h; a null text has no
// translation and shows the English one.
#include "base/LanguageTexts.h"

namespace pvpad::lang {

extern const char16_t* const kVarKeys[kLanguageVarCount];
extern const char16_t* const kVarCodes[kLanguageCount];
extern const char16_t* const kVarTexts[kLanguageCount][kLanguageVarCount];
extern const char16_t* const* const kConfigTexts[kLanguageCount];

}  // namespace pvpad::lang
