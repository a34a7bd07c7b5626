// The file log and the profiler of the built library, switched on by the INI
// beside a copy of it, as a host installs it.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <fstream>

#include "InstalledLibrary.h"

namespace pvpad::e2e {
namespace {

using ReadHighResBitmapFn = const void* (*)(int32_t, int32_t*);

class LogE2E : public testing::Test {
 protected:
  void SetUp() override {
    oldCwd_ = std::filesystem::current_path();
    std::filesystem::current_path(test::MakeTempFolder("cwd"));
  }
  void TearDown() override { std::filesystem::current_path(oldCwd_); }
  std::filesystem::path oldCwd_;
};

std::string HostPath() {
  return std::filesystem::canonical("/proc/self/exe").string();
}

TEST_F(LogE2E, LoadWritesTheHeaderBeforeTheBodyLine) {
  TInstalledLibrary lib;
  lib.Load();
  const std::vector<std::string> lines = lib.LogLines();
  ASSERT_GE(lines.size(), 7u);
  const std::string library = std::filesystem::canonical(lib.Folder() + "/libpvpad.so").string();
  EXPECT_EQ(lines[0], "");
  const std::string header[] = {std::string(76, '-'), "Tracing started for " + library,
                                "Version: 1.0.0.0, modified: ", "Host process: " + HostPath(),
                                std::string(76, '-'), "PVPad: body."};
  for (size_t i = 0; i < std::size(header); ++i) {
    // "dd-mmm-yyyy hh:mm:ss.zzz (TTTTTTTT): " before every text.
    ASSERT_GT(lines[i + 1].size(), 37u) << i;
    EXPECT_EQ(lines[i + 1].substr(24, 2), " (") << lines[i + 1];
    EXPECT_EQ(lines[i + 1].substr(34, 3), "): ") << lines[i + 1];
    const std::string text = lines[i + 1].substr(37);
    if (i == 2)
      EXPECT_EQ(text.substr(0, header[i].size()), header[i]);
    else
      EXPECT_EQ(text, header[i]);
  }
}

// A host text with line breaks and a NUL stays inside its own line: nothing a
// host or a pad sends can write a line that looks like the library's.
TEST_F(LogE2E, HostTextCannotStartALineOfItsOwn) {
  TInstalledLibrary lib;
  lib.Load();
  using StartCaptureFn = uint8_t (*)(const uint8_t*, uint8_t, uint8_t, uint8_t, uint8_t, uint8_t*, int32_t);
  const auto startCapture = lib.Function<StartCaptureFn>("startCapture");
  const std::string forged = std::string("x\r\n01-Jan-2026 00:00:00.000 (00000001): FinalizeDLL: exiting.\0y", 63);
  uint8_t reserved[256] = {uint8_t(forged.size())};
  std::memcpy(reserved + 1, forged.data(), forged.size());
  uint8_t settings[256] = {0};
  startCapture(reserved, 0, 0, 1, 0, settings, 255);
  const std::vector<std::string> lines = lib.LogLines();
  size_t carrying = 0;
  for (const std::string& line : lines) {
    EXPECT_NE(line.rfind("01-Jan-2026", 0), 0u) << line;
    if (line.find("x\\x0D\\x0A01-Jan-2026 00:00:00.000 (00000001): FinalizeDLL: exiting.\\x00y") != std::string::npos)
      ++carrying;
  }
  EXPECT_EQ(carrying, 1u) << "the text, escaped, in the call's own line";
}

TEST_F(LogE2E, ProfilerReportsAtShutdownOnce) {
  TInstalledLibrary lib;
  const std::string log = lib.Folder() + "/pvpad.log";
  {
    std::ofstream(lib.Folder() + "/libpvpad_log.ini", std::ios::trunc)
        << "[Common]\nEnabled=1\nProfilerEnabled=1\nFileName=" << log << "\n";
  }
  lib.Load();
  EXPECT_NE(lib.Function<GetDriverLongFn>("GetDriverLong")(kVersionMsId), 0);
  int32_t length = 0;
  lib.Function<ReadHighResBitmapFn>("ReadHighResBitmap")(-1, &length);
  lib.Function<FinalizeDLLFn>("FinalizeDLL")(0);
  const std::vector<std::string> lines = lib.LogLines();
  const auto at = [&](const std::string& text) { return std::find(lines.begin(), lines.end(), text); };
  // Report lines carry no time prefix.
  const auto begin = at("--- Profiler report ---------------------------------------------------------");
  const auto procedure = at("Procedure ReadHighResBitmap");
  const auto end = at("--- End of profiler report --------------------------------------------------");
  ASSERT_NE(begin, lines.end());
  ASSERT_NE(procedure, lines.end());
  ASSERT_NE(end, lines.end());
  EXPECT_LT(begin, procedure);
  EXPECT_LT(procedure, end);
  EXPECT_EQ(*(procedure + 1), "  total events : 1");
  // After the shut-down's last line.
  EXPECT_NE(FindLine(std::vector<std::string>(lines.begin(), begin), "FinalizeDLL: exiting."), -1);

  // A second shut-down reports nothing more.
  lib.Function<FinalizeDLLFn>("FinalizeDLL")(0);
  const std::vector<std::string> again = lib.LogLines();
  EXPECT_EQ(std::count(again.begin(), again.end(), *begin), 1);
}

TEST_F(LogE2E, WithoutIniNothingIsWritten) {
  TInstalledLibrary quiet;
  std::filesystem::remove(quiet.Folder() + "/libpvpad_log.ini");
  quiet.Load();
  EXPECT_NE(quiet.Function<GetDriverLongFn>("GetDriverLong")(kVersionMsId), 0);
  quiet.Function<FinalizeDLLFn>("FinalizeDLL")(0);
  quiet.Unload();
  EXPECT_FALSE(std::filesystem::exists(quiet.Folder() + "/pvpad.log"));
}

// The log the library creates while it loads is its owner's only, also under
// a umask that would let others read it; the mode is read back (the check
// holds for root, who could open any file).
TEST_F(LogE2E, LogFilesAreCreatedOwnerOnly) {
  struct UmaskZero {
    mode_t old = ::umask(0);
    ~UmaskZero() { ::umask(old); }
  } open;
  TInstalledLibrary lib;
  const std::string log = lib.Folder() + "/pvpad.log", pid = lib.Folder() + "/pid.log";
  std::ofstream(lib.Folder() + "/libpvpad_log.ini", std::ios::trunc)
      << "[Common]\nEnabled=1\nFileName=" << log << "\n[PID]\nFileName=" << pid << "\n";
  lib.Load();
  for (const std::string& file : {log, pid}) {
    struct stat st {};
    ASSERT_EQ(::stat(file.c_str(), &st), 0) << file;
    EXPECT_EQ(st.st_mode & 07777, 0600u) << file;
  }
}

}  // namespace
}  // namespace pvpad::e2e
