// The dialog-script commands (220) of the virtual colour pads.
#include "ColourGeneration.h"

namespace padcom {

// The lambda lets the engine check a file name against m_files without seeing the map, and the
// answer waits for the delay set for the dialog command.
void TColourGeneration::OnDialogCommand(TPadContext& pad, const std::vector<uint8_t>& report) {
  const auto fileExists = [this](const std::string& name) { return m_files.count(name) != 0; };
  pad.Answer(m_dialog.OnCommand(report, m_buffer, fileExists, pad.NowMs()), DelayOf(TDialogScriptEngine::kCommand));
}

// Keys the dialog engine knows take precedence, and all others fall to the encrypted generation.
bool TColourGeneration::SetData(uint32_t key, const std::vector<uint8_t>& data) {
  return m_dialog.SetData(key, data) || TEncryptedGeneration::SetData(key, data);
}

}  // namespace padcom
