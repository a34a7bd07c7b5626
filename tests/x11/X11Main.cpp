// The window tests: one Xvfb for the whole program, and DISPLAY set to it for
// this program only (every other test program runs with DISPLAY removed).
#include <gtest/gtest.h>

#include <cstdlib>
#include <iostream>

#include "TestEnvironment.h"
#include "XvfbServer.h"
#include "platform/UiThread.h"

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  pvpad::test::ProcessSandbox sandbox;
  try {
    pvpad::test::XvfbServer server;
    setenv("DISPLAY", server.Display().c_str(), 1);
    const int result = RUN_ALL_TESTS();
    // The window thread lets go of its connection before the server goes.
    pvpad::platform::LibraryUiThread().Stop(pvpad::platform::UiThread::kStopTimeoutMs);
    return result;
  } catch (const std::exception& e) {
    std::cerr << "x11 tests: " << e.what() << "\n";
    return 1;
  }
}
