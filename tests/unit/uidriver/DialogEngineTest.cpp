// The dialog drivers: handles, configurations, ids, states, values and the
// pad user's actions, with the error code of each refusal.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "DialogEngine.h"
#include "EngineError.h"

namespace vgui {
namespace {

// The configuration every fixture test starts from. "other" comes first, so "sign" gets dialog id
// 2. Within "sign", "result" gets variable id 1, "big" keeps the id written in its attribute, and
// the state variable "note" continues the count at 2. Two states share type 3, so a lookup by type
// has to pick the first of them. The button "ok" exists only inside state "running".
constexpr char16_t kSign[] = uR"(<dialogs>
  <dialog name="other"/>
  <dialog name="sign">
    <variable name="result" value="none"/>
    <variable name="big" id="0x100000007" value="high"/>
    <state name="start" type="1"/>
    <state name="running" type="3">
      <variable name="note" value="n"/>
      <button name="ok" variable="result" value="accepted" next="done"/>
    </state>
    <state name="done" type="3"/>
  </dialog>
</dialogs>)";

// Turns a thrown TEngineError into its code. A call that returns normally yields the zero code, so
// a case that expects a refusal fails visibly instead of passing. Exceptions of any other type are
// not caught here and reach gtest.
TErrorCode CodeOf(const std::function<void()>& call) {
  try {
    call();
  } catch (const TEngineError& e) {
    return e.Code();
  }
  return TErrorCode{0};
}

class DialogEngineTest : public ::testing::Test {
 protected:
  // Each test gets a fresh engine holding one driver loaded from kSign. SetConfiguration returns
  // the number of dialogs it read, which is 2 for kSign.
  void SetUp() override {
    driver_ = engine_.CreateDriver();
    EXPECT_EQ(engine_.SetConfiguration(driver_, kSign), 2u);
    sign_ = engine_.GetDialogId(driver_, u"sign");
  }
  TDialogEngine engine_;
  uint32_t driver_ = 0;
  uint32_t sign_ = 0;
};

TEST_F(DialogEngineTest, IdsByNameAndType) {
  EXPECT_EQ(engine_.GetDialogId(driver_, u"other"), 1u);
  EXPECT_EQ(sign_, 2u);
  EXPECT_EQ(engine_.GetStateIdByName(driver_, sign_, u"done"), 3u);
  // Both "running" and "done" have type 3.
  EXPECT_EQ(engine_.GetStateIdByType(driver_, sign_, 3), 2u);  // the first running state
  EXPECT_EQ(engine_.GetStateIdByType(driver_, sign_, 1), 1u);
  EXPECT_EQ(engine_.DialogGetVariableId(driver_, sign_, u"result"), 1u);
  // The id from the attribute is kept as the full 64-bit value; it is not renumbered into the 1,
  // 2, ... sequence.
  EXPECT_EQ(engine_.DialogGetVariableId(driver_, sign_, u"big"), 0x100000007ull);
  EXPECT_EQ(engine_.StateGetVariableId(driver_, sign_, 2, u"note"), 2u);
  // The driver-wide lookup searches every dialog of the driver. It succeeds here because "result"
  // occurs in only one of them.
  EXPECT_EQ(engine_.DriverGetVariableId(driver_, u"result"), 1u);
}

TEST_F(DialogEngineTest, RefusalsCarryTheirCode) {
  struct Case {
    const char* what;
    std::function<void()> call;
    TErrorCode code;
  };
  // Notes on the cases. Dialog id 3 is too high because the driver has exactly two dialogs. 7 is
  // only the low 32 bits of 0x100000007, so variable ids are compared as whole 64-bit values. 1024
  // characters is the first length refused, since 1023 is accepted below. "ok" is refused because
  // after SetUp the current state is "start", and the button is declared under "running".
  const Case cases[] = {
      {"unknown driver", [&] { engine_.GetDialogId(99, u"sign"); }, TErrorCode::NoDialogDriver},
      {"unknown dialog", [&] { engine_.GetDialogId(driver_, u"nope"); }, TErrorCode::UnknownDialog},
      {"dialog id 0", [&] { engine_.GetStateIdByName(driver_, 0, u"start"); }, TErrorCode::UnknownDialog},
      {"dialog id too high", [&] { engine_.GetCurrentState(driver_, 3); }, TErrorCode::UnknownDialog},
      {"unknown state name", [&] { engine_.GetStateIdByName(driver_, sign_, u"x"); }, TErrorCode::UnknownState},
      {"no state of the type", [&] { engine_.GetStateIdByType(driver_, sign_, 9); }, TErrorCode::UnknownState},
      {"set unknown state", [&] { engine_.SetCurrentState(driver_, sign_, 4); }, TErrorCode::UnknownState},
      {"state variable is no dialog variable", [&] { engine_.DialogGetVariableId(driver_, sign_, u"note"); },
       TErrorCode::UnknownVariable},
      {"dialog variable is no state variable", [&] { engine_.StateGetVariableId(driver_, sign_, 2, u"result"); },
       TErrorCode::UnknownVariable},
      {"low bits of a big id", [&] { engine_.GetValue(driver_, 7); }, TErrorCode::UnknownVariable},
      {"value of 1024", [&] { engine_.SetValue(driver_, 1, std::u16string(1024, u'v')); }, TErrorCode::TextTooLong},
      {"raw value of 1024", [&] { engine_.SetValueRaw(driver_, 1, std::vector<uint8_t>(1024, 'v')); },
       TErrorCode::TextTooLong},
      {"button not in the current state", [&] { engine_.PressButton(driver_, u"sign", u"ok"); },
       TErrorCode::UnknownButton},
      {"malformed configuration", [&] { engine_.SetConfiguration(driver_, u"<dialogs>"); },
       TErrorCode::InvalidConfiguration},
      {"unpaired surrogate", [&] { engine_.SetConfiguration(driver_, u"<dialogs><dialog name=\"\xD800\"/></dialogs>"); },
       TErrorCode::InvalidConfiguration},
  };
  // SCOPED_TRACE labels each failure with the case's text, so a wrong code points to the row that
  // produced it.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(CodeOf(c.call), c.code);
  }
  // A driver that never received a configuration answers NoConfiguration, for reads and writes
  // alike, before any name or id is checked.
  const uint32_t empty = engine_.CreateDriver();
  EXPECT_EQ(CodeOf([&] { engine_.GetDialogId(empty, u"sign"); }), TErrorCode::NoConfiguration);
  EXPECT_EQ(CodeOf([&] { engine_.SetValue(empty, 1, u"x"); }), TErrorCode::NoConfiguration);
}

