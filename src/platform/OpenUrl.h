#pragma once
// Opening a link in the user's browser.
#include <string_view>

namespace pvpad::platform {

// Whether OpenUrl would hand this text on: "http://" or "https://" (any case)
// followed by at least one character, and no control character anywhere.
bool IsOpenableUrl(std::string_view url);
// Hands an openable link to "xdg-open" (found on PATH) as its one argument,
// no shell in between; the child is reaped. Anything else is logged and not
// opened. True when the program was started.
bool OpenUrl(std::string_view url);

}  // namespace pvpad::platform
