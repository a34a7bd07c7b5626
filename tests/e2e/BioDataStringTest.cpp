// The biometric text record through the exported API.
#include <gtest/gtest.h>

#include <string>

#include "InstalledLibrary.h"

namespace pvpad::e2e {
namespace {

constexpr const char* kEmptyRecord = "p0-0-0-0-0g0:0:0 0.0.0d0-0-0-0-0-0";

TEST(GetBioDataString, EmptyCaptureTwiceInARow) {
  TInstalledLibrary lib;
  lib.Load();
  auto getString = lib.Function<const char* (*)()>("GetBioDataString");
  auto clear = lib.Function<void (*)()>("clearBioData");
  auto finalize = lib.Function<void (*)(uint8_t)>("FinalizeDLL");
  const char* first = getString();
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(std::string(first), kEmptyRecord);
  const char* second = getString();
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(std::string(second), kEmptyRecord);
  clear();
  const char* third = getString();
  ASSERT_NE(third, nullptr);
  EXPECT_EQ(std::string(third), kEmptyRecord);
  finalize(0);
  // The library starts again for the next call.
  const char* afterRestart = getString();
  ASSERT_NE(afterRestart, nullptr);
  EXPECT_EQ(std::string(afterRestart), kEmptyRecord);
  finalize(0);
}

}  // namespace
}  // namespace pvpad::e2e
