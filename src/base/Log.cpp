/*
 * Forwards log lines to the process's file log; LogFormat returns early when logging is disabled,
 * measures the formatted length, then formats into a buffer of exactly that size.
 */
#include "base/Log.h"

#include <cstdarg>
#include <cstdio>
#include <string>

#include "base/FileLog.h"

namespace pvpad {

void Log(std::string_view text) { GetFileLog().AddLine(text); }

bool LogEnabled() { return GetFileLog().Enabled(); }

void LogFormat(const char* format, ...) {
  if (!LogEnabled()) return;
  va_list args;
  va_start(args, format);
  va_list copy;
  // The measuring pass consumes a va_list, so it works on a copy and keeps args intact for the
  // second pass.
  va_copy(copy, args);
  const int n = std::vsnprintf(nullptr, 0, format, copy);
  va_end(copy);
  if (n >= 0) {
    std::string text(size_t(n) + 1, '\0');
    // The buffer is one byte larger so vsnprintf has room for its terminator; the resize then
    // drops it.
    std::vsnprintf(text.data(), text.size(), format, args);
    text.resize(size_t(n));
    Log(text);
  }
  va_end(args);
}

}  // namespace pvpad
