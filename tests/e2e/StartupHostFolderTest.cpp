// Where the dialog library is found, through the host program installed in a
// folder of its own: bin/pvpad with the library in ../lib, as a host ships it.
#include <filesystem>
#include <fstream>

#include "InstalledLibrary.h"
#include "TestEnvironment.h"

namespace pvpad::e2e {
namespace {

namespace fs = std::filesystem;

struct TPlacement {
  const char* name;
  bool inLibraryFolder;
  bool inHostFolder;
  bool inWorkingFolder;
  const char* foundIn;  // "lib", "bin", "cwd" or nullptr: start-up fails
};

void PrintTo(const TPlacement& p, std::ostream* os) { *os << p.name; }

class DialogLibrarySearch : public testing::TestWithParam<TPlacement> {};

TEST_P(DialogLibrarySearch, FindsTheFirstFolderInOrder) {
  const TPlacement& p = GetParam();
  const std::string root = test::MakeTempFolder("install");
  const std::string bin = root + "/bin", lib = root + "/lib", cwd = root + "/cwd";
  fs::create_directories(bin);
  fs::create_directories(lib);
  fs::create_directories(cwd);
  fs::copy_file(std::string(PVPAD_BUILD_BIN_DIR) + "/pvpad", bin + "/pvpad");
  fs::copy_file(kBuildLib + "/libpvpad.so", lib + "/libpvpad.so.1");
  const std::string log = root + "/pvpad.log";
  std::ofstream(lib + "/libpvpad_log.ini") << "[Common]\nEnabled=1\nFileName=" << log << "\n";
  const std::string dialog = kBuildLib + "/libvgUiDriver.so";
  if (p.inLibraryFolder) fs::copy_file(dialog, lib + "/libvgUiDriver.so");
  if (p.inHostFolder) fs::copy_file(dialog, bin + "/libvgUiDriver.so");
  if (p.inWorkingFolder) fs::copy_file(dialog, cwd + "/libvgUiDriver.so");

  const std::string command = "cd '" + cwd + "' && '" + bin + "/pvpad' version >/dev/null 2>&1";
  const int status = std::system(command.c_str());
  const auto lines = TInstalledLibrary::ReadLog(log);
  if (!p.foundIn) {
    EXPECT_NE(status, 0);
    EXPECT_NE(FindLine(lines, "InitializeDLL: libvgUiDriver.so not found."), -1);
    return;
  }
  EXPECT_EQ(status, 0);
  const std::string where = std::string(p.foundIn) == "lib"   ? lib + "/"
                            : std::string(p.foundIn) == "bin" ? bin + "/"
                                                              : "./";
  EXPECT_NE(FindLine(lines, "InitializeDLL: loading " + where + "libvgUiDriver.so"), -1)
      << "expected from " << p.foundIn;
}

INSTANTIATE_TEST_SUITE_P(Placements, DialogLibrarySearch,
                         testing::Values(TPlacement{"nowhere", false, false, false, nullptr},
                                         TPlacement{"hostOnly", false, true, false, "bin"},
                                         TPlacement{"workingOnly", false, false, true, "cwd"},
                                         TPlacement{"libraryBeatsOthers", true, true, true, "lib"},
                                         TPlacement{"hostBeatsWorking", false, true, true, "bin"}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace pvpad::e2e
