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
  bool inSubfolder;  // lib/pvpad/, where an install puts the side libraries
  bool inHostFolder;
  const char* foundIn;  // "lib", "lib/pvpad", "bin" or nullptr: start-up fails
};

void PrintTo(const TPlacement& p, std::ostream* os) { *os << p.name; }

class DialogLibrarySearch : public testing::TestWithParam<TPlacement> {};

// The working folder always holds stand-ins under the side libraries' names
// whose constructor leaves a marker: none of them may ever load.
TEST_P(DialogLibrarySearch, FindsTheFirstFolderInOrderAndNeverTheWorkingFolder) {
  const TPlacement& p = GetParam();
  const std::string root = test::MakeTempFolder("install");
  const std::string bin = root + "/bin", lib = root + "/lib", cwd = root + "/cwd";
  fs::create_directories(bin);
  fs::create_directories(lib + "/pvpad");
  fs::create_directories(cwd);
  fs::copy_file(std::string(PVPAD_BUILD_BIN_DIR) + "/pvpad", bin + "/pvpad");
  fs::copy_file(kBuildLib + "/libpvpad.so", lib + "/libpvpad.so.1");
  const std::string log = root + "/pvpad.log";
  std::ofstream(lib + "/libpvpad_log.ini") << "[Common]\nEnabled=1\nFileName=" << log << "\n";
  const std::string dialog = kBuildLib + "/libvgUiDriver.so";
  if (p.inLibraryFolder) fs::copy_file(dialog, lib + "/libvgUiDriver.so");
  if (p.inSubfolder) fs::copy_file(dialog, lib + "/pvpad/libvgUiDriver.so");
  if (p.inHostFolder) fs::copy_file(dialog, bin + "/libvgUiDriver.so");
  for (const char* name : {"libvgUiDriver.so", "libpvPadCom.so", "libpvWintab.so"})
    fs::copy_file(PVPAD_MARKER_LIBRARY, cwd + "/" + name);
  const std::string marker = root + "/loaded-from-the-working-folder";

  const std::string command = "cd '" + cwd + "' && PVPAD_MARKER_LIBRARY_FILE='" + marker + "' '" + bin +
                              "/pvpad' version >/dev/null 2>&1";
  const int status = std::system(command.c_str());
  const auto lines = TInstalledLibrary::ReadLog(log);
  EXPECT_FALSE(fs::exists(marker)) << "a library of the working folder was loaded";
  if (!p.foundIn) {
    EXPECT_NE(status, 0);
    EXPECT_NE(FindLine(lines, "InitializeDLL: libvgUiDriver.so not found."), -1);
    return;
  }
  EXPECT_EQ(status, 0);
  const std::string where = root + "/" + p.foundIn + "/";
  EXPECT_NE(FindLine(lines, "InitializeDLL: loading " + where + "libvgUiDriver.so"), -1)
      << "expected from " << p.foundIn;
}

INSTANTIATE_TEST_SUITE_P(Placements, DialogLibrarySearch,
                         testing::Values(TPlacement{"nowhere", false, false, false, nullptr},
                                         TPlacement{"hostOnly", false, false, true, "bin"},
                                         TPlacement{"subfolderOnly", false, true, false, "lib/pvpad"},
                                         TPlacement{"subfolderBeatsHost", false, true, true, "lib/pvpad"},
                                         TPlacement{"libraryBeatsOthers", true, true, true, "lib"}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace pvpad::e2e
