#pragma once
// The one barrier between the library and its host: every exported function
// runs its body inside Guarded, so no C++ exception reaches the caller. An
// exception is logged with the export's name and its text, and the export
// answers its failure value.
#include <exception>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "base/FileLog.h"

namespace pvpad {

// Writes "<name>: exception. <text>"; never throws.
void LogExportException(std::string_view exportName, std::string_view text) noexcept;

template <class Result, class Body>
Result Guarded(std::string_view exportName, Result failureValue, Body&& body) noexcept {
  try {
    return std::forward<Body>(body)();
  } catch (const std::exception& e) {
    LogExportException(exportName, e.what());
  } catch (...) {
    LogExportException(exportName, "unknown exception");
  }
  return failureValue;
}

// For exports without a result.
template <class Body>
void Guarded(std::string_view exportName, Body&& body) noexcept {
  try {
    std::forward<Body>(body)();
  } catch (const std::exception& e) {
    LogExportException(exportName, e.what());
  } catch (...) {
    LogExportException(exportName, "unknown exception");
  }
}

}  // namespace pvpad
