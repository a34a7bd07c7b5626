/*
 * Tests the language tables. SetLanguage picks a language from a short code and fills two
 * process-wide stores: the indexed configuration texts read by ConfigText, and the keyed variables
 * read by GetLV and changed by SetLV. ConfigTextOf and LanguageVarText read the tables directly,
 * so the tests compare the live stores against them. They also check which entries each language
 * translates, that every text survives the 8-bit conversion and keeps its accelerator marks, and
 * that a reading thread never sees a half-switched text. Tests that change the language set
 * English again at the end, because later tests share the stores.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <string>
#include <thread>

#include "base/LanguageTexts.h"
#include "platform/Codepage.h"
#include "platform/MessageBox.h"
#include "platform/testing/RecordingMessageSink.h"

namespace pvpad {
namespace {

// Converts UTF-16 text to UTF-8 so it can go into gtest messages and std::string comparisons.
std::string U8(std::u16string_view s) { return platform::Utf16ToUtf8(s); }

// Installs a recording message sink for one test.
class ScopedMessageSink {
 public:
  // Installs the sink on construction and removes it on destruction, so only message boxes
  // requested during one test are recorded.
  ScopedMessageSink() { platform::InstallMessageSink(&sink); }
  ~ScopedMessageSink() { platform::InstallMessageSink(nullptr); }
  // Each box requested while the sink is installed is appended to sink.shown.
  platform::RecordingMessageSink sink;
};

// After SetLanguage(code): the language chosen and the stored code.
struct CodeCase {
  const char* code;
  int language;
  const char16_t* stored;
};

// Codes match regardless of case, but only as whole codes. German is "d" and French "f", so "de"
// and "fr" fall back to English, as do empty, unknown and non-ASCII codes. The stored code is
// lower case, and it is "gb" whenever English was chosen as a fallback.
const CodeCase kCodeCases[] = {
    {"gb", kLangEnglish, u"gb"},  {"GB", kLangEnglish, u"gb"},  {"d", kLangGerman, u"d"},
    {"D", kLangGerman, u"d"},     {"DE", kLangEnglish, u"gb"},  {"de", kLangEnglish, u"gb"},
    {"", kLangEnglish, u"gb"},    {"es", kLangSpanish, u"es"},  {"pl", kLangPolish, u"pl"},
    {"f", kLangFrench, u"f"},     {"fr", kLangEnglish, u"gb"},  {"nl", kLangDutch, u"nl"},
    {"it", kLangItalian, u"it"},  {"IT", kLangItalian, u"it"},  {"xx", kLangEnglish, u"gb"},
    {"\xC4", kLangEnglish, u"gb"},
};

TEST(LanguageTexts, SetLanguageFillsBothStoresCompletely) {
  // Switching from every language to every other leaves nothing of the previous one.
  for (const CodeCase& from : kCodeCases) {
    for (const CodeCase& to : kCodeCases) {
      SetLanguage(from.code);
      SetLanguage(to.code);
      SCOPED_TRACE(std::string("from '") + from.code + "' to '" + to.code + "'");
      EXPECT_EQ(LanguageCode(), to.stored);
      EXPECT_EQ(LanguageCodeAnsi(), U8(to.stored));
      for (int i = 0; i < kConfigTextCount; ++i) EXPECT_EQ(ConfigText(i), ConfigTextOf(to.language, i)) << i;
      for (int v = 0; v < kLanguageVarCount; ++v)
        EXPECT_EQ(GetLV(LanguageVarKey(v)), LanguageVarText(to.language, v)) << U8(LanguageVarKey(v));
    }
  }
}

TEST(LanguageTexts, EveryLanguageAssignsEveryEntry) {
  for (int lang = 0; lang < kLanguageCount; ++lang) {
    for (int i = 0; i < kConfigTextCount; ++i) EXPECT_FALSE(ConfigTextOf(lang, i).empty()) << lang << "/" << i;
    for (int v = 0; v < kLanguageVarCount; ++v) EXPECT_FALSE(LanguageVarText(lang, v).empty()) << lang << "/" << v;
  }
  // Indexes outside the tables give empty text instead of failing.
  EXPECT_EQ(ConfigText(-1), u"");
  EXPECT_EQ(ConfigText(kConfigTextCount), u"");
  EXPECT_EQ(ConfigTextOf(kLanguageCount, 0), u"");
  EXPECT_EQ(LanguageVarText(0, kLanguageVarCount), u"");
}

// Which configuration texts each language translates; the others are English.
std::set<int> Range(int first, int last, std::set<int> except) {
  std::set<int> r;
  // For example, Range(0, 44, {7, 8}) is the indexes 0 to 44 inclusive, except 7 and 8.
  for (int i = first; i <= last; ++i)
    if (!except.count(i)) r.insert(i);
  return r;
}

TEST(LanguageTexts, TranslatedAndEnglishConfigEntries) {
  // Index 0 is English itself and has nothing to compare against. Every other language must differ
  // from English on exactly its listed indexes and equal it everywhere else, so a translation
  // appearing where English is expected fails as well.
  const std::set<int> translated[kLanguageCount] = {
      {},
      Range(0, 44, {7, 8}),      // German
      Range(0, 32, {7, 8}),      // Spanish
      Range(0, 29, {7, 8, 22}),  // Polish
      Range(0, 32, {8}),         // French
      Range(0, 29, {7, 8}),      // Dutch
      Range(0, 36, {7, 8}),      // Italian
  };
  for (int lang = 1; lang < kLanguageCount; ++lang) {
    for (int i = 0; i < kConfigTextCount; ++i) {
      SCOPED_TRACE(std::to_string(lang) + "/" + std::to_string(i));
      if (translated[lang].count(i))
        EXPECT_NE(ConfigTextOf(lang, i), ConfigTextOf(kLangEnglish, i));
      else
        EXPECT_EQ(ConfigTextOf(lang, i), ConfigTextOf(kLangEnglish, i));
    }
  }
}

TEST(LanguageTexts, TranslatedAndEnglishVariables) {
  // Variable 6 stays English in every language, and variable 3 is translated only by German and
  // Italian.
  const int kFiveSecHID = 3, kStrError9 = 6;
  for (int lang = 1; lang < kLanguageCount; ++lang) {
    const bool translatesHid = lang == kLangGerman || lang == kLangItalian;
    for (int v = 0; v < kLanguageVarCount; ++v) {
      SCOPED_TRACE(std::to_string(lang) + "/" + U8(LanguageVarKey(v)));
      const bool english = v == kStrError9 || (v == kFiveSecHID && !translatesHid);
      if (english)
        EXPECT_EQ(LanguageVarText(lang, v), LanguageVarText(kLangEnglish, v));
      else
        EXPECT_NE(LanguageVarText(lang, v), LanguageVarText(kLangEnglish, v));
    }
  }
}

TEST(LanguageTexts, GivenTextsVerbatim) {
  struct VarCase {
    int lang;
    const char16_t* key;
    const char16_t* text;
  };
  const VarCase vars[] = {
      {kLangEnglish, u"ReqID", u"requires the ID of your signature pad."},
      {kLangEnglish, u"fiveSecHID",
       u"Press the \"Sync Pad - ID\" button on the display of your pad until a confirmation is displayed."},
      {kLangEnglish, u"strError9", u"Error code 9."},
      {kLangGerman, u"Pwait", u"Bitte warten..."},
      {kLangGerman, u"PadIDstr", u"Pad-Identifikation"},
      {kLangGerman, u"ReqID", u"benötigt die ID Ihres Signatur-Pads."},
      {kLangItalian, u"Pwait", u"Attendere..."},
      {kLangDutch, u"Pwait", u"Een ogenblik a.u.b. ..."},
      {kLangSpanish, u"Pwait", u"Espere un momento..."},
      {kLangFrench, u"Pwait", u"Veuillez patientez..."},
      {kLangPolish, u"Pwait", u"prosze czekac..."},
      {kLangGerman, u"strError9", u"Error code 9."},
  };
  for (const VarCase& c : vars) {
    int v = 0;
    while (v < kLanguageVarCount && LanguageVarKey(v) != c.key) ++v;
    ASSERT_LT(v, kLanguageVarCount) << U8(c.key);
    EXPECT_EQ(LanguageVarText(c.lang, v), c.text) << c.lang << " " << U8(c.key);
  }
  struct TextCase {
    int lang, index;
    const char16_t* text;
  };
  // The exact texts fix details such as the doubled blank in entry 29 and the \r line breaks, so
  // any change to these table entries is noticed.
  const TextCase texts[] = {
      {kLangEnglish, 17,
       u"No more signature Pads has been found! Press OK\rto save the settings of the last pad that has been found."},
      {kLangEnglish, 29,
       u"A  Wintab signature device has been found. Please choose the right device type below and press \"OK\" to "
       u"save the settings."},
      {kLangEnglish, 33, u"Unable to close signature device properly.\rPlease make sure the device is connected."},
      {kLangGerman, 0, u"Gratulation !"},
      {kLangGerman, 10, u"Schließen"},
      {kLangGerman, 7, u"Stop"},
      {kLangItalian, 0, u"Congratulazioni"},
      {kLangFrench, 0, u"Félicitations"},
      {kLangFrench, 7, u"Arrêter"},
      {kLangDutch, 0, u"Proficiat"},
      {kLangSpanish, 0, u"¡Enhorabuena!"},
      {kLangPolish, 0, u"Gratulacje"},
      {kLangPolish, 7, u"Stop"},
      {kLangPolish, 22, u"Next >"},
  };
  for (const TextCase& c : texts) EXPECT_EQ(ConfigTextOf(c.lang, c.index), c.text) << c.lang << "/" << c.index;
}

TEST(LanguageTexts, AfterPolishEntrySevenReadsStop) {
  // Polish leaves entry 7 untranslated in the table, so the live store holds the English word.
  SetLanguage("pl");
  EXPECT_EQ(ConfigText(7), u"Stop");
  // Sets English again for the tests that follow, because the language is process-wide.
  SetLanguage("gb");
}

TEST(LanguageTexts, TextsFitTheirDisplays) {
  for (int lang = 0; lang < kLanguageCount; ++lang) {
    auto check = [&](std::u16string_view text, const std::string& what) {
      // Every text has a Windows-1252 form (dialogs and pads take 8-bit text).
      const std::string ansi = platform::Utf16ToAnsi(text);
      EXPECT_EQ(platform::AnsiToUtf16(ansi), text) << what;
      if (lang == kLangPolish) {
        for (char16_t c : text) EXPECT_LT(c, 0x80) << what << ": Polish without diacritics";
      }
    };
    for (int i = 0; i < kConfigTextCount; ++i) check(ConfigTextOf(lang, i), std::to_string(lang) + "/" + std::to_string(i));
    for (int v = 0; v < kLanguageVarCount; ++v) check(LanguageVarText(lang, v), std::to_string(lang) + "/var" + std::to_string(v));
  }
}

// Positions of single "&" accelerator marks ("&&" shows one "&").
int AcceleratorCount(std::u16string_view s) {
  int n = 0;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] != u'&') continue;
    // A doubled mark counts as one literal "&" and is skipped, so "a&&b&c" counts 1.
    if (i + 1 < s.size() && s[i + 1] == u'&') {
      ++i;
      continue;
    }
    ++n;
  }
  return n;
}

TEST(LanguageTexts, CaptionsKeepTheirMarksAndLayout) {
  for (int lang = 0; lang < kLanguageCount; ++lang) {
    SCOPED_TRACE(lang);
    // Entries 12 to 14 carry exactly one accelerator in every language and all other entries none,
    // so a stray "&" in a translation is caught.
    for (int i : {12, 13, 14}) EXPECT_EQ(AcceleratorCount(ConfigTextOf(lang, i)), 1) << i;
    for (int i = 0; i < kConfigTextCount; ++i)
      if (i < 12 || i > 14) {
        EXPECT_EQ(AcceleratorCount(ConfigTextOf(lang, i)), 0) << i;
      }
    // Entry 36 contains this text with its doubled mark in every language.
    EXPECT_NE(ConfigTextOf(lang, 36).find(u"Zuza&&Zov"), std::u16string::npos);
    for (int i : {17, 33}) EXPECT_NE(ConfigTextOf(lang, i).find(u'\r'), std::u16string::npos) << i;
    // The button text of entry 22 is what entry 21 tells the user to press.
    std::u16string next(ConfigTextOf(lang, 22));
    ASSERT_GE(next.size(), 2u);
    // The last two characters are dropped and the rest is quoted: Polish entry 22 is "Next >", so
    // entry 21 must contain "\"Next\"".
    next = u"\"" + next.substr(0, next.size() - 2) + u"\"";
    EXPECT_NE(ConfigTextOf(lang, 21).find(next), std::u16string::npos) << U8(next);
  }
  for (int lang : {kLangGerman, kLangItalian}) {
    // German and Italian entry 36 names the captions of entries 34 and 35 in square brackets, so
    // renaming either caption means changing that sentence too.
    const std::u16string_view t = ConfigTextOf(lang, 36);
    EXPECT_NE(t.find(u"\"Zuza&&Zov\""), std::u16string::npos);
    EXPECT_NE(t.find(u"\r\r"), std::u16string::npos);
    // Both buttons named in square brackets, by their translated captions.
    EXPECT_NE(t.find(u"[" + std::u16string(ConfigTextOf(lang, 35)) + u"]"), std::u16string::npos);
    EXPECT_NE(t.find(u"[" + std::u16string(ConfigTextOf(lang, 34)) + u"]"), std::u16string::npos);
  }
}

TEST(LanguageTexts, CodeToIndexIgnoresCase) {
  // Unknown or over-long codes give 0, which is English, so "de" and "GBX" cannot be told apart
  // from "gb" here.
  const std::pair<const char*, int> cases[] = {{"GB", 0}, {"gb", 0}, {"d", 1},  {"Es", 2}, {"pl", 3}, {"F", 4},
                                               {"nl", 5}, {"iT", 6}, {"de", 0}, {"", 0},   {"GBX", 0}};
  for (const auto& [code, index] : cases) {
    EXPECT_EQ(LanguageCodeToIndex(std::string_view(code)), index) << code;
    // The UTF-16 overload must agree with the narrow one.
    EXPECT_EQ(LanguageCodeToIndex(platform::AnsiToUtf16(code)), index) << code;
  }
  // LanguageVarCode(i) maps back to i for each language, so the code table and the index order
  // agree.
  for (int i = 0; i < kLanguageCount; ++i) EXPECT_EQ(LanguageCodeToIndex(LanguageVarCode(i)), i);
}

TEST(LanguageTexts, SetLVReplacesWithoutRegardToCaseOrAppends) {
  SetLanguage("gb");
  // The count taken before shows that replacing a key does not grow the list while a new key does.
  const size_t before = LanguageVars().size();
  SetLV(u"PWAIT", u"One moment");
  EXPECT_EQ(GetLV(u"pwait"), u"One moment");
  EXPECT_EQ(LanguageVars().size(), before);
  // The entry keeps its original key spelling.
  bool found = false;
  // Matching ignores case, but the stored key keeps the table's spelling "Pwait".
  for (const LVEntry& e : LanguageVars()) found = found || (e.Key == u"Pwait" && e.Value == u"One moment");
  EXPECT_TRUE(found);

  SetLV(u"HostGreeting", u"Hello");
  EXPECT_EQ(LanguageVars().size(), before + 1);
  // New keys are appended at the end.
  EXPECT_EQ(LanguageVars().back().Key, u"HostGreeting");
  EXPECT_EQ(GetLV(u"hostgreeting"), u"Hello");

  // A language switch sets the seven table keys again and leaves the host's own.
  SetLanguage("d");
  EXPECT_EQ(GetLV(u"Pwait"), u"Bitte warten...");
  EXPECT_EQ(GetLV(u"HostGreeting"), u"Hello");
  // SetLanguageVars takes a UTF-16 code and resets the table variables, here to English.
  SetLanguageVars(u"gb");
  EXPECT_EQ(GetLV(u"Pwait"), u"Please wait...");
  SetLanguage("gb");
}

TEST(LanguageTexts, UnknownVariableShowsErrorBoxAndGivesEmpty) {
  SetLanguage("gb");
  ScopedMessageSink box;
  // An unknown key gives empty text and requests an error box through the installed sink.
  EXPECT_EQ(GetLV(u"NoSuchKey"), u"");
  ASSERT_EQ(box.sink.shown.size(), 1u);
  const platform::MessageRequest& r = box.sink.shown[0];
  EXPECT_EQ(r.text, u"Variable not found: NoSuchKey");
  EXPECT_EQ(r.caption, u"GetLV");
  EXPECT_EQ(r.icon, platform::MessageIcon::Error);
  EXPECT_EQ(r.buttons, platform::MessageButtons::Ok);
  EXPECT_TRUE(r.systemModal);

  EXPECT_EQ(GetLV(u"NoSuchKey"), u"");
  EXPECT_EQ(box.sink.shown.size(), 2u);  // once per call
  // A known key, given here in lower case, raises no box.
  EXPECT_EQ(GetLV(u"reqid"), u"requires the ID of your signature pad.");
  EXPECT_EQ(box.sink.shown.size(), 2u);
}

TEST(LanguageTexts, SwitchingWhileWindowsReadGivesWholeTexts) {
  // A host may choose the language while a window reads its captions: every
  // read is a complete text of one language, never a torn one.
  std::set<std::u16string> valid0, validPwait;
  // Collects every language's text for entry 0 and for variable 5, the only values a read may
  // return while the language changes.
  for (int lang = 0; lang < kLanguageCount; ++lang) {
    valid0.insert(std::u16string(ConfigTextOf(lang, 0)));
    validPwait.insert(std::u16string(LanguageVarText(lang, 5)));
  }
  std::atomic<bool> stop{false};
  std::atomic<int> bad{0};
  std::thread reader([&] {
    while (!stop.load()) {
      // A torn or mixed string would be missing from these sets and is counted as bad.
      if (!valid0.count(ConfigText(0))) bad.fetch_add(1);
      if (!validPwait.count(GetLV(u"Pwait"))) bad.fetch_add(1);
    }
  });
  const char* codes[] = {"gb", "d", "es", "pl", "f", "nl", "it"};
  // Makes 200 switches, cycling through all seven codes while the reader keeps reading.
  for (int round = 0; round < 200; ++round) SetLanguage(codes[round % 7]);
  stop.store(true);
  reader.join();
  EXPECT_EQ(bad.load(), 0);
  // Sets English again for the tests that follow.
  SetLanguage("gb");
}

}  // namespace
}  // namespace pvpad
