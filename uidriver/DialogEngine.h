#pragma once
// The dialog drivers: each holds one configuration and the running values of
// its dialogs (current state, variable values). Calls for different drivers
// may come from many threads; one lock guards them all. Driver handles come
// from a counter and are never handed out twice in a process. Every refused
// call throws TEngineError.
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "DialogModel.h"

namespace vgui {

class TDialogEngine {
 public:
  uint32_t CreateDriver();
  uint32_t DriverCount() const;
  // The live handles in creation order; 0 after the last.
  uint32_t EnumerateStart();
  uint32_t EnumerateNext();
  // Replaces the driver's configuration only when the new one is valid; the
  // values start again from the configuration. Returns the number of dialogs.
  uint32_t SetConfiguration(uint32_t driver, std::u16string_view xml);
  uint32_t GetDialogId(uint32_t driver, std::u16string_view dialogName) const;
  // A dialog-level variable of that name in exactly one dialog.
  uint64_t DriverGetVariableId(uint32_t driver, std::u16string_view variableName) const;
  uint32_t GetStateIdByName(uint32_t driver, uint32_t dialogId, std::u16string_view stateName) const;
  // The dialog's first state of that type.
  uint32_t GetStateIdByType(uint32_t driver, uint32_t dialogId, uint32_t stateType) const;
  uint32_t GetCurrentState(uint32_t driver, uint32_t dialogId) const;
  void SetCurrentState(uint32_t driver, uint32_t dialogId, uint32_t stateId);
  uint64_t DialogGetVariableId(uint32_t driver, uint32_t dialogId, std::u16string_view variableName) const;
  uint64_t StateGetVariableId(uint32_t driver, uint32_t dialogId, uint32_t stateId,
                              std::u16string_view variableName) const;
  std::u16string GetValue(uint32_t driver, uint64_t variableId) const;
  void SetValue(uint32_t driver, uint64_t variableId, std::u16string_view value);
  // The bytes are Windows-1252 text.
  void SetValueRaw(uint32_t driver, uint64_t variableId, std::span<const uint8_t> data);

  // What the pad's user does: press a button of the dialog's current state
  // (its variable takes the button's value, then the next state becomes
  // current); or type into a variable (stateName empty: a dialog variable).
  void PressButton(uint32_t driver, std::u16string_view dialogName, std::u16string_view buttonName);
  void UserSetVariable(uint32_t driver, std::u16string_view dialogName, std::u16string_view stateName,
                       std::u16string_view variableName, std::u16string_view value);
  // The newest live driver; 0 when there is none.
  uint32_t NewestDriver() const;

  // Frees every driver (last Deinitialize); handles stay used up.
  void Clear();

 private:
  struct TDriver {
    std::shared_ptr<const TConfiguration> config;
    std::vector<uint32_t> currentState;  // per dialog
    std::unordered_map<uint64_t, std::u16string> values;
  };

  TDriver& Find(uint32_t driver);
  const TDriver& Find(uint32_t driver) const;
  static const TConfiguration& Config(const TDriver& d);
  static const TDialogDef& Dialog(const TDriver& d, uint32_t dialogId);
  static const TDialogDef& DialogByName(const TDriver& d, std::u16string_view name);
  static const TStateDef& State(const TDialogDef& dialog, uint32_t stateId);
  static void Store(TDriver& d, uint64_t variableId, std::u16string value);

  mutable std::mutex m_lock;
  std::map<uint32_t, TDriver> m_drivers;
  uint32_t m_next = 1;
  uint32_t m_cursor = 0;
};

}  // namespace vgui
