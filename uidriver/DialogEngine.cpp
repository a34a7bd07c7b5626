/*
 * Runs the dialog drivers. Each handle maps to a TDriver holding a shared, read-only parsed
 * configuration, the current state of every dialog, and the value of every variable keyed by id.
 * One mutex guards the driver map and the enumeration cursor. Each public method locks it and
 * resolves its arguments through Find, Config, Dialog, DialogByName and State, which throw
 * TEngineError with a code and message rather than return a failure. Dialog and state ids are
 * 1-based positions, so id - 1 indexes the configuration's vectors.
 */
#include "DialogEngine.h"

#include <algorithm>

#include <limits>
#include <optional>

#include "ConfigParser.h"
#include "EngineError.h"
#include "TextCodec.h"

namespace vgui {

namespace {

std::u16string Number(uint64_t value) { return Widen(std::to_string(value)); }

[[noreturn]] void Refuse(TErrorCode code, std::u16string message) { throw TEngineError(code, std::move(message)); }

// Lengths are counted in UTF-16 units, matching the parser's attribute limit.
void CheckLength(std::u16string_view text, const char16_t* what) {
  if (text.size() > kMaxTextLength) {
    Refuse(TErrorCode::TextTooLong, std::u16string(what) + u" of " + Number(text.size()) +
                                        u" characters is longer than " + Number(kMaxTextLength));
  }
}

// Linear search that returns the first variable with the name, or null.
const TVariableDef* FindVariable(const std::vector<TVariableDef>& variables, std::u16string_view name) {
  for (const TVariableDef& v : variables)
    if (v.name == name) return &v;
  return nullptr;
}

}  // namespace

// Built by appending: g++ 12 at -O2 warns falsely (-Wrestrict) on the
// operator+ chain of a literal and a string.
// At most 64 characters of a name, the cut marked: an error text must fit
// the 1023 characters a caller reads it through.
std::u16string Quoted(std::u16string_view name) {
  constexpr std::size_t kMaxQuoted = 64;
  // Cuts at 64 units, or at 63 when the 64th unit is a high surrogate, the same cut the parser
  // applies.
  std::size_t end = std::min(name.size(), kMaxQuoted);
  if (end < name.size() && end > 0 && name[end - 1] >= 0xD800 && name[end - 1] < 0xDC00) --end;  // whole pairs
  std::u16string quoted;
  // Room for the kept units, two quotation marks and three dots.
  quoted.reserve(end + 5);
  quoted += u'"';
  quoted += name.substr(0, end);
  if (end < name.size()) quoted += u"...";
  quoted += u'"';
  return quoted;
}

uint32_t TDialogEngine::CreateDriver() {
  std::scoped_lock guard(m_lock);
  // Each handle is handed out once and never reused. After 4294967295 is given, m_next wraps to 0
  // and every later call is refused.
  if (m_next == 0) Refuse(TErrorCode::HandlesExhausted, u"every dialog driver handle has been used");
  const uint32_t handle = m_next;
  m_next = m_next == std::numeric_limits<uint32_t>::max() ? 0 : m_next + 1;
  // A new driver has no configuration, so most calls report NoConfiguration until SetConfiguration
  // succeeds.
  m_drivers.emplace(handle, TDriver{});
  return handle;
}

uint32_t TDialogEngine::DriverCount() const {
  std::scoped_lock guard(m_lock);
  return static_cast<uint32_t>(m_drivers.size());
}

uint32_t TDialogEngine::EnumerateStart() {
  std::scoped_lock guard(m_lock);
  // Handles are walked in ascending order. 0 can mark the end because CreateDriver never returns
  // it.
  m_cursor = m_drivers.empty() ? 0 : m_drivers.begin()->first;
  return m_cursor;
}

uint32_t TDialogEngine::EnumerateNext() {
  std::scoped_lock guard(m_lock);
  if (m_cursor == 0) return 0;
  // Searching from the cursor's value instead of keeping an iterator means a change to the map
  // between calls cannot leave a dangling iterator.
  auto next = m_drivers.upper_bound(m_cursor);
  m_cursor = next == m_drivers.end() ? 0 : next->first;
  return m_cursor;
}

uint32_t TDialogEngine::SetConfiguration(uint32_t driver, std::u16string_view xml) {
  {
    // The lock is held only for this check and is released before conversion and parsing, so other
    // calls are not held up by a large configuration.
    std::scoped_lock guard(m_lock);
    Find(driver);  // refuse an unknown driver before parsing
  }
  std::optional<std::string> utf8 = Utf16ToUtf8(xml);
  if (!utf8) Refuse(TErrorCode::InvalidConfiguration, u"the configuration holds an unpaired surrogate");
  std::shared_ptr<const TConfiguration> config;
  try {
    // Parser errors become InvalidConfiguration with the parser's text, which carries the line and
    // column.
    config = std::make_shared<const TConfiguration>(ParseConfiguration(*utf8));
  } catch (const TConfigError& e) {
    Refuse(TErrorCode::InvalidConfiguration, Utf8ToUtf16(e.what()));
  }
  // The new driver state is built aside and moved in whole, so a failed parse leaves the old
  // configuration, states and values untouched.
  TDriver fresh;
  fresh.config = config;
  fresh.currentState.resize(config->dialogs.size());
  for (std::size_t i = 0; i < config->dialogs.size(); ++i) {
    const TDialogDef& dialog = config->dialogs[i];
    // Every dialog starts in its first state. A dialog without states gets 0, which PressButton
    // reports as having no current state.
    fresh.currentState[i] = dialog.states.empty() ? 0 : dialog.states.front().id;
    for (const TVariableDef& v : dialog.variables) fresh.values[v.id] = v.value;
    for (const TStateDef& state : dialog.states)
      for (const TVariableDef& v : state.variables) fresh.values[v.id] = v.value;
  }
  std::scoped_lock guard(m_lock);
  // If the driver was removed meanwhile, this Find throws NoDialogDriver and the parsed
  // configuration is dropped.
  Find(driver) = std::move(fresh);  // the driver may have gone meanwhile
  return static_cast<uint32_t>(config->dialogs.size());
}

uint32_t TDialogEngine::GetDialogId(uint32_t driver, std::u16string_view dialogName) const {
  std::scoped_lock guard(m_lock);
  return DialogByName(Find(driver), dialogName).id;
}

uint64_t TDialogEngine::DriverGetVariableId(uint32_t driver, std::u16string_view variableName) const {
  std::scoped_lock guard(m_lock);
  const TConfiguration& config = Config(Find(driver));
  const TVariableDef* found = nullptr;
  for (const TDialogDef& dialog : config.dialogs) {
    const TVariableDef* v = FindVariable(dialog.variables, variableName);
    // A name found in two dialogs is refused rather than one being picked. Only dialog-level
    // variables are searched, not state variables.
    if (v && found) Refuse(TErrorCode::UnknownVariable, u"more than one dialog has a variable " + Quoted(variableName));
    if (v) found = v;
  }
  if (!found) Refuse(TErrorCode::UnknownVariable, u"no dialog has a variable " + Quoted(variableName));
  return found->id;
}

uint32_t TDialogEngine::GetStateIdByName(uint32_t driver, uint32_t dialogId, std::u16string_view stateName) const {
  std::scoped_lock guard(m_lock);
  const TDialogDef& dialog = Dialog(Find(driver), dialogId);
  for (const TStateDef& state : dialog.states)
    if (state.name == stateName) return state.id;
  // Refuse never returns, so nothing is returned after the loop.
  Refuse(TErrorCode::UnknownState, u"dialog " + Quoted(dialog.name) + u" has no state " + Quoted(stateName));
}

uint32_t TDialogEngine::GetStateIdByType(uint32_t driver, uint32_t dialogId, uint32_t stateType) const {
  std::scoped_lock guard(m_lock);
  const TDialogDef& dialog = Dialog(Find(driver), dialogId);
  for (const TStateDef& state : dialog.states)
    if (state.type == stateType) return state.id;
  Refuse(TErrorCode::UnknownState, u"dialog " + Quoted(dialog.name) + u" has no state of type " + Number(stateType));
}

uint32_t TDialogEngine::GetCurrentState(uint32_t driver, uint32_t dialogId) const {
  std::scoped_lock guard(m_lock);
  const TDriver& d = Find(driver);
  // Called only for its check, which throws for an id outside 1 to the dialog count, so the index
  // below is in range.
  Dialog(d, dialogId);
  return d.currentState[dialogId - 1];
}

void TDialogEngine::SetCurrentState(uint32_t driver, uint32_t dialogId, uint32_t stateId) {
  std::scoped_lock guard(m_lock);
  TDriver& d = Find(driver);
  // stateId is checked against this dialog before it is stored.
  State(Dialog(d, dialogId), stateId);
  d.currentState[dialogId - 1] = stateId;
}

uint64_t TDialogEngine::DialogGetVariableId(uint32_t driver, uint32_t dialogId,
                                            std::u16string_view variableName) const {
  std::scoped_lock guard(m_lock);
  const TDialogDef& dialog = Dialog(Find(driver), dialogId);
  if (const TVariableDef* v = FindVariable(dialog.variables, variableName)) return v->id;
  Refuse(TErrorCode::UnknownVariable, u"dialog " + Quoted(dialog.name) + u" has no variable " + Quoted(variableName));
}

uint64_t TDialogEngine::StateGetVariableId(uint32_t driver, uint32_t dialogId, uint32_t stateId,
                                           std::u16string_view variableName) const {
  std::scoped_lock guard(m_lock);
  const TStateDef& state = State(Dialog(Find(driver), dialogId), stateId);
  if (const TVariableDef* v = FindVariable(state.variables, variableName)) return v->id;
  Refuse(TErrorCode::UnknownVariable, u"state " + Quoted(state.name) + u" has no variable " + Quoted(variableName));
}

std::u16string TDialogEngine::GetValue(uint32_t driver, uint64_t variableId) const {
  std::scoped_lock guard(m_lock);
  const TDriver& d = Find(driver);
  // The configuration is checked first, so a driver without one reports NoConfiguration rather
  // than an unknown variable.
  Config(d);
  auto found = d.values.find(variableId);
  if (found == d.values.end()) Refuse(TErrorCode::UnknownVariable, u"no variable with id " + Number(variableId));
  return found->second;
}

void TDialogEngine::SetValue(uint32_t driver, uint64_t variableId, std::u16string_view value) {
  CheckLength(value, u"a value");
  std::scoped_lock guard(m_lock);
  Store(Find(driver), variableId, std::u16string(value));
}

void TDialogEngine::SetValueRaw(uint32_t driver, uint64_t variableId, std::span<const uint8_t> data) {
  // Each raw byte is read as one Windows-1252 character, and the length is checked after the
  // conversion.
  std::u16string value = Windows1252ToUtf16(data);
  CheckLength(value, u"a value");
  std::scoped_lock guard(m_lock);
  Store(Find(driver), variableId, std::move(value));
}

void TDialogEngine::PressButton(uint32_t driver, std::u16string_view dialogName, std::u16string_view buttonName) {
  std::scoped_lock guard(m_lock);
  TDriver& d = Find(driver);
  const TDialogDef& dialog = DialogByName(d, dialogName);
  // A reference into currentState, so assigning to current moves the dialog.
  uint32_t& current = d.currentState[dialog.id - 1];
  if (current == 0) Refuse(TErrorCode::UnknownButton, u"dialog " + Quoted(dialog.name) + u" has no current state");
  const TStateDef& state = State(dialog, current);
  for (const TButtonDef& button : state.buttons) {
    if (button.name != buttonName) continue;
    // The button's value goes into its variable; a nextStateId of 0 leaves the dialog in its
    // current state.
    d.values[button.variableId] = button.value;
    if (button.nextStateId != 0) current = button.nextStateId;
    return;
  }
  Refuse(TErrorCode::UnknownButton,
         u"the current state " + Quoted(state.name) + u" has no button " + Quoted(buttonName));
}

void TDialogEngine::UserSetVariable(uint32_t driver, std::u16string_view dialogName, std::u16string_view stateName,
                                    std::u16string_view variableName, std::u16string_view value) {
  CheckLength(value, u"a value");
  std::scoped_lock guard(m_lock);
  TDriver& d = Find(driver);
  const TDialogDef& dialog = DialogByName(d, dialogName);
  const TVariableDef* variable = nullptr;
  if (stateName.empty()) {
    variable = FindVariable(dialog.variables, variableName);
  } else {
    // The last matching state is kept; the parser makes state names unique within a dialog, so at
    // most one matches. A missing state and a missing variable give the same error.
    for (const TStateDef& state : dialog.states)
      if (state.name == stateName) variable = FindVariable(state.variables, variableName);
  }
  if (!variable) Refuse(TErrorCode::UnknownVariable, u"no variable " + Quoted(variableName));
  // Writes through operator[], and the id always exists already, because SetConfiguration seeded a
  // value for every configured variable.
  d.values[variable->id] = std::u16string(value);
}

uint32_t TDialogEngine::NewestDriver() const {
  std::scoped_lock guard(m_lock);
  // The highest handle is the newest one, since handles only grow.
  return m_drivers.empty() ? 0 : m_drivers.rbegin()->first;
}

void TDialogEngine::Clear() {
  std::scoped_lock guard(m_lock);
  // m_next is kept, so handles are not reused after a Clear.
  m_drivers.clear();
  m_cursor = 0;
}

TDialogEngine::TDriver& TDialogEngine::Find(uint32_t driver) {
  auto found = m_drivers.find(driver);
  if (found == m_drivers.end()) Refuse(TErrorCode::NoDialogDriver, u"no dialog driver with handle " + Number(driver));
  return found->second;
}

const TDialogEngine::TDriver& TDialogEngine::Find(uint32_t driver) const {
  // Shares one lookup, which only reads the map, for const and non-const callers.
  return const_cast<TDialogEngine*>(this)->Find(driver);
}

const TConfiguration& TDialogEngine::Config(const TDriver& d) {
  if (!d.config) Refuse(TErrorCode::NoConfiguration, u"the dialog driver has no configuration");
  return *d.config;
}

const TDialogDef& TDialogEngine::Dialog(const TDriver& d, uint32_t dialogId) {
  const TConfiguration& config = Config(d);
  // With two dialogs, ids 1 and 2 pass, while 0 and 3 are refused.
  if (dialogId == 0 || dialogId > config.dialogs.size())
    Refuse(TErrorCode::UnknownDialog, u"no dialog with id " + Number(dialogId));
  return config.dialogs[dialogId - 1];
}

const TDialogDef& TDialogEngine::DialogByName(const TDriver& d, std::u16string_view name) {
  for (const TDialogDef& dialog : Config(d).dialogs)
    if (dialog.name == name) return dialog;
  Refuse(TErrorCode::UnknownDialog, u"no dialog " + Quoted(name));
}

const TStateDef& TDialogEngine::State(const TDialogDef& dialog, uint32_t stateId) {
  if (stateId == 0 || stateId > dialog.states.size())
    Refuse(TErrorCode::UnknownState, u"dialog " + Quoted(dialog.name) + u" has no state with id " + Number(stateId));
  return dialog.states[stateId - 1];
}

// Only an existing value is replaced: an id that was not seeded from the configuration is refused
// rather than added.
void TDialogEngine::Store(TDriver& d, uint64_t variableId, std::u16string value) {
  Config(d);
  auto found = d.values.find(variableId);
  if (found == d.values.end()) Refuse(TErrorCode::UnknownVariable, u"no variable with id " + Number(variableId));
  found->second = std::move(value);
}

}  // namespace vgui
