/*
 * Checks resource lookup against two tables: the test table and the library's built-in one.
 * Embedded bytes must match the source file on disk, names must match exactly, and no test entry
 * may turn up among the built-in resources.
 */
#include "platform/Resources.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include "TestResources.h"

namespace pvpad::platform {
namespace {

std::string SourceFile(const std::string& relative) {
  // Reads the whole file in binary mode so no byte is altered; a missing file gives an empty
  // string, which the caller rejects with ASSERT_FALSE.
  std::ifstream in(std::string(PVPAD_SOURCE_DIR) + "/" + relative, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

TEST(Resources, EmbeddedResourcesHoldTheFilesBytes) {
  std::span<const uint8_t> data = FindResource(testing::TestResources(), "test.bin");
  std::string expected = SourceFile("tests/data/test.bin");
  ASSERT_FALSE(expected.empty());
  ASSERT_EQ(data.size(), expected.size());
  EXPECT_EQ(std::string(data.begin(), data.end()), expected);  // also the 00 and FF bytes
}

TEST(Resources, LookupIsExact) {
  const ResourceTable table = testing::TestResources();
  EXPECT_TRUE(FindResource(table, "test").empty());  // exists and is empty
  // Near misses in case, length or trailing space, the empty name and absent names all give an
  // empty span, just as the existing but empty "test" does.
  for (const char* name : {"TEST.BIN", "test.bi", "test.bin ", "", "zzz", "a"})
    EXPECT_TRUE(FindResource(table, name).empty()) << name;
  EXPECT_FALSE(FindResource(table, "test.bin").empty());
}

TEST(Resources, TheLibraryHoldsNoTestResource) {
  // substr(0, 4) on a name shorter than four characters returns the whole name, so short names
  // also compare unequal to "test".
  for (const ResourceEntry& entry : BuiltinResources()) EXPECT_NE(entry.name.substr(0, 4), "test") << entry.name;
  EXPECT_TRUE(FindBuiltinResource("test.bin").empty());
}

}  // namespace
}  // namespace pvpad::platform
