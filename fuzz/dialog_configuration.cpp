// A dialog driver's configuration from any host text (UTF-16, unpaired
// surrogates included): refused cleanly or accepted, and when accepted every
// dialog, state and variable it names is found again under its id.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "ConfigParser.h"
#include "DialogEngine.h"
#include "EngineError.h"
#include "TextCodec.h"

namespace {

// Aborting makes the fuzzer record the input as a crash.
void Check(bool ok) {
  if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace vgui;
  std::u16string xml;
  // Pairs of bytes become little-endian UTF-16 units; an odd last byte is dropped.
  for (size_t i = 0; i + 1 < size; i += 2) xml += static_cast<char16_t>(data[i] | (data[i + 1] << 8));
  TDialogEngine engine;
  const uint32_t driver = engine.CreateDriver();
  try {
    engine.SetConfiguration(driver, xml);
  } catch (const TEngineError& e) {
    // Refusal is allowed only as InvalidConfiguration; any other code aborts.
    Check(e.Code() == TErrorCode::InvalidConfiguration);
    return 0;
  }
  // The configuration is parsed a second time to get the ids and values the engine is expected to
  // report.
  const TConfiguration config = ParseConfiguration(*Utf16ToUtf8(xml));
  for (const TDialogDef& dialog : config.dialogs) {
    Check(engine.GetDialogId(driver, dialog.name) == dialog.id);
    for (const TVariableDef& v : dialog.variables) {
      Check(engine.DialogGetVariableId(driver, dialog.id, v.name) == v.id);
      Check(engine.GetValue(driver, v.id) == v.value && v.value.size() <= kMaxTextLength);
    }
    for (const TStateDef& state : dialog.states) {
      Check(engine.GetStateIdByName(driver, dialog.id, state.name) == state.id);
      for (const TVariableDef& v : state.variables)
        Check(engine.StateGetVariableId(driver, dialog.id, state.id, v.name) == v.id);
      // The state is set again after every button press, so each button is pressed from the same
      // state.
      engine.SetCurrentState(driver, dialog.id, state.id);
      for (const TButtonDef& button : state.buttons) {
        engine.PressButton(driver, dialog.name, button.name);
        engine.SetCurrentState(driver, dialog.id, state.id);
      }
    }
  }
  return 0;
}
