/*
 * Combines OK and Cancel from the configuration texts with a fixed Yes, No and Retry table for the
 * language, and passes them to the platform's message boxes.
 */
#include "base/MessageButtonTexts.h"

#include "base/LanguageTexts.h"
#include "platform/MessageBox.h"

namespace pvpad {
namespace {

// Yes, No and Retry per language (OK and Cancel are configuration texts 8 and 9).
struct ExtraButtons {
  const char16_t* yes;
  const char16_t* no;
  const char16_t* retry;
};

constexpr ExtraButtons kExtra[kLanguageCount] = {
    {u"Yes", u"No", u"Retry"},         {u"Ja", u"Nein", u"Wiederholen"}, {u"S\u00ed", u"No", u"Reintentar"},
    {u"Tak", u"Nie", u"Pon\u00f3w"},   {u"Oui", u"Non", u"R\u00e9essayer"}, {u"Ja", u"Nee", u"Opnieuw"},
    {u"S\u00ec", u"No", u"Riprova"},
};

}  // namespace

void ApplyMessageButtonTexts(int languageIndex) {
  // An out-of-range index uses English rather than reading outside kExtra.
  if (languageIndex < 0 || languageIndex >= kLanguageCount) languageIndex = kLangEnglish;
  const ExtraButtons& e = kExtra[languageIndex];
  platform::MessageButtonTexts texts;
  // ConfigTextOf falls back to English when the language has no text for the entry.
  texts.ok = std::u16string(ConfigTextOf(languageIndex, 8));
  texts.cancel = std::u16string(ConfigTextOf(languageIndex, 9));
  texts.yes = e.yes;
  texts.no = e.no;
  texts.retry = e.retry;
  platform::SetMessageButtonTexts(texts);
}

}  // namespace pvpad
