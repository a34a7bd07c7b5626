/*
 * Builds and shows the warning box for an unhandled exception, with the routine's name and message
 * as text.
 */
#include "driver/UnhandledMessage.h"

#include <string>

#include "devices/display/Branding.h"
#include "platform/Codepage.h"
#include "platform/MessageBox.h"
#include "state/DriverGlobals.h"

namespace pvpad {

void ShowUnhandledException(std::string_view routine, std::string_view message) {
  std::string caption;
  auto& g = Globals();
  // Without branding the caption stays empty.
  if (g.globBranding) caption = g.globBranding->DialogsCaption;
  platform::MessageRequest request;
  request.text = platform::Utf8ToUtf16("Unhandled exception in " + std::string(routine) + ": " + std::string(message));
  request.caption = platform::AnsiToUtf16(caption);
  request.icon = platform::MessageIcon::Warning;
  platform::ShowMessage(request);
}

}  // namespace pvpad
