#include "platform/Resources.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

namespace pvpad::platform {
namespace {

std::string SourceFile(const std::string& relative) {
  std::ifstream in(std::string(PVPAD_SOURCE_DIR) + "/" + relative, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

TEST(Resources, BuiltinResourcesHoldTheFilesBytes) {
  std::span<const uint8_t> data = FindBuiltinResource("test.bin");
  std::string expected = SourceFile("resources/test.bin");
  ASSERT_FALSE(expected.empty());
  ASSERT_EQ(data.size(), expected.size());
  EXPECT_EQ(std::string(data.begin(), data.end()), expected);  // also the 00 and FF bytes
}

TEST(Resources, LookupIsExact) {
  EXPECT_TRUE(FindBuiltinResource("test").empty());  // exists and is empty
  for (const char* name : {"TEST.BIN", "test.bi", "test.bin ", "", "zzz", "a"})
    EXPECT_TRUE(FindBuiltinResource(name).empty()) << name;
  EXPECT_FALSE(FindBuiltinResource("test.bin").empty());
}

}  // namespace
}  // namespace pvpad::platform
