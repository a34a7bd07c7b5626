// The library exports exactly the functions the header declares, and the
// version script lists exactly those.
#include <gtest/gtest.h>

#include <set>

#include "ExportTables.h"

namespace pvpad::test {
namespace {

std::set<std::string> AsSet(const std::vector<std::string>& names) {
  return std::set<std::string>(names.begin(), names.end());
}

TEST(ExportTable, HeaderDeclaresEachExportOnce) {
  const auto header = HeaderExports(SourcePath("include/PVPad.h"));
  EXPECT_EQ(AsSet(header).size(), header.size()) << "a function is declared twice";
  EXPECT_EQ(header.size(), 109u);
}

TEST(ExportTable, VersionScriptListsTheHeaderFunctions) {
  const auto script = VersionScriptExports(SourcePath("src/api/pvpad.map"));
  EXPECT_EQ(AsSet(script).size(), script.size()) << "a name is listed twice";
  EXPECT_EQ(AsSet(script), AsSet(HeaderExports(SourcePath("include/PVPad.h"))));
}

TEST(ExportTable, LibraryExportsExactlyTheHeaderFunctions) {
  const std::set<std::string> exported = DynamicSymbols(BuiltLibraryPath());
  const std::set<std::string> declared = AsSet(HeaderExports(SourcePath("include/PVPad.h")));
  for (const auto& name : declared) EXPECT_TRUE(exported.count(name)) << name << " is not exported";
  for (const auto& name : exported) EXPECT_TRUE(declared.count(name)) << name << " leaks out";
}

TEST(ExportTable, NonElfFileIsRefused) {
  EXPECT_THROW(DynamicSymbols(SourcePath("include/PVPad.h")), std::runtime_error);
}

}  // namespace
}  // namespace pvpad::test
