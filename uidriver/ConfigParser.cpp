/*
 * Turns the dialog XML into a TConfiguration with expat. ParseConfiguration installs callbacks
 * that forward each start tag, end tag, character run and DOCTYPE or entity declaration to one
 * TParse object. TParse keeps a stack of open elements to decide what each element may contain,
 * and checks names for duplicates per scope as elements open. A button's references to a variable
 * and a next state wait in a pending list until their dialog closes, since they may name items
 * declared after the button. The first error is kept and stops expat; after a clean parse, idless
 * variables get ids, and then buttons receive the ids of the variables they name.
 */
#include "ConfigParser.h"

#include <expat.h>

#include <algorithm>
#include <limits>
#include <optional>
#include <memory>
#include <set>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "TextCodec.h"

namespace vgui {

namespace {

// One value per open element is kept on m_stack, and Start checks the top value against the new
// element's name.
enum class TElement { Root, Dialog, State, Variable, Button };

// Deleter for the unique_ptr, so the parser is freed on every path out of ParseConfiguration,
// including the throws.
struct TParserFree {
  void operator()(XML_Parser parser) const { XML_ParserFree(parser); }
};
using TParserPtr = std::unique_ptr<std::remove_pointer_t<XML_Parser>, TParserFree>;

// A button's references are resolved when its dialog ends; the error names
// the button's own place.
struct TPendingButton {
  // These are indexes into the current dialog's states and into that state's buttons, because they
  // stay valid while later elements are appended, which references would not.
  std::size_t state;
  std::size_t button;
  // Recorded when the button opens, because by the time EndDialog runs, expat reports the position
  // of the dialog's end tag.
  unsigned long line;
  unsigned long column;
};

// The name stays UTF-8 for comparison with literal attribute names; the value is converted to
// UTF-16 like every stored text.
struct TAttribute {
  std::string name;
  std::u16string value;
};

// An error quotes at most this many characters of a name: the texts go to a
// store and through buffers of 1023 characters.
constexpr std::size_t kMaxQuotedLength = 64;
constexpr char kCutMark[] = "...";

// `text` (UTF-8) in quotation marks, cut after kMaxQuotedLength characters
// with a mark that it was cut.
std::string QuotedName(std::string_view text) {
  // Counts characters, not bytes: a byte of the form 10xxxxxx continues the previous character and
  // is skipped. The loop stops at the lead byte of character 65, so end is the byte just past the
  // 64th character. With 64 characters or fewer, end reaches text.size() and no mark is added.
  std::size_t characters = 0, end = 0;
  for (; end < text.size(); ++end) {
    if ((static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) continue;  // inside a character
    if (characters++ == kMaxQuotedLength) break;
  }
  std::string out = "\"";
  out.append(text.substr(0, end));
  if (end < text.size()) out += kCutMark;
  out += '"';
  return out;
}

std::string QuotedName(const std::u16string& text) {
  std::size_t end = std::min(text.size(), kMaxQuotedLength);
  // Backs off one unit when the cut would split a surrogate pair, leaving 63 units, so the
  // conversion never sees a high surrogate without its partner.
  if (end < text.size() && end > 0 && text[end - 1] >= 0xD800 && text[end - 1] < 0xDC00) --end;  // whole pairs
  // A name that cannot be converted is shown as "?". The inner call never cuts again, because 64
  // UTF-16 units are at most 64 characters.
  std::string out = QuotedName(Utf16ToUtf8(text.substr(0, end)).value_or("?"));
  // The mark goes before the closing quote, where the UTF-8 overload places it.
  if (end < text.size()) out.insert(out.size() - 1, kCutMark);
  return out;
}

// Where a button's variable was found when its dialog ended.
struct TButtonVariable {
  // Positions rather than ids, because ResolveButtonIds reads the variable's id only after
  // AssignIds. inState chooses between the state's list and the dialog's list.
  std::size_t dialog, state, button;
  bool inState;
  std::size_t variable;
};

// Holds all parse state fed by the expat callbacks. Once error is set, every callback returns at
// once, because expat may still deliver some events after XML_StopParser.
class TParse {
 public:
  TParse(XML_Parser parser, const TParseLimits& limits) : m_parser(parser), m_limits(limits) {}

  TConfiguration config;
  std::string error;  // the first error; parsing stops at it

  void Start(const XML_Char* name, const XML_Char** attributes) {
    if (Failed()) return;
    // The depth is checked before any attribute is read. With the default maxDepth of 8, an
    // element that would open while 8 elements are already open is refused.
    if (m_stack.size() >= m_limits.maxDepth) return Fail("elements nested deeper than " + std::to_string(m_limits.maxDepth));
    std::vector<TAttribute> attrs;
    for (std::size_t i = 0; attributes[i] != nullptr; i += 2) {
      // The value is converted before the length test, so kMaxTextLength counts UTF-16 units.
      std::u16string value = Utf8ToUtf16(attributes[i + 1]);
      if (value.size() > kMaxTextLength) {
        return Fail("attribute " + QuotedName(attributes[i]) + " is longer than " + std::to_string(kMaxTextLength) +
                    " characters");
      }
      attrs.push_back({attributes[i], std::move(value)});
    }
    const std::string element = name;
    // A null parent means this is the document element.
    const TElement* parent = m_stack.empty() ? nullptr : &m_stack.back();
    if (!parent) {
      if (element != "dialogs") return Fail("the root element must be \"dialogs\", not " + QuotedName(element));
      if (!Allow(element, attrs, {})) return;
      m_stack.push_back(TElement::Root);
    } else if (*parent == TElement::Root && element == "dialog") {
      StartDialog(attrs);
    } else if ((*parent == TElement::Dialog || *parent == TElement::State) && element == "variable") {
      StartVariable(attrs, *parent == TElement::State);
    } else if (*parent == TElement::Dialog && element == "state") {
      StartState(attrs);
    } else if (*parent == TElement::State && element == "button") {
      StartButton(attrs);
    } else {
      Fail("element " + QuotedName(element) + " is not allowed in \"" + ElementName(*parent) + "\"");
    }
  }

  void End() {
    if (Failed()) return;
    // EndDialog runs while the dialog is still on the stack, once all of its states and variables
    // have been read, so forward references resolve.
    if (m_stack.back() == TElement::Dialog) EndDialog();
    m_stack.pop_back();
  }

  void Text(const XML_Char* text, int length) {
    if (Failed()) return;
    for (int i = 0; i < length; ++i) {
      const char c = text[i];
      // Whitespace between elements is allowed, and any other character fails at once. Expat may
      // split one run across several calls, so each piece is checked on its own.
      if (c != ' ' && c != '\t' && c != '\r' && c != '\n') return Fail("text is not allowed; values are attributes");
    }
  }

  void Doctype() { Fail("a DOCTYPE is not allowed"); }

  void Fail(const std::string& what) {
    // Keeps only the first error, because later calls arriving during the stop would otherwise
    // overwrite it.
    if (Failed()) return;
    error = Place() + what;
    // XML_FALSE makes the stop final rather than a resumable suspension.
    XML_StopParser(m_parser, XML_FALSE);
  }

  bool Failed() const { return !error.empty(); }

  std::string Place() const {
    // Expat counts columns from 0, so adding 1 gives the column a reader counts from 1.
    return "line " + std::to_string(XML_GetCurrentLineNumber(m_parser)) + ", column " +
           std::to_string(XML_GetCurrentColumnNumber(m_parser) + 1) + ": ";
  }

  // Variables without an id get the smallest ids no other variable has.
  void AssignIds() {
    // candidate only grows, so the scan over m_ids is linear overall. Ids go out in dialog order,
    // and each dialog's own variables come before its states' variables. With ids 1 and 3 given,
    // the first idless variable gets 2 and the next gets 4.
    uint64_t candidate = 1;
    auto next = [&] {
      while (m_ids.count(candidate) != 0) ++candidate;
      m_ids.insert(candidate);
      return candidate;
    };
    for (TDialogDef& dialog : config.dialogs) {
      for (std::size_t i = 0; i < dialog.variables.size(); ++i)
        if (!dialog.variables[i].idGiven) dialog.variables[i].id = next();
      for (TStateDef& state : dialog.states)
        for (TVariableDef& variable : state.variables)
          if (!variable.idGiven) variable.id = next();
    }
  }

  // Button ids are known only once every id is.
  void ResolveButtonIds() {
    for (const TButtonVariable& found : m_buttonVariables) {
      TDialogDef& dialog = config.dialogs[found.dialog];
      TStateDef& state = dialog.states[found.state];
      const TVariableDef& target = found.inState ? state.variables[found.variable] : dialog.variables[found.variable];
      state.buttons[found.button].variableId = target.id;
    }
  }

 private:
  static std::string ElementName(TElement element) {
    switch (element) {
      case TElement::Root: return "dialogs";
      case TElement::Dialog: return "dialog";
      case TElement::State: return "state";
      case TElement::Variable: return "variable";
      case TElement::Button: return "button";
    }
    return "?";
  }

  // Names seen in one scope, looked up by hash: a configuration may hold
  // tens of thousands of them.
  using TNames = std::unordered_map<std::u16string, std::size_t>;
  // False (and the name not added) when the scope has it already.
  static bool AddName(TNames& names, const std::u16string& name, std::size_t index) {
    // emplace leaves an existing entry in place and reports false, so the first index for a name
    // is kept.
    return names.emplace(name, index).second;
  }
  static const std::size_t* FindName(const TNames& names, const std::u16string& name) {
    auto found = names.find(name);
    return found == names.end() ? nullptr : &found->second;
  }

  // Only the listed attributes, each at most once (the parser already
  // refuses a repeated one).
  bool Allow(const std::string& element, const std::vector<TAttribute>& attrs, std::set<std::string> allowed) {
    for (const TAttribute& a : attrs) {
      // Any name outside the set fails, so a misspelled attribute is an error rather than being
      // ignored.
      if (!allowed.count(a.name)) {
        Fail("attribute " + QuotedName(a.name) + " is not allowed in \"" + element + "\"");
        return false;
      }
    }
    return true;
  }

  const std::u16string* Find(const std::vector<TAttribute>& attrs, const char* name) {
    for (const TAttribute& a : attrs)
      if (a.name == name) return &a.value;
    return nullptr;
  }

  bool Required(const std::string& element, const std::vector<TAttribute>& attrs, const char* name,
                std::u16string& out) {
    const std::u16string* value = Find(attrs, name);
    // An attribute that is present but empty counts as missing.
    if (!value || value->empty()) {
      Fail("\"" + element + "\" needs a non-empty \"" + name + "\"");
      return false;
    }
    out = *value;
    return true;
  }

  void Duplicate(const std::string& what, const std::u16string& name) {
    Fail("duplicate " + what + " name " + QuotedName(name));
  }

  void StartDialog(const std::vector<TAttribute>& attrs) {
    if (!Allow("dialog", attrs, {"name"})) return;
    TDialogDef dialog;
    if (!Required("dialog", attrs, "name", dialog.name)) return;
    // Dialog ids are 1-based positions, so the first dialog gets 1 and the engine indexes dialogs
    // with id - 1.
    if (!AddName(m_dialogNames, dialog.name, config.dialogs.size())) return Duplicate("dialog", dialog.name);
    dialog.id = static_cast<uint32_t>(config.dialogs.size() + 1);
    config.dialogs.push_back(std::move(dialog));
    // These scopes are per dialog and start fresh here; m_buttonNames is cleared instead by each
    // new state.
    m_pending.clear();
    m_stateNames.clear();
    m_dialogVariableNames.clear();
    m_stateVariableNames.clear();
    m_stack.push_back(TElement::Dialog);
  }

  void StartState(const std::vector<TAttribute>& attrs) {
    if (!Allow("state", attrs, {"name", "type"})) return;
    TDialogDef& dialog = config.dialogs.back();
    TStateDef state;
    if (!Required("state", attrs, "name", state.name)) return;
    if (!AddName(m_stateNames, state.name, dialog.states.size())) return Duplicate("state", state.name);
    if (const std::u16string* type = Find(attrs, "type")) {
      // A state type accepts only decimal digits, up to 4294967295.
      auto value = ParseNumber(*type, std::numeric_limits<uint32_t>::max(), false);
      if (!value) return Fail("state type must be a decimal number below 2^32");
      state.type = static_cast<uint32_t>(*value);
    }
    // State ids are 1-based positions in the dialog, as the engine's State lookup expects.
    state.id = static_cast<uint32_t>(dialog.states.size() + 1);
    dialog.states.push_back(std::move(state));
    // One name scope per state, appended so its index matches the state's index; EndDialog looks
    // variables up with pending.state.
    m_stateVariableNames.emplace_back();
    m_buttonNames.clear();
    m_stack.push_back(TElement::State);
  }

  void StartVariable(const std::vector<TAttribute>& attrs, bool inState) {
    if (!Allow("variable", attrs, {"name", "value", "id"})) return;
    TDialogDef& dialog = config.dialogs.back();
    std::vector<TVariableDef>& scope = inState ? dialog.states.back().variables : dialog.variables;
    TNames& names = inState ? m_stateVariableNames.back() : m_dialogVariableNames;
    TVariableDef variable;
    if (!Required("variable", attrs, "name", variable.name)) return;
    if (!AddName(names, variable.name, scope.size())) return Duplicate("variable", variable.name);
    if (const std::u16string* value = Find(attrs, "value")) variable.value = *value;
    if (const std::u16string* id = Find(attrs, "id")) {
      // An explicit id may be decimal or 0x hex. It goes into m_ids at once, so a later duplicate
      // is refused and AssignIds skips it.
      auto value = ParseNumber(*id, std::numeric_limits<uint64_t>::max(), true);
      if (!value) return Fail("variable id must be a decimal or 0x number below 2^64");
      if (m_ids.count(*value)) return Fail("duplicate variable id " + std::to_string(*value));
      variable.id = *value;
      m_ids.insert(*value);
      variable.idGiven = true;
    }
    scope.push_back(std::move(variable));
    m_stack.push_back(TElement::Variable);
  }

  void StartButton(const std::vector<TAttribute>& attrs) {
    if (!Allow("button", attrs, {"name", "variable", "value", "next"})) return;
    TStateDef& state = config.dialogs.back().states.back();
    TButtonDef button;
    if (!Required("button", attrs, "name", button.name)) return;
    if (!AddName(m_buttonNames, button.name, state.buttons.size())) return Duplicate("button", button.name);
    if (!Required("button", attrs, "variable", button.variable)) return;
    if (const std::u16string* value = Find(attrs, "value")) button.value = *value;
    if (const std::u16string* next = Find(attrs, "next")) button.next = *next;
    state.buttons.push_back(std::move(button));
    // The state index is that of the last state read, and the place recorded is that of the button
    // tag itself.
    m_pending.push_back({config.dialogs.back().states.size() - 1, state.buttons.size() - 1,
                         static_cast<unsigned long>(XML_GetCurrentLineNumber(m_parser)),
                         static_cast<unsigned long>(XML_GetCurrentColumnNumber(m_parser) + 1)});
    m_stack.push_back(TElement::Button);
  }

  void EndDialog() {
    TDialogDef& dialog = config.dialogs.back();
    for (const TPendingButton& pending : m_pending) {
      TStateDef& state = dialog.states[pending.state];
      TButtonDef& button = state.buttons[pending.button];
      const std::string place =
          "line " + std::to_string(pending.line) + ", column " + std::to_string(pending.column) + ": ";
      // A state's own variables shadow the dialog's: the state scope is searched first, and
      // inState records which list matched.
      const std::size_t* variable = FindName(m_stateVariableNames[pending.state], button.variable);
      const bool inState = variable != nullptr;
      if (!variable) variable = FindName(m_dialogVariableNames, button.variable);
      if (!variable) {
        // FailAt rather than Fail, so the message carries the button's recorded place and not the
        // place of the dialog end tag.
        return FailAt(place + "button " + QuotedName(button.name) + " names no variable " + QuotedName(button.variable));
      }
      m_buttonVariables.push_back({config.dialogs.size() - 1, pending.state, pending.button, inState, *variable});
      if (!button.next.empty()) {
        // The 0 test below relies on state ids starting at 1, as StartState assigns them, so a
        // state that is found never leaves 0.
        if (const std::size_t* next = FindName(m_stateNames, button.next)) button.nextStateId = dialog.states[*next].id;
        if (button.nextStateId == 0) {
          return FailAt(place + "button " + QuotedName(button.name) + " names no state " + QuotedName(button.next));
        }
      }
    }
    m_pending.clear();
  }

  void FailAt(const std::string& text) {
    error = text;
    XML_StopParser(m_parser, XML_FALSE);
  }

  static std::optional<uint64_t> ParseNumber(const std::u16string& text, uint64_t max, bool allowHex) {
    std::size_t i = 0;
    unsigned base = 10;
    // "0x" alone fails the size test and is then read as decimal, where the 'x' is refused. No
    // sign and no whitespace are accepted.
    if (allowHex && text.size() > 2 && text[0] == u'0' && (text[1] == u'x' || text[1] == u'X')) {
      base = 16;
      i = 2;
    }
    // Empty text, or hex text with no digits, yields no number.
    if (i >= text.size()) return std::nullopt;
    uint64_t value = 0;
    for (; i < text.size(); ++i) {
      const char16_t c = text[i];
      unsigned digit = 0;
      if (c >= u'0' && c <= u'9') digit = c - u'0';
      else if (base == 16 && c >= u'a' && c <= u'f') digit = c - u'a' + 10;
      else if (base == 16 && c >= u'A' && c <= u'F') digit = c - u'A' + 10;
      else return std::nullopt;
      // value * base + digit stays within max exactly when value <= (max - digit) / base, and
      // checking before multiplying avoids wrapping. With max 4294967295, "4294967296" fails at
      // its last digit: 429496729 > 4294967289 / 10 = 429496728.
      if (value > (max - digit) / base) return std::nullopt;
      value = value * base + digit;
    }
    return value;
  }

 private:
  XML_Parser m_parser;
  TParseLimits m_limits;
  std::vector<TElement> m_stack;
  std::vector<TPendingButton> m_pending;
  std::set<uint64_t> m_ids;
  TNames m_dialogNames;
  // Of the dialog being read:
  TNames m_stateNames;
  TNames m_dialogVariableNames;
  std::vector<TNames> m_stateVariableNames;  // one a state
  TNames m_buttonNames;                      // of the state being read
  std::vector<TButtonVariable> m_buttonVariables;
};

void XMLCALL OnStart(void* user, const XML_Char* name, const XML_Char** attributes) {
  static_cast<TParse*>(user)->Start(name, attributes);
}
void XMLCALL OnEnd(void* user, const XML_Char*) { static_cast<TParse*>(user)->End(); }
void XMLCALL OnText(void* user, const XML_Char* text, int length) { static_cast<TParse*>(user)->Text(text, length); }
void XMLCALL OnDoctype(void* user, const XML_Char*, const XML_Char*, const XML_Char*, int) {
  static_cast<TParse*>(user)->Doctype();
}
// Entity declarations are refused with the same message as a DOCTYPE.
void XMLCALL OnEntity(void* user, const XML_Char*, int, const XML_Char*, int, const XML_Char*, const XML_Char*,
                      const XML_Char*, const XML_Char*) {
  static_cast<TParse*>(user)->Doctype();
}

}  // namespace

TConfiguration ParseConfiguration(std::string_view utf8, const TParseLimits& limits) {
  // The size is checked before expat runs; by default the limit is 1 MiB.
  if (utf8.size() > limits.maxBytes) {
    throw TConfigError("the configuration has " + std::to_string(utf8.size()) + " bytes, more than the limit of " +
                       std::to_string(limits.maxBytes));
  }
  // The external encoding overrides whatever the text declares.
  TParserPtr parser(XML_ParserCreate("UTF-8"));
  if (!parser) throw std::bad_alloc();
  XML_Parser p = parser.get();
  TParse parse(p, limits);
  XML_SetUserData(p, &parse);
  XML_SetElementHandler(p, &OnStart, &OnEnd);
  XML_SetCharacterDataHandler(p, &OnText);
  XML_SetStartDoctypeDeclHandler(p, &OnDoctype);
  XML_SetEntityDeclHandler(p, &OnEntity);
  XML_SetParamEntityParsing(p, XML_PARAM_ENTITY_PARSING_NEVER);
  // The whole text is passed in one call marked final; the int cast stays in range only while
  // maxBytes is below INT_MAX.
  const XML_Status status = XML_Parse(p, utf8.data(), static_cast<int>(utf8.size()), XML_TRUE);
  // The TParse error is checked first, because after XML_StopParser the status only reports the
  // abort, while the stored text names the cause.
  if (parse.Failed()) throw TConfigError(parse.error);
  if (status != XML_STATUS_OK) {
    throw TConfigError("line " + std::to_string(XML_GetCurrentLineNumber(p)) + ", column " +
                       std::to_string(XML_GetCurrentColumnNumber(p) + 1) + ": " +
                       XML_ErrorString(XML_GetErrorCode(p)));
  }
  // Ids are assigned only after the whole document is read, so generated ids avoid every explicit
  // id, even one declared later; button ids then follow from them.
  parse.AssignIds();
  parse.ResolveButtonIds();
  return std::move(parse.config);
}

}  // namespace vgui
