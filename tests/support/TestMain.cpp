// Every test program starts with its own empty registry, configuration and
// working folders, so no test touches the machine's settings or another test's.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "TestEnvironment.h"

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  pvpad::test::ProcessSandbox sandbox;
  return RUN_ALL_TESTS();
}
