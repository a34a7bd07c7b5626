#pragma once
// Display names for the window tests.
#include <unistd.h>

#include <string>

namespace pvpad::test {

// A display no X server listens on: ":99" unless a server holds that number.
inline std::string DeadDisplayName() {
  for (int n = 99;; ++n) {
    const std::string number = std::to_string(n);
    if (access(("/tmp/.X11-unix/X" + number).c_str(), F_OK) != 0 &&
        access(("/tmp/.X" + number + "-lock").c_str(), F_OK) != 0)
      return ":" + number;
  }
}

}  // namespace pvpad::test
