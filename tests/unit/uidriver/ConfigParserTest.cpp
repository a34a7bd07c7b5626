// The dialog configuration vocabulary: what each small document gives, and
// the errors with their places.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ConfigParser.h"

namespace vgui {
namespace {

// The 26-character prefix puts the body's first element at column 27 in error messages.
std::string Wrap(const std::string& dialogBody) { return "<dialogs><dialog name=\"d\">" + dialogBody + "</dialog></dialogs>"; }

struct TVariableCase {
  const char* what;
  std::string xml;
  // Dialog variables first, then each state's, in document order.
  std::vector<uint64_t> ids;
  std::vector<std::u16string> values;
};

// Flattens the variables in the same order as the ids in TVariableCase.
std::vector<std::pair<uint64_t, std::u16string>> AllVariables(const TConfiguration& config) {
  std::vector<std::pair<uint64_t, std::u16string>> all;
  for (const TDialogDef& dialog : config.dialogs) {
    for (const TVariableDef& v : dialog.variables) all.emplace_back(v.id, v.value);
    for (const TStateDef& state : dialog.states)
      for (const TVariableDef& v : state.variables) all.emplace_back(v.id, v.value);
  }
  return all;
}

TEST(ConfigParser, VariablesGetTheirIdsAndValues) {
  // Given id 2 is kept, so b takes the lowest free id 1 and c takes 3; 0x100000005 is 2^32 + 5 =
  // 4294967301; the largest decimal is 2^64 − 1; the second dialog's v gets 2.
  const TVariableCase cases[] = {
      {"ids in document order", Wrap("<variable name=\"a\" value=\"1\"/><state name=\"s\"><variable name=\"b\"/></state>"),
       {1, 2}, {u"1", u""}},
      {"given ids are kept, the others fill the gaps",
       Wrap("<variable name=\"a\" id=\"2\"/><variable name=\"b\"/><variable name=\"c\"/>"), {2, 1, 3}, {u"", u"", u""}},
      {"hexadecimal above 2^32", Wrap("<variable name=\"a\" id=\"0x100000005\"/>"), {4294967301ull}, {u""}},
      {"largest decimal", Wrap("<variable name=\"a\" id=\"18446744073709551615\"/>"), {18446744073709551615ull}, {u""}},
      {"entities and character references", Wrap("<variable name=\"a\" value=\"&lt;&amp;&#x20AC;\"/>"), {1},
       {u"<&\u20AC"}},
      {"ids count across dialogs",
       "<dialogs><dialog name=\"a\"><variable name=\"v\"/></dialog><dialog name=\"b\"><variable name=\"v\"/></dialog></dialogs>",
       {1, 2}, {u"", u""}},
  };
  for (const TVariableCase& c : cases) {
    SCOPED_TRACE(c.what);
    const TConfiguration config = ParseConfiguration(c.xml);
    const auto all = AllVariables(config);
    // ASSERT stops the case before the index loop could run past either list.
    ASSERT_EQ(all.size(), c.ids.size());
    for (std::size_t i = 0; i < all.size(); ++i) {
      EXPECT_EQ(all[i].first, c.ids[i]);
      EXPECT_EQ(all[i].second, c.values[i]);
    }
  }
}

TEST(ConfigParser, DialogsStatesAndButtonsAreNumberedAndResolved) {
  const TConfiguration config = ParseConfiguration(R"(<?xml version="1.0"?>
<!-- a comment -->
<dialogs>
  <dialog name="first"/>
  <dialog name="sign">
    <variable name="result" value="none"/>
    <state name="start" type="1"/>
    <state name="running" type="3">
      <variable name="note" id="0x10"/>
      <button name="ok" variable="result" value="accepted" next="done"/>
      <button name="mark" variable="note" value="x"/>
    </state>
    <state name="done"/>
  </dialog>
</dialogs>)");
  // Dialogs are numbered 1 and 2 in document order, and states 1 to 3 within "sign", so "done" is
  // 3.
  ASSERT_EQ(config.dialogs.size(), 2u);
  EXPECT_EQ(config.dialogs[0].id, 1u);
  const TDialogDef& sign = config.dialogs[1];
  EXPECT_EQ(sign.name, u"sign");
  EXPECT_EQ(sign.id, 2u);
  ASSERT_EQ(sign.states.size(), 3u);
  EXPECT_EQ(sign.states[1].id, 2u);
  EXPECT_EQ(sign.states[1].type, 3u);
  EXPECT_EQ(sign.states[2].type, 0u);
  ASSERT_EQ(sign.states[1].buttons.size(), 2u);
  const TButtonDef& ok = sign.states[1].buttons[0];
  // "result" is the first variable and gets id 1; "note" keeps 0x10, which is 16, and a button
  // without next gets 0.
  EXPECT_EQ(ok.variableId, 1u);
  EXPECT_EQ(ok.value, u"accepted");
  EXPECT_EQ(ok.nextStateId, 3u);
  EXPECT_EQ(sign.states[1].buttons[1].variableId, 16u);  // the state's own variable
  EXPECT_EQ(sign.states[1].buttons[1].nextStateId, 0u);
}

TEST(ConfigParser, TextIsReadAsUtf8WhateverItDeclares) {
  // "é" in UTF-8; read as ISO-8859-1 it would be two characters.
  const TConfiguration config = ParseConfiguration(
      "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><dialogs><dialog name=\"\xC3\xA9\"/></dialogs>");
  ASSERT_EQ(config.dialogs.size(), 1u);
  EXPECT_EQ(config.dialogs[0].name, u"\u00E9");
}

TEST(ConfigParser, LongestNamesAndValuesPass) {
  // 1023 characters is the longest name or value allowed; 1024 is refused below.
  const std::string longest(1023, 'n');
  const TConfiguration config =
      ParseConfiguration(Wrap("<variable name=\"" + longest + "\" value=\"" + longest + "\"/>"));
  EXPECT_EQ(config.dialogs[0].variables[0].name.size(), 1023u);
  EXPECT_EQ(config.dialogs[0].variables[0].value.size(), 1023u);
}

struct TErrorCase {
  const char* what;
  std::string xml;
  std::string error;
};

std::string Repeat(const std::string& text, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += text;
  return out;
}

TEST(ConfigParser, RefusedDocumentsNameTheirPlace) {
  const std::string tooLong(1024, 'v');
  // Columns count characters: the second dialog in the ü case follows 9 + 14 + 1000 + 3 = 1026
  // characters, so it is at column 1027, though the ü names take 2000 bytes; 7 and 0x7 are the
  // same id.
  const TErrorCase cases[] = {
      // expat places a mismatched tag at its name.
      {"mismatched tag", "<dialogs><dialog name=\"a\"></dialogs>", "line 1, column 29: mismatched tag"},
      {"not well-formed, second line", "<dialogs>\n<dialog name=a/></dialogs>", "line 2, column 14: not well-formed (invalid token)"},
      {"empty text", "", "line 1, column 1: no element found"},
      // A DOCTYPE is refused where its header ends.
      {"doctype", "<!DOCTYPE dialogs><dialogs/>", "line 1, column 18: a DOCTYPE is not allowed"},
      {"entity expansion",
       "<?xml version=\"1.0\"?>\n<!DOCTYPE lolz [<!ENTITY lol \"lol\"><!ENTITY lol2 \"&lol;&lol;&lol;\">]>"
       "<dialogs><dialog name=\"&lol2;\"/></dialogs>",
       "line 2, column 16: a DOCTYPE is not allowed"},
      {"external entity", "<!DOCTYPE d SYSTEM \"file:///etc/passwd\"><dialogs/>",
       "line 1, column 40: a DOCTYPE is not allowed"},
      {"wrong root", "<dialog name=\"a\"/>", "line 1, column 1: the root element must be \"dialogs\", not \"dialog\""},
      {"unknown element", Wrap("<widget/>"), "line 1, column 27: element \"widget\" is not allowed in \"dialog\""},
      {"button outside a state", Wrap("<button name=\"b\" variable=\"v\"/>"),
       "line 1, column 27: element \"button\" is not allowed in \"dialog\""},
      {"unknown attribute", Wrap("<state name=\"s\" colour=\"red\"/>"),
       "line 1, column 27: attribute \"colour\" is not allowed in \"state\""},
      {"text content", Wrap("<variable name=\"v\">hello</variable>"),
       "line 1, column 46: text is not allowed; values are attributes"},
      {"missing name", Wrap("<state type=\"3\"/>"), "line 1, column 27: \"state\" needs a non-empty \"name\""},
      {"duplicate dialog", "<dialogs><dialog name=\"a\"/><dialog name=\"a\"/></dialogs>",
       "line 1, column 28: duplicate dialog name \"a\""},
      {"duplicate state", Wrap("<state name=\"s\"/><state name=\"s\"/>"), "line 1, column 44: duplicate state name \"s\""},
      {"duplicate variable", Wrap("<variable name=\"v\"/><variable name=\"v\"/>"),
       "line 1, column 47: duplicate variable name \"v\""},
      {"duplicate button", Wrap("<state name=\"s\"><variable name=\"v\"/><button name=\"b\" variable=\"v\"/>"
                                "<button name=\"b\" variable=\"v\"/></state>"),
       "line 1, column 94: duplicate button name \"b\""},
      {"duplicate id across dialogs",
       "<dialogs><dialog name=\"a\"><variable name=\"v\" id=\"7\"/></dialog>"
       "<dialog name=\"b\"><variable name=\"w\" id=\"0x7\"/></dialog></dialogs>",
       "line 1, column 80: duplicate variable id 7"},
      {"id too large", Wrap("<variable name=\"v\" id=\"18446744073709551616\"/>"),
       "line 1, column 27: variable id must be a decimal or 0x number below 2^64"},
      {"id not a number", Wrap("<variable name=\"v\" id=\"-1\"/>"),
       "line 1, column 27: variable id must be a decimal or 0x number below 2^64"},
      {"type not a number", Wrap("<state name=\"s\" type=\"running\"/>"),
       "line 1, column 27: state type must be a decimal number below 2^32"},
      {"button without its variable", Wrap("<state name=\"s\"><button name=\"b\" variable=\"nope\"/></state>"),
       "line 1, column 43: button \"b\" names no variable \"nope\""},
      {"button to a missing state",
       Wrap("<variable name=\"v\"/><state name=\"s\"><button name=\"b\" variable=\"v\" next=\"later\"/></state>"),
       "line 1, column 63: button \"b\" names no state \"later\""},
      {"over-long value", Wrap("<variable name=\"v\" value=\"" + tooLong + "\"/>"),
       "line 1, column 27: attribute \"value\" is longer than 1023 characters"},
      // Names are quoted with at most 64 characters, the cut marked; 64 stay whole.
      {"long element name", Wrap("<" + std::string(100000, 'w') + "/>"),
       "line 1, column 27: element \"" + std::string(64, 'w') + "...\" is not allowed in \"dialog\""},
      {"long attribute name", Wrap("<state " + std::string(5000, 'a') + "=\"1\"/>"),
       "line 1, column 27: attribute \"" + std::string(64, 'a') + "...\" is not allowed in \"state\""},
      {"long duplicate name, cut between whole characters",
       "<dialogs><dialog name=\"" + Repeat("\u00FC", 1000) + "\"/><dialog name=\"" + Repeat("\u00FC", 1000) +
           "\"/></dialogs>",
       "line 1, column 1027: duplicate dialog name \"" + Repeat("\u00FC", 64) + "...\""},
      {"name of 64 characters", Wrap("<" + std::string(64, 'w') + "/>"),
       "line 1, column 27: element \"" + std::string(64, 'w') + "\" is not allowed in \"dialog\""},
      {"long button and variable names",
       Wrap("<state name=\"s\"><button name=\"" + std::string(1000, 'b') + "\" variable=\"" + std::string(1000, 'v') +
            "\"/></state>"),
       "line 1, column 43: button \"" + std::string(64, 'b') + "...\" names no variable \"" + std::string(64, 'v') +
           "...\""},
  };
  // Each document must throw TConfigError with exactly this message; accepting it is a failure.
  for (const TErrorCase& c : cases) {
    SCOPED_TRACE(c.what);
    try {
      ParseConfiguration(c.xml);
      ADD_FAILURE() << "accepted";
    } catch (const TConfigError& e) {
      EXPECT_EQ(std::string(e.what()), c.error);
    }
  }
}

TEST(ConfigParser, LimitsOfSizeAndDepth) {
  TParseLimits small;
  small.maxBytes = 40;
  const std::string text = "<dialogs><dialog name=\"abcdefghij\"/></dialogs>";  // 46 bytes
  try {
    ParseConfiguration(text, small);
    ADD_FAILURE() << "accepted";
  } catch (const TConfigError& e) {
    // The size is counted in bytes: 46 is over the limit of 40.
    EXPECT_EQ(std::string(e.what()), "the configuration has 46 bytes, more than the limit of 40");
  }
  TParseLimits shallow;
  // dialogs is depth 1, dialog 2 and state 3, which is over the limit of 2.
  shallow.maxDepth = 2;
  try {
    ParseConfiguration(Wrap("<state name=\"s\"/>"), shallow);
    ADD_FAILURE() << "accepted";
  } catch (const TConfigError& e) {
    EXPECT_EQ(std::string(e.what()), "line 1, column 27: elements nested deeper than 2");
  }
  // The default size limit is 1 MiB.
  const std::string padding(1u << 20, ' ');
  EXPECT_THROW(ParseConfiguration("<dialogs/>" + padding), TConfigError);
  // Exactly 2^20 bytes pass, so the limit itself is allowed, while 2^20 + 10 bytes are refused.
  EXPECT_NO_THROW(ParseConfiguration("<dialogs/>" + padding.substr(10)));
}

}  // namespace
}  // namespace vgui
