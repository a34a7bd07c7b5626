#pragma once
// The driver's file log in three forms: a line, whether lines are written
// (hot paths ask before building text), and a printf form.
#include <string_view>

namespace pvpad {

void Log(std::string_view text);
bool LogEnabled();
void LogFormat(const char* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace pvpad
