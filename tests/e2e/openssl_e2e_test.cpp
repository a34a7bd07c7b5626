// OpenSSL as a host sees it: the built library never links libcrypto, start-up
// loads it once, and a refused libcrypto.so.3 beside the library does not stop
// the start-up.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "InstalledLibrary.h"
#include "TestEnvironment.h"

namespace pvpad::e2e {
namespace {

// Runs the command through popen and returns all of its standard output, read in 4096-byte chunks
// until fread gives 0; stderr is included only when the command redirects it, and a failed popen
// gives an empty string.
std::string CommandOutput(const std::string& command) {
  std::string out;
  if (FILE* pipe = popen(command.c_str(), "r")) {
    char buffer[4096];
    size_t n = 0;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
    pclose(pipe);
  }
  return out;
}

// Counts the lines holding "): " followed by text, so the match starts right after a log prefix
// and allows trailing text: "...): InitOpenSsl: loading /x/libcrypto.so.3" counts once for
// "InitOpenSsl: loading ".
int CountStartingWith(const std::vector<std::string>& lines, const std::string& text) {
  int n = 0;
  for (const std::string& line : lines) n += line.find("): " + text) != std::string::npos ? 1 : 0;
  return n;
}

TEST(OpenSslE2E, LibraryDoesNotLinkLibcrypto) {
  const std::string dynamic = CommandOutput("readelf -d " + kBuildLib + "/libpvpad.so 2>&1");
  // Without a "(NEEDED)" entry, readelf printed an error rather than a dynamic section, and the
  // two absence checks below would pass on that error text.
  ASSERT_NE(dynamic.find("(NEEDED)"), std::string::npos) << dynamic;
  EXPECT_EQ(dynamic.find("libcrypto"), std::string::npos) << dynamic;
  EXPECT_EQ(dynamic.find("libssl"), std::string::npos) << dynamic;
}

TEST(OpenSslE2E, StartupLoadsOpenSslOnceAcrossRestarts) {
  TInstalledLibrary lib;
  lib.Load();
  auto getDriverLong = lib.Function<GetDriverLongFn>("GetDriverLong");
  auto finalize = lib.Function<FinalizeDLLFn>("FinalizeDLL");
  // The first call starts the library, FinalizeDLL(1) shuts it down, and the next call starts it
  // again: two "finish." lines but a single loading line.
  getDriverLong(kVersionMsId);
  finalize(1);
  getDriverLong(kVersionMsId);
  const auto lines = lib.LogLines();
  EXPECT_EQ(CountLines(lines, "InitializeDLL: finish."), 2);
  EXPECT_EQ(CountStartingWith(lines, "InitOpenSsl: loading "), 1);
  EXPECT_EQ(CountLines(lines, "InitOpenSsl: cannot load library."), 0);
  EXPECT_EQ(CountLines(lines, "InitOpenSsl: wrong library version."), 0);
}

TEST(OpenSslE2E, RefusedLibraryBesideTheDriverLeavesStartupRunning) {
  TInstalledLibrary lib;
  std::filesystem::create_directories(lib.Folder() + "/encrypt");
  std::filesystem::copy_file(std::string(PVPAD_TEST_FIXTURE_DIR_OPENSSL) + "/openssl-no-memdup/libcrypto.so.3",
                             lib.Folder() + "/encrypt/libcrypto.so.3");
  lib.Load();
  auto getDriverLong = lib.Function<GetDriverLongFn>("GetDriverLong");
  // The high 16 bits being 1 shows that the library still answers after refusing the copied
  // libcrypto.
  EXPECT_EQ(getDriverLong(kVersionMsId) >> 16, 1);
  const auto lines = lib.LogLines();
  EXPECT_TRUE(InOrder(lines, {"InitOpenSsl: loading " + lib.Folder() + "/encrypt/libcrypto.so.3",
                              "InitOpenSsl: wrong library version.", "InitializeDLL: finish."}));
}

TEST(OpenSslE2E, NoLibcryptoIsLoadedFromTheCurrentFolder) {
  namespace fs = std::filesystem;
  TInstalledLibrary lib;
  // The host runs in a folder holding encrypt/libcrypto.so.3 (a downloads folder, say).
  const std::string current = test::MakeTempFolder("cwd");
  fs::create_directories(current + "/encrypt");
  fs::copy_file(std::string(PVPAD_TEST_FIXTURE_DIR_OPENSSL) + "/openssl-marker/libcrypto.so.3",
                current + "/encrypt/libcrypto.so.3");
  const std::string marker = current + "/loaded.marker";
  // The fixture's libcrypto is expected to create this marker file if it is ever loaded.
  setenv("PVPAD_OPENSSL_STUB_MARKER", marker.c_str(), 1);
  const fs::path before = fs::current_path();
  // The working folder changes before Load, so any relative "encrypt/" lookup would land in the
  // temp folder; it is restored before the checks.
  fs::current_path(current);
  lib.Load();
  const intptr_t version = lib.Function<GetDriverLongFn>("GetDriverLong")(kVersionMsId);
  fs::current_path(before);
  unsetenv("PVPAD_OPENSSL_STUB_MARKER");
  EXPECT_EQ(version >> 16, 1);
  EXPECT_FALSE(fs::exists(marker)) << "the current folder's libcrypto.so.3 was loaded";
  for (const std::string& line : lib.LogLines()) EXPECT_EQ(line.find("./encrypt/"), std::string::npos) << line;
  EXPECT_EQ(CountStartingWith(lib.LogLines(), "InitOpenSsl: loading "), 1);
}

}  // namespace
}  // namespace pvpad::e2e
