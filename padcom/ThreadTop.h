#pragma once
// The top of the library's own threads: whatever the body throws is caught
// and written to the host's log callback, never let out of the thread.
#include <exception>
#include <string>

#include "PadComLibrary.h"

namespace padcom {

template <class Body>
void RunThreadTop(const char* thread, Body&& body) noexcept {
  try {
    try {
      body();
    } catch (const std::exception& e) {
      Log(std::string("Unhandled exception in ") + thread + ": " + e.what());
    } catch (...) {
      Log(std::string("Unhandled exception in ") + thread + ": unknown exception");
    }
  } catch (...) {
    // The log itself failed: nobody is left to tell.
  }
}

}  // namespace padcom
