#pragma once
// A dialog configuration as the parser builds it: dialogs holding states and
// variables, states holding their own variables and buttons. Ids are set and
// every reference is resolved when the parser hands a configuration out.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace vgui {

// Names and values are at most this many UTF-16 characters: the driver reads
// texts back through a buffer of this capacity.
inline constexpr std::size_t kMaxTextLength = 1023;
// The state type the driver runs a dialog in.
inline constexpr uint32_t kStateTypeRunning = 3;

struct TVariableDef {
  std::u16string name;
  uint64_t id = 0;
  bool idGiven = false;  // by the configuration; else the parser chose it
  std::u16string value;  // initial value
};

struct TButtonDef {
  std::u16string name;
  std::u16string variable;  // a variable of the state, else of the dialog
  std::u16string value;     // what pressing the button writes
  std::u16string next;      // state name; empty: the state stays
  uint64_t variableId = 0;
  uint32_t nextStateId = 0;  // 0: the state stays
};

struct TStateDef {
  std::u16string name;
  uint32_t id = 0;  // 1-based position in the dialog
  uint32_t type = 0;
  std::vector<TVariableDef> variables;
  std::vector<TButtonDef> buttons;
};

struct TDialogDef {
  std::u16string name;
  uint32_t id = 0;  // 1-based position in the configuration
  std::vector<TVariableDef> variables;
  std::vector<TStateDef> states;
};

struct TConfiguration {
  std::vector<TDialogDef> dialogs;
};

}  // namespace vgui