// Duplicate dialog names make the configuration invalid. The refused text must leave both the
// earlier dialogs and the variable value changed by hand in place.
TEST_F(DialogEngineTest, RefusedConfigurationKeepsTheOldOne) {
  engine_.SetValue(driver_, 1, u"changed");
  EXPECT_EQ(CodeOf([&] { engine_.SetConfiguration(driver_, u"<dialogs><dialog name=\"a\"/><dialog name=\"a\"/></dialogs>"); }),
            TErrorCode::InvalidConfiguration);
  EXPECT_EQ(engine_.GetDialogId(driver_, u"sign"), 2u);
  EXPECT_EQ(engine_.GetValue(driver_, 1), u"changed");
  // A valid one replaces it and its values start again.
  engine_.SetConfiguration(driver_, kSign);
  EXPECT_EQ(engine_.GetValue(driver_, 1), u"none");
  // A new configuration replaces the whole dialog set, so names from the previous one stop
  // resolving.
  engine_.SetConfiguration(driver_, u"<dialogs><dialog name=\"new\"/></dialogs>");
  EXPECT_EQ(CodeOf([&] { engine_.GetDialogId(driver_, u"sign"); }), TErrorCode::UnknownDialog);
}

TEST_F(DialogEngineTest, ValuesAndRawValues) {
  EXPECT_EQ(engine_.GetValue(driver_, 1), u"none");
  EXPECT_EQ(engine_.GetValue(driver_, 0x100000007ull), u"high");
  engine_.SetValue(driver_, 0x100000007ull, u"x");
  EXPECT_EQ(engine_.GetValue(driver_, 0x100000007ull), u"x");
  // 1023 characters is the longest value accepted; compare the 1024-character refusal above.
  engine_.SetValue(driver_, 1, std::u16string(1023, u'v'));
  EXPECT_EQ(engine_.GetValue(driver_, 1).size(), 1023u);
  // Windows-1252: 0x80 is the euro sign, 0xE9 e acute, 0x81 stays a control.
  const std::vector<uint8_t> raw{'A', 0x80, 0xE9, 0x81, 0x9F};
  // Variable 2 is the state variable "note". As well as the mappings in the comment above, 0x9F
  // becomes U+0178.
  engine_.SetValueRaw(driver_, 2, raw);
  EXPECT_EQ(engine_.GetValue(driver_, 2), u"A\u20AC\u00E9\u0081\u0178");
  // An empty byte vector clears the value to the empty string; it is not refused.
  engine_.SetValueRaw(driver_, 2, {});
  EXPECT_EQ(engine_.GetValue(driver_, 2), u"");
}

