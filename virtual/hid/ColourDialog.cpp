// The dialog-script commands (220) of the virtual colour pads.
#include "ColourGeneration.h"

namespace padcom {

// TODO(document viewer and dialog scripts): the dialog-script commands, their
// answers and what drives UserScriptExecutionState.
void TColourGeneration::OnDialogCommand(TPadContext&, const std::vector<uint8_t>&) {}

}  // namespace padcom
