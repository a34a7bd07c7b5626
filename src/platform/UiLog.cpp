/*
 * Passes a window-layer line to the file log, swallowing any exception.
 */
#include "platform/UiLog.h"

#include "frame/FileLog.h"

namespace pvpad::platform {

void LogWindowLine(std::string_view text) {
  try {
    GetFileLog().AddLine(text);
  } catch (...) {
  }
}

}  // namespace pvpad::platform