TEST_F(DialogEngineTest, CurrentStateAndThePadUsersButton) {
  EXPECT_EQ(engine_.GetCurrentState(driver_, sign_), 1u);  // the first state
  engine_.SetCurrentState(driver_, sign_, 2);
  EXPECT_EQ(engine_.GetCurrentState(driver_, sign_), 2u);
  // "cancel" is declared nowhere, so it is refused even though the current state is now "running".
  EXPECT_EQ(CodeOf([&] { engine_.PressButton(driver_, u"sign", u"cancel"); }), TErrorCode::UnknownButton);
  // Pressing "ok" writes "accepted" into its variable "result" and then moves to its next state
  // "done", which has id 3.
  engine_.PressButton(driver_, u"sign", u"ok");
  EXPECT_EQ(engine_.GetValue(driver_, 1), u"accepted");
  EXPECT_EQ(engine_.GetCurrentState(driver_, sign_), 3u);
  engine_.UserSetVariable(driver_, u"sign", u"running", u"note", u"typed");
  EXPECT_EQ(engine_.GetValue(driver_, 2), u"typed");
  // An empty state name addresses a dialog-level variable. That is why "note", a variable of the
  // state "running", is refused in the next call.
  engine_.UserSetVariable(driver_, u"sign", u"", u"result", u"again");
  EXPECT_EQ(engine_.GetValue(driver_, 1), u"again");
  EXPECT_EQ(CodeOf([&] { engine_.UserSetVariable(driver_, u"sign", u"", u"note", u"x"); }),
            TErrorCode::UnknownVariable);
}

// Variable ids count across the whole driver: a.v is 1, b.v is 2 and b.w is 3. "v" occurs in two
// dialogs, so looking it up by name is ambiguous and is refused with UnknownVariable.
TEST_F(DialogEngineTest, DriverVariableByNameMustBeUnique) {
  const uint32_t driver = engine_.CreateDriver();
  engine_.SetConfiguration(driver, u"<dialogs><dialog name=\"a\"><variable name=\"v\"/></dialog>"
                                   u"<dialog name=\"b\"><variable name=\"v\"/><variable name=\"w\"/></dialog></dialogs>");
  EXPECT_EQ(engine_.DriverGetVariableId(driver, u"w"), 3u);
  EXPECT_EQ(CodeOf([&] { engine_.DriverGetVariableId(driver, u"v"); }), TErrorCode::UnknownVariable);
}

// With no drivers, EnumerateStart returns 0. Handles start at 1, and enumeration keeps returning 0
// after the last one. Clear removes the drivers but not the counter, so handle 1 becomes unknown
// and the next driver gets 3.
TEST(DialogEngine, HandlesAreNeverHandedOutTwice) {
  TDialogEngine engine;
  EXPECT_EQ(engine.EnumerateStart(), 0u);
  const uint32_t a = engine.CreateDriver();
  const uint32_t b = engine.CreateDriver();
  EXPECT_EQ(a, 1u);
  EXPECT_EQ(b, 2u);
  EXPECT_EQ(engine.DriverCount(), 2u);
  EXPECT_EQ(engine.NewestDriver(), 2u);
  EXPECT_EQ(engine.EnumerateStart(), 1u);
  EXPECT_EQ(engine.EnumerateNext(), 2u);
  EXPECT_EQ(engine.EnumerateNext(), 0u);
  EXPECT_EQ(engine.EnumerateNext(), 0u);
  engine.Clear();
  EXPECT_EQ(engine.DriverCount(), 0u);
  EXPECT_EQ(CodeOf([&] { engine.SetConfiguration(a, u"<dialogs/>"); }), TErrorCode::NoDialogDriver);
  EXPECT_EQ(engine.CreateDriver(), 3u);
}

// Each thread owns one driver. It writes a value of 1 to 7 copies of its own letter and cycles the
// current state through 1, 2 and 3, reading both back each round. The enumeration calls interleave
// with the other threads' writes to the shared engine. Every mismatch is counted, and no driver is
// ever removed, so the final count equals the thread count.
TEST(DialogEngine, DriversOnManyThreadsKeepTheirOwnValues) {
  TDialogEngine engine;
  constexpr int kThreads = 4;
  constexpr int kRounds = 200;
  std::atomic<int> wrong{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      const uint32_t driver = engine.CreateDriver();
      engine.SetConfiguration(driver, kSign);
      const uint32_t dialog = engine.GetDialogId(driver, u"sign");
      for (int i = 0; i < kRounds; ++i) {
        const std::u16string value(1 + (t + i) % 7, char16_t(u'a' + t));
        engine.SetValue(driver, 1, value);
        engine.SetCurrentState(driver, dialog, 1 + i % 3);
        if (engine.GetValue(driver, 1) != value || engine.GetCurrentState(driver, dialog) != uint32_t(1 + i % 3))
          ++wrong;
        engine.EnumerateStart();
        engine.EnumerateNext();
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(wrong.load(), 0);
  EXPECT_EQ(engine.DriverCount(), uint32_t(kThreads));
}

}  // namespace
}  // namespace vgui
