#pragma once
// Log lines of the window layer (UTF-8), into the driver's file log.
#include <string_view>

namespace pvpad::platform {

void LogWindowLine(std::string_view text);

}  // namespace pvpad::platform
