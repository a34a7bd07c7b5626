#include "ConfigParser.h"

#include <expat.h>

#include <limits>
#include <optional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "TextCodec.h"

namespace vgui {

namespace {

enum class TElement { Root, Dialog, State, Variable, Button };

struct TParserFree {
  void operator()(XML_Parser parser) const { XML_ParserFree(parser); }
};
using TParserPtr = std::unique_ptr<std::remove_pointer_t<XML_Parser>, TParserFree>;

// A button's references are resolved when its dialog ends; the error names
// the button's own place.
struct TPendingButton {
  std::size_t state;
  std::size_t button;
  unsigned long line;
  unsigned long column;
};

struct TAttribute {
  std::string name;
  std::u16string value;
};

class TParse {
 public:
  TParse(XML_Parser parser, const TParseLimits& limits) : m_parser(parser), m_limits(limits) {}

  TConfiguration config;
  std::string error;  // the first error; parsing stops at it

  void Start(const XML_Char* name, const XML_Char** attributes) {
    if (Failed()) return;
    if (m_stack.size() >= m_limits.maxDepth) return Fail("elements nested deeper than " + std::to_string(m_limits.maxDepth));
    std::vector<TAttribute> attrs;
    for (std::size_t i = 0; attributes[i] != nullptr; i += 2) {
      std::u16string value = Utf8ToUtf16(attributes[i + 1]);
      if (value.size() > kMaxTextLength) {
        return Fail(std::string("attribute \"") + attributes[i] + "\" is longer than " +
                    std::to_string(kMaxTextLength) + " characters");
      }
      attrs.push_back({attributes[i], std::move(value)});
    }
    const std::string element = name;
    const TElement* parent = m_stack.empty() ? nullptr : &m_stack.back();
    if (!parent) {
      if (element != "dialogs") return Fail("the root element must be \"dialogs\", not \"" + element + "\"");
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
      Fail("element \"" + element + "\" is not allowed in \"" + ElementName(*parent) + "\"");
    }
  }

  void End() {
    if (Failed()) return;
    if (m_stack.back() == TElement::Dialog) EndDialog();
    m_stack.pop_back();
  }

  void Text(const XML_Char* text, int length) {
    if (Failed()) return;
    for (int i = 0; i < length; ++i) {
      const char c = text[i];
      if (c != ' ' && c != '\t' && c != '\r' && c != '\n') return Fail("text is not allowed; values are attributes");
    }
  }

  void Doctype() { Fail("a DOCTYPE is not allowed"); }

  void Fail(const std::string& what) {
    if (Failed()) return;
    error = Place() + what;
    XML_StopParser(m_parser, XML_FALSE);
  }

  bool Failed() const { return !error.empty(); }

  std::string Place() const {
    return "line " + std::to_string(XML_GetCurrentLineNumber(m_parser)) + ", column " +
           std::to_string(XML_GetCurrentColumnNumber(m_parser) + 1) + ": ";
  }

