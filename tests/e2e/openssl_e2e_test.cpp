// OpenSSL as a host sees it: the built library never links libcrypto, start-up
// loads it once, and a refused libcrypto.so.3 beside the library does not stop
// the start-up.
#include <cstdio>
#include <filesystem>
#include <string>

#include "InstalledLibrary.h"
#include "TestEnvironment.h"

namespace pvpad::e2e {
namespace {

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

int CountStartingWith(const std::vector<std::string>& lines, const std::string& text) {
  int n = 0;
  for (const std::string& line : lines) n += line.find("): " + text) != std::string::npos ? 1 : 0;
  return n;
}

TEST(OpenSslE2E, LibraryDoesNotLinkLibcrypto) {
  const std::string dynamic = CommandOutput("readelf -d " + kBuildLib + "/libpvpad.so 2>&1");
  ASSERT_NE(dynamic.find("(NEEDED)"), std::string::npos) << dynamic;
  EXPECT_EQ(dynamic.find("libcrypto"), std::string::npos) << dynamic;
  EXPECT_EQ(dynamic.find("libssl"), std::string::npos) << dynamic;
}

TEST(OpenSslE2E, StartupLoadsOpenSslOnceAcrossRestarts) {
  TInstalledLibrary lib;
  lib.Load();
  auto getDriverLong = lib.Function<GetDriverLongFn>("GetDriverLong");
  auto finalize = lib.Function<FinalizeDLLFn>("FinalizeDLL");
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
  EXPECT_EQ(getDriverLong(kVersionMsId) >> 16, 1);
  const auto lines = lib.LogLines();
  EXPECT_TRUE(InOrder(lines, {"InitOpenSsl: loading " + lib.Folder() + "/encrypt/libcrypto.so.3",
                              "InitOpenSsl: wrong library version.", "InitializeDLL: finish."}));
}

}  // namespace
}  // namespace pvpad::e2e
