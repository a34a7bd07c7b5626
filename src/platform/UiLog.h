#pragma once
// Log lines of the window layer (UTF-8), through the hook the file log
// installs (platform/MessageBox.h); dropped without one.
#include <string_view>

namespace pvpad::platform {

void LogWindowLine(std::string_view text);

}  // namespace pvpad::platform