  // Variables without an id get the smallest ids no other variable has.
  void AssignIds() {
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
    for (TDialogDef& dialog : config.dialogs) {
      for (TStateDef& state : dialog.states) {
        for (TButtonDef& button : state.buttons) {
          const TVariableDef* target = FindVariable(state.variables, button.variable);
          if (!target) target = FindVariable(dialog.variables, button.variable);
          button.variableId = target->id;  // checked to exist when the dialog ended
        }
      }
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

  static const TVariableDef* FindVariable(const std::vector<TVariableDef>& variables, const std::u16string& name) {
    for (const TVariableDef& variable : variables)
      if (variable.name == name) return &variable;
    return nullptr;
  }

  template <class T>
  static bool HasName(const std::vector<T>& items, const std::u16string& name) {
    for (const T& item : items)
      if (item.name == name) return true;
    return false;
  }

  // Only the listed attributes, each at most once (the parser already
  // refuses a repeated one).
  bool Allow(const std::string& element, const std::vector<TAttribute>& attrs, std::set<std::string> allowed) {
    for (const TAttribute& a : attrs) {
      if (!allowed.count(a.name)) {
        Fail("attribute \"" + a.name + "\" is not allowed in \"" + element + "\"");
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
    if (!value || value->empty()) {
      Fail("\"" + element + "\" needs a non-empty \"" + name + "\"");
      return false;
    }
    out = *value;
    return true;
  }

  void Duplicate(const std::string& what, const std::u16string& name) {
    Fail("duplicate " + what + " name \"" + Utf16ToUtf8(name).value_or("?") + "\"");
  }

  void StartDialog(const std::vector<TAttribute>& attrs) {
    if (!Allow("dialog", attrs, {"name"})) return;
    TDialogDef dialog;
    if (!Required("dialog", attrs, "name", dialog.name)) return;
    if (HasName(config.dialogs, dialog.name)) return Duplicate("dialog", dialog.name);
    dialog.id = static_cast<uint32_t>(config.dialogs.size() + 1);
    config.dialogs.push_back(std::move(dialog));
    m_pending.clear();
    m_stack.push_back(TElement::Dialog);
  }

  void StartState(const std::vector<TAttribute>& attrs) {
    if (!Allow("state", attrs, {"name", "type"})) return;
    TDialogDef& dialog = config.dialogs.back();
    TStateDef state;
    if (!Required("state", attrs, "name", state.name)) return;
    if (HasName(dialog.states, state.name)) return Duplicate("state", state.name);
    if (const std::u16string* type = Find(attrs, "type")) {
      auto value = ParseNumber(*type, std::numeric_limits<uint32_t>::max(), false);
      if (!value) return Fail("state type must be a decimal number below 2^32");
      state.type = static_cast<uint32_t>(*value);
    }
    state.id = static_cast<uint32_t>(dialog.states.size() + 1);
    dialog.states.push_back(std::move(state));
    m_stack.push_back(TElement::State);
  }

  void StartVariable(const std::vector<TAttribute>& attrs, bool inState) {
    if (!Allow("variable", attrs, {"name", "value", "id"})) return;
    TDialogDef& dialog = config.dialogs.back();
    std::vector<TVariableDef>& scope = inState ? dialog.states.back().variables : dialog.variables;
    TVariableDef variable;
    if (!Required("variable", attrs, "name", variable.name)) return;
    if (HasName(scope, variable.name)) return Duplicate("variable", variable.name);
    if (const std::u16string* value = Find(attrs, "value")) variable.value = *value;
    if (const std::u16string* id = Find(attrs, "id")) {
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
    if (HasName(state.buttons, button.name)) return Duplicate("button", button.name);
    if (!Required("button", attrs, "variable", button.variable)) return;
    if (const std::u16string* value = Find(attrs, "value")) button.value = *value;
    if (const std::u16string* next = Find(attrs, "next")) button.next = *next;
    state.buttons.push_back(std::move(button));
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
      if (!FindVariable(state.variables, button.variable) && !FindVariable(dialog.variables, button.variable)) {
        return FailAt(place + "button \"" + Utf16ToUtf8(button.name).value_or("?") + "\" names no variable \"" +
                      Utf16ToUtf8(button.variable).value_or("?") + "\"");
      }
      if (!button.next.empty()) {
        for (const TStateDef& candidate : dialog.states)
          if (candidate.name == button.next) button.nextStateId = candidate.id;
        if (button.nextStateId == 0) {
          return FailAt(place + "button \"" + Utf16ToUtf8(button.name).value_or("?") + "\" names no state \"" +
                        Utf16ToUtf8(button.next).value_or("?") + "\"");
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
    if (allowHex && text.size() > 2 && text[0] == u'0' && (text[1] == u'x' || text[1] == u'X')) {
      base = 16;
      i = 2;
    }
    if (i >= text.size()) return std::nullopt;
    uint64_t value = 0;
    for (; i < text.size(); ++i) {
      const char16_t c = text[i];
      unsigned digit = 0;
      if (c >= u'0' && c <= u'9') digit = c - u'0';
      else if (base == 16 && c >= u'a' && c <= u'f') digit = c - u'a' + 10;
      else if (base == 16 && c >= u'A' && c <= u'F') digit = c - u'A' + 10;
      else return std::nullopt;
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
};

void XMLCALL OnStart(void* user, const XML_Char* name, const XML_Char** attributes) {
  static_cast<TParse*>(user)->Start(name, attributes);
}
void XMLCALL OnEnd(void* user, const XML_Char*) { static_cast<TParse*>(user)->End(); }
void XMLCALL OnText(void* user, const XML_Char* text, int length) { static_cast<TParse*>(user)->Text(text, length); }
void XMLCALL OnDoctype(void* user, const XML_Char*, const XML_Char*, const XML_Char*, int) {
  static_cast<TParse*>(user)->Doctype();
}
void XMLCALL OnEntity(void* user, const XML_Char*, int, const XML_Char*, int, const XML_Char*, const XML_Char*,
                      const XML_Char*, const XML_Char*) {
  static_cast<TParse*>(user)->Doctype();
}

}  // namespace

TConfiguration ParseConfiguration(std::string_view utf8, const TParseLimits& limits) {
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
  const XML_Status status = XML_Parse(p, utf8.data(), static_cast<int>(utf8.size()), XML_TRUE);
  if (parse.Failed()) throw TConfigError(parse.error);
  if (status != XML_STATUS_OK) {
    throw TConfigError("line " + std::to_string(XML_GetCurrentLineNumber(p)) + ", column " +
                       std::to_string(XML_GetCurrentColumnNumber(p) + 1) + ": " +
                       XML_ErrorString(XML_GetErrorCode(p)));
  }
  parse.AssignIds();
  parse.ResolveButtonIds();
  return std::move(parse.config);
}

}  // namespace vgui
