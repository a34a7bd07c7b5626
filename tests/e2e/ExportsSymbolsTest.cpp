// The library exports exactly the functions the header declares, and the
// version script lists exactly those.
#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <string>

#include "ExportTables.h"

namespace pvpad::test {
namespace {

// Comparing the set's size with the vector's detects duplicates, and comparing sets ignores order.
std::set<std::string> AsSet(const std::vector<std::string>& names) {
  return std::set<std::string>(names.begin(), names.end());
}

TEST(ExportTable, HeaderDeclaresEachExportOnce) {
  const auto header = HeaderExports(SourcePath("include/PVPad.h"));
  EXPECT_EQ(AsSet(header).size(), header.size()) << "a function is declared twice";
  // This pins the header's export count, so adding or removing an export means changing this
  // number.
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
  // Checking both directions reports a missing export and an extra one, each by name.
  for (const auto& name : declared) EXPECT_TRUE(exported.count(name)) << name << " is not exported";
  for (const auto& name : exported) EXPECT_TRUE(declared.count(name)) << name << " leaks out";
}

// The two side libraries: each exports exactly the entry points its API header
// declares (no library template instantiations), as its version script lists them.
// The dialog library adds the control functions of its own header for tests.
struct SideLibrary {
  const char* file;
  const char* header;
  // The marker that HeaderExports looks for to recognise the exported declarations in this
  // library's header.
  const char* macro;
  const char* script;
  size_t entries;
  // A null control header skips the control functions, so only the dialog library adds them.
  const char* controlHeader = nullptr;
  size_t controlEntries = 0;
};

class SideLibraryExports : public ::testing::TestWithParam<SideLibrary> {};

TEST_P(SideLibraryExports, ExportsExactlyItsEntryPoints) {
  const SideLibrary& lib = GetParam();
  const auto header = HeaderExports(SourcePath(lib.header), lib.macro);
  std::set<std::string> declared = AsSet(header);
  EXPECT_EQ(declared.size(), header.size()) << "a function is declared twice";
  EXPECT_EQ(declared.size(), lib.entries);
  if (lib.controlHeader != nullptr) {
    const auto control = HeaderExports(SourcePath(lib.controlHeader), lib.macro);
    EXPECT_EQ(AsSet(control).size(), lib.controlEntries);
    // The control functions are merged into declared, so the version script and the built library
    // must both hold them as well.
    declared.insert(control.begin(), control.end());
  }
  EXPECT_EQ(AsSet(VersionScriptExports(SourcePath(lib.script))), declared);
  const std::set<std::string> exported = DynamicSymbols(BuiltLibraryPath(lib.file));
  for (const auto& name : declared) EXPECT_TRUE(exported.count(name)) << name << " is not exported";
  for (const auto& name : exported) EXPECT_TRUE(declared.count(name)) << name << " leaks out";
}

INSTANTIATE_TEST_SUITE_P(
    Libraries, SideLibraryExports,
    ::testing::Values(SideLibrary{"libpvPadCom.so", "padcom/PadComApi.h", "PVPADCOM_EXPORT", "padcom/pvPadCom.map", 54},
                      SideLibrary{"libvgUiDriver.so", "uidriver/UiDriverApi.h", "VGUI_API", "uidriver/vgUiDriver.map",
                                  36, "uidriver/UiDriverControl.h", 8}),
    [](const ::testing::TestParamInfo<SideLibrary>& info) {
      // Strips the "lib" prefix and everything from the first dot: "libpvPadCom.so" gives
      // substr(3, 11 − 3), which is "pvPadCom".
      return std::string(info.param.file).substr(3, std::string(info.param.file).find('.') - 3);
    });

// FLTK is linked in whole but stays the library's own: nm sees none of it.
TEST(ExportTable, NoToolkitSymbolIsVisible) {
  // 2>&1 merges nm's error output into out, so a failure shows its message; --defined-only leaves
  // out the undefined symbols the library imports.
  FILE* nm = popen(("nm -D --defined-only " + BuiltLibraryPath() + " 2>&1").c_str(), "r");
  ASSERT_NE(nm, nullptr);
  std::string out;
  char buffer[4096];
  while (size_t n = fread(buffer, 1, sizeof buffer, nm)) out.append(buffer, n);
  ASSERT_EQ(pclose(nm), 0) << out;
  // Confirms nm actually listed the library's symbols, so the absence checks below cannot pass on
  // empty output.
  EXPECT_NE(out.find(" T startCapture"), std::string::npos) << "nm read the library";
  // "2Fl" catches the toolkit's namespace inside mangled C++ names, where an identifier is
  // prefixed by its length.
  for (const char* toolkit : {"Fl_", "fl_", "2Fl", "fltk"}) EXPECT_EQ(out.find(toolkit), std::string::npos) << toolkit;
}

TEST(ExportTable, NonElfFileIsRefused) {
  // A file that is not ELF, such as a header, throws instead of yielding an empty symbol set.
  EXPECT_THROW(DynamicSymbols(SourcePath("include/PVPad.h")), std::runtime_error);
}

}  // namespace
}  // namespace pvpad::test
