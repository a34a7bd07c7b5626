// The biometric text record through the exported API.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "InstalledLibrary.h"
#include "PVPad.h"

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

// Without the dialog library nothing starts, yet the host still gets the
// record of an empty capture, as after clearBioData: never null.
TEST(GetBioDataString, WithoutTheDialogLibraryAnEmptyCapturesRecord) {
  TInstalledLibrary lib({.withDialogLibrary = false, .folder = {}, .virtualHidPads = {}});
  lib.Load();
  auto getString = lib.Function<const char* (*)()>("GetBioDataString");
  for (int i = 0; i < 2; ++i) {
    const char* text = getString();
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(std::string(text), kEmptyRecord);
  }
}

// getFrame past the last frame leaves the host's frame as it was and says so
// in the log once, until a frame is read again.
TEST(GetFrame, PastTheEndLeavesTheFrameAndLogsOnce) {
  TInstalledLibrary lib;
  lib.Load();
  auto getFrame = lib.Function<decltype(&::getFrame)>("getFrame");
  TDataFrame frame;
  std::memset(&frame, 0x5A, sizeof frame);
  getFrame(&frame);
  getFrame(&frame);
  const auto* bytes = reinterpret_cast<const unsigned char*>(&frame);
  for (size_t i = 0; i < sizeof frame; ++i) ASSERT_EQ(bytes[i], 0x5A) << i;
  const auto lines = lib.LogLines();
  const auto count = std::count_if(lines.begin(), lines.end(), [](const std::string& l) {
    return l.size() > 37 && l.substr(37) == "PVPad.dll: FrameIndex out of range";
  });
  EXPECT_EQ(count, 1);
}

}  // namespace
}  // namespace pvpad::e2e
