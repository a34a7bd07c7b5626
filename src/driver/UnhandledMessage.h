#pragma once
// The message box of routines that tell the user about an unexpected error
// before they pass it on: "Unhandled exception in <routine>: <message>",
// captioned with the branding's dialogs caption, warning icon, no owner.
#include <exception>
#include <string_view>
#include <utility>

namespace pvpad {

void ShowUnhandledException(std::string_view routine, std::string_view message);

// Runs `body`; an error of the std::exception family shows the box and is
// raised again.
template <class Body>
decltype(auto) WithUnhandledMessage(std::string_view routine, Body&& body) {
  try {
    return std::forward<Body>(body)();
  } catch (const std::exception& e) {
    ShowUnhandledException(routine, e.what());
    throw;
  }
}

}  // namespace pvpad
