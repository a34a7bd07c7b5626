#include "api/ExportGuard.h"

namespace pvpad {

void LogExportException(std::string_view exportName, std::string_view text) noexcept {
  try {
    auto& log = GetFileLog();
    if (!log.Enabled()) return;
    std::string line;
    line.reserve(exportName.size() + text.size() + 14);
    line.append(exportName).append(": exception. ").append(text);
    log.AddLine(line);
  } catch (...) {
    // The log never fails its caller; nothing else can be reported here.
  }
}

}  // namespace pvpad
