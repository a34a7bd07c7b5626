// The log's INI: where it is, which keys switch what, and which files the
// branches write to.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <set>

#include "LogTestSupport.h"
#include "base/FileLogCore.h"
#include "base/Profiler.h"
#include "base/ProfilerCore.h"
#include "base/PvPadFileLog.h"
#include "platform/Paths.h"
#include "platform/testing/ManualClock.h"

namespace pvpad {
namespace {

using test::ReadLogTexts;
using test::WriteTextFile;

// Collects the names directly inside folder, without recursing, so tests can check that no stray
// file was left behind.
std::set<std::string> FilesIn(const std::string& folder) {
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) names.insert(entry.path().filename());
  return names;
}

class LogSettings : public testing::Test {
 protected:
  // The module path is fixed and need not exist; only the host can vary, for the DisabledHosts
  // cases.
  TFileLogPaths Paths(const std::string& host = "/usr/bin/host") const {
    return {ini, "/opt/pv/libpvpad.so", host};
  }
  std::string folder = test::MakeTempFolder("log-settings");
  std::string ini = folder + "/libpvpad_log.ini";
  platform::ManualClock clock;
  platform::ScopedClock useClock{clock};
};

TEST(LogIniFile, BesideTheModuleWithItsNameUpToSo) {
  // The INI sits in the module's folder, named after the module's file name cut at ".so" where it
  // has one, otherwise with its extension dropped, plus "_log.ini"; dots and ".so" in folder names
  // do not count, and a name without extension is kept whole.
  const std::pair<std::string, std::string> cases[] = {
      {"/usr/lib/libpvpad.so", "/usr/lib/libpvpad_log.ini"},
      {"/usr/lib/libpvpad.so.1", "/usr/lib/libpvpad_log.ini"},
      {"/usr/lib/libpvpad.so.1.0.0", "/usr/lib/libpvpad_log.ini"},
      {"/opt/a.so.d/libx.so", "/opt/a.so.d/libx_log.ini"},
      {"/opt/v1.2/unit_frame", "/opt/v1.2/unit_frame_log.ini"},
      {"/opt/tool.exe", "/opt/tool_log.ini"},
      {"/opt/libsonar.sox", "/opt/libsonar_log.ini"},
      {"", ""},  // unknown module: no INI at all, not one in the current folder
  };
  // Streams the module into the failure message so the failing case is named.
  for (const auto& [module, expected] : cases) EXPECT_EQ(TFileLogPaths::IniFileFor(module), expected) << module;
}

TEST_F(LogSettings, NoIniMeansNoFileAnywhere) {
  // Without the INI the logger is off: a thousand lines, a branch line and a saved string must
  // leave the folder empty.
  TFileLogCore log(true, Paths());
  EXPECT_FALSE(log.Enabled());
  for (int i = 0; i < 1000; ++i) log.AddLine("Test.Line: " + std::to_string(i));
  log.AddBranchLine("PID", "x");
  log.SaveStringToFile(folder + "/saved.txt", "abc");
  EXPECT_TRUE(FilesIn(folder).empty());
}

struct BranchCase {
  // Becomes the test's name through the name generator of the instantiation.
  const char* name;
  std::string ini;                                      // "@" stands for the test folder
  std::vector<std::pair<std::string, std::string>> logged;  // branch, text
  std::map<std::string, std::vector<std::string>> files;    // file in the folder -> its texts after the header
};

// Gives the parameterised suite the fixture's folder, INI path and manual clock.
class LogBranches : public LogSettings, public testing::WithParamInterface<BranchCase> {};

TEST_P(LogBranches, LinesLandInTheirBranchFiles) {
  const BranchCase& c = GetParam();
  std::string text = c.ini;
  // Replaces every '@' by the folder; the search resumes after the inserted folder text, so an '@'
  // within the folder path itself is never replaced again.
  for (size_t at = text.find('@'); at != std::string::npos; at = text.find('@', at + folder.size()))
    text.replace(at, 1, folder);
  WriteTextFile(ini, text);
  {
    // The scope ends the logger's life before any file is read.
    TFileLogCore log(true, Paths());
    for (const auto& [branch, line] : c.logged) log.AddBranchLine(branch, line);
  }
  // The folder may hold only the INI and the listed files, so cases that log nothing expect the
  // INI alone.
  std::set<std::string> expectedFiles{"libpvpad_log.ini"};
  for (const auto& [file, texts] : c.files) {
    expectedFiles.insert(file);
    std::vector<std::string> lines = ReadLogTexts(folder + "/" + file);
    ASSERT_GE(lines.size(), 6u) << file;  // empty line and the header
    // The texts after the six header lines are exactly those the test logged.
    EXPECT_EQ(std::vector<std::string>(lines.begin() + 6, lines.end()), texts) << file;
  }
  EXPECT_EQ(FilesIn(folder), expectedFiles);
}

// Enabled is read as a number, so "yes" is off and "0x1" on. Branches "" and "Common" both use
// [Common]; a line for a branch without a section is dropped, not sent to the default file. An
// empty FileName silences only the default branch. Section and key names ignore case, a later
// [COMMON] does not replace the first one's file, a section without FileName drops its lines, and
// any other section with a FileName becomes a branch.
INSTANTIATE_TEST_SUITE_P(
    Ini, LogBranches,
    testing::Values(
        BranchCase{"Off", "[Common]\nEnabled=0\nFileName=@/main.log\n", {{"", "a"}}, {}},
        BranchCase{"TextIsNoNumber", "[Common]\nEnabled=yes\nFileName=@/main.log\n", {{"", "a"}}, {}},
        BranchCase{"HexNumber", "[Common]\nEnabled=0x1\nFileName=@/main.log\n", {{"", "a"}}, {{"main.log", {"a"}}}},
        BranchCase{"DefaultBranch",
                   "[Common]\nEnabled=1\nFileName=@/main.log\n",
                   {{"", "a"}, {"Common", "b"}, {"PID", "no such branch"}, {"", "c"}},
                   {{"main.log", {"a", "b", "c"}}}},
        BranchCase{"EmptyFileNameOnlyPidBranch",
                   "[Common]\nEnabled=1\nFileName=\n[PID]\nFileName=@/pid.log\n",
                   {{"", "default"}, {"PID", "p1"}, {"pid", "p2"}},
                   {{"pid.log", {"p1", "p2"}}}},
        BranchCase{"SectionsInIniOrderAndSkipped",
                   "[common]\nenabled=1\nfilename=@/main.log\n[PID]\nFileName=@/pid.log\n"
                   "[COMMON]\nFileName=@/other.log\n[NoFile]\nKey=1\n[VgUiDriver]\nFileName=@/ui.log\n",
                   {{"VgUiDriver", "ui"}, {"NoFile", "lost"}, {"", "main"}, {"PID", "pid"}},
                   {{"main.log", {"main"}}, {"pid.log", {"pid"}}, {"ui.log", {"ui"}}}}),
    [](const testing::TestParamInfo<BranchCase>& info) { return info.param.name; });

TEST_F(LogSettings, DisabledHosts) {
  struct Case {
    const char* disabledHosts;
    const char* host;
    bool enabled;
  };
  // Entries are split at ';' or ',' with blanks ignored; matching ignores case and holds when the
  // host's file name contains an entry or an entry contains the name, so "myhost.exe" and
  // "xsomehost.exe" both match. Empty entries and an empty host disable nothing.
  const Case cases[] = {
      {"foo.exe;HOST.EXE", "/usr/bin/host.exe", false},
      {"foo.exe;HOST.EXE", "/usr/bin/myhost.exe", false},  // an entry occurring in the name
      {"xsomehost.exe", "/usr/bin/HOST.exe", false},       // the name occurring in the text
      {"foo.exe, bar", "/usr/bin/bar", false},
      {"foo.exe;bar.exe", "/usr/bin/host.exe", true},
      {";; ,", "/usr/bin/host.exe", true},  // empty entries match nothing
      {"", "/usr/bin/host.exe", true},
      {"host.exe", "", true},  // unknown host
  };
  for (const Case& c : cases) {
    // The INI is rewritten per case, and each new logger reads it at construction.
    WriteTextFile(ini, std::string("[Common]\nEnabled=1\nFileName=") + folder + "/main.log\nDisabledHosts=" +
                           c.disabledHosts + "\n");
    TFileLogCore log(true, Paths(c.host));
    EXPECT_EQ(log.Enabled(), c.enabled) << c.disabledHosts << " / " << c.host;
  }
}

TEST_F(LogSettings, HeaderNamesLibraryVersionAndHost) {
  WriteTextFile(ini, "[Common]\nEnabled=1\nFileName=" + folder + "/main.log\n");
  const std::string library = folder + "/libpvpad.so";
  WriteTextFile(library, "x");
  { TFileLogCore log(true, {ini, library, "/usr/bin/host"}); }
  const std::vector<std::string> expected = {
      "",
      std::string(76, '-'),
      "Tracing started for " + library,
      "Version: 1.0.0.0, modified: " + platform::FileModifiedText(library),
      "Host process: /usr/bin/host",
      std::string(76, '-'),
  };
  EXPECT_EQ(ReadLogTexts(folder + "/main.log"), expected);
  // Makes sure the version line above really checked a modification time and not an empty one.
  EXPECT_FALSE(platform::FileModifiedText(library).empty());

  // A host that is the library itself gets no host line.
  std::filesystem::remove(folder + "/main.log");
  { TFileLogCore log(true, {ini, library, library}); }
  std::vector<std::string> withoutHost = expected;
  // Index 4 is the host line.
  withoutHost.erase(withoutHost.begin() + 4);
  EXPECT_EQ(ReadLogTexts(folder + "/main.log"), withoutHost);
}

TEST_F(LogSettings, RunsAppendAfterAnEmptyLineOrClearOnStartup) {
  const std::string log1 = folder + "/main.log";
  for (bool clear : {false, true}) {
    std::filesystem::remove(log1);
    // ClearOnStartup decides whether each new logger empties the file before its header.
    WriteTextFile(ini, "[Common]\nEnabled=1\nFileName=" + log1 + "\nClearOnStartup=" + (clear ? "1" : "0") + "\n");
    {
      TFileLogCore first(true, Paths());
      first.AddLine("first run");
    }
    {
      TFileLogCore second(true, Paths());
      second.AddLine("second run");
    }
    std::vector<std::string> texts = ReadLogTexts(log1);
    // The module file does not exist, so nothing follows "modified: ".
    std::vector<std::string> header = {"", std::string(76, '-'), "Tracing started for /opt/pv/libpvpad.so",
                                       "Version: 1.0.0.0, modified: ", "Host process: /usr/bin/host",
                                       std::string(76, '-')};
    std::vector<std::string> expected;
    if (clear) header.erase(header.begin());  // a cleared file starts with the header
    // Without clearing both runs stay, each after its blank line and header; with clearing the
    // second logger empties the file, so only the second run remains.
    for (int run = clear ? 1 : 0; run < 2; ++run) {
      expected.insert(expected.end(), header.begin(), header.end());
      expected.push_back(run == 0 ? "first run" : "second run");
    }
    EXPECT_EQ(texts, expected) << "ClearOnStartup " << clear;
  }
}

TEST_F(LogSettings, ProfilerOnlyWithTheLogOn) {
  struct Case {
    const char* ini;
    bool profiler;
  };
  const Case cases[] = {
      {"[Common]\nEnabled=0\nProfilerEnabled=1\n", false},
      {"[Common]\nEnabled=1\nProfilerEnabled=0\n", false},
      {"[Common]\nEnabled=1\nProfilerEnabled=1\n", true},
  };
  for (const Case& c : cases) {
    // The profiler is shared by the whole process, so it is switched off before each case and
    // after the test; only a logger with both Enabled and ProfilerEnabled at 1 turns it on.
    GetProfiler().SetEnabled(false);
    WriteTextFile(ini, c.ini);
    TFileLogCore log(true, Paths());
    EXPECT_EQ(GetProfiler().Enabled(), c.profiler) << c.ini;
  }
  GetProfiler().SetEnabled(false);
}

TEST_F(LogSettings, NewestLoggerIsTheRegisteredOne) {
  const std::string file = folder + "/main.log";
  WriteTextFile(ini, "[Common]\nEnabled=1\nFileName=" + file + "\n");
  // Another logger may already be registered in this process; it is kept to check that it comes
  // back and to adjust the count below.
  TFileLogBase* before = RegisteredFileLog();
  {
    TFileLogCore outer(true, Paths());
    // The newest logger becomes the registered one while it lives.
    EXPECT_EQ(&GetFileLog(), &outer);
    {
      TFileLogCore inner(true, Paths());
      EXPECT_EQ(&GetFileLog(), &inner);
    }
    // The one before takes over again when the newer one goes.
    EXPECT_EQ(&GetFileLog(), &outer);
  }
  EXPECT_EQ(RegisteredFileLog(), before);
  const std::vector<std::string> texts = ReadLogTexts(file);
  // The inner one found the outer one registered (and the outer one any logger before it).
  EXPECT_EQ(std::count(texts.begin(), texts.end(), "TFileLogCore.Create: UserFileLog is not nil."),
            before ? 2 : 1);
}

TEST_F(LogSettings, WithoutALoggerGetFileLogDoesNothing) {
  // The fallback returned with no logger registered is off, and its calls must simply do nothing.
  if (RegisteredFileLog()) GTEST_SKIP() << "a logger is registered in this process";
  TFileLogBase& log = GetFileLog();
  EXPECT_FALSE(log.Enabled());
  log.AddLine("nothing");
  log.PrintLastError();
}

TEST_F(LogSettings, PadLogTraceSwitchesAndPadDataFile) {
  const std::string pad = folder + "/pad.dat";
  WriteTextFile(pad, "old");
  // "0x0" reads as zero, so TraceWrapper is off; no FileName is given, yet the pad data file is
  // still used.
  WriteTextFile(ini, "[Common]\nEnabled=1\nClearOnStartup=1\nTraceWT=1\nTraceWrapper=0x0\nPadDataFile=" + pad + "\n");
  TPvPadFileLog log(Paths());
  EXPECT_TRUE(log.TraceWT());
  EXPECT_FALSE(log.TraceWrapper());
  EXPECT_EQ(log.PadDataFile(), pad);
  EXPECT_FALSE(std::filesystem::exists(pad));  // deleted at start-up

  // Pad data lines are written as UTF-16LE with no prefix and no added line end: the ten code
  // units of the first give 20 bytes, and the two-byte UTF-8 sequence of the second becomes one
  // code unit, E4 00, before CR LF, 26 bytes in all.
  log.AddPadDataLine(u"02 01 02\r\n");
  log.AddPadDataLine(std::string_view("\xC3\xA4\r\n"));
  EXPECT_EQ(test::ReadBytes(pad), std::string("0\0002\000 \0000\0001\000 \0000\0002\000\r\0\n\0\xE4\0\r\0\n\0", 26));
}

TEST_F(LogSettings, PadDataFileKeptWithoutClearOrWhenOff) {
  const std::string pad = folder + "/pad.dat";
  // Without ClearOnStartup the old content stays and the line is appended as UTF-16LE after its
  // bytes; with the log off nothing is written at all.
  for (const char* common : {"Enabled=1\nClearOnStartup=0", "Enabled=0\nClearOnStartup=1"}) {
    WriteTextFile(pad, "old");
    WriteTextFile(ini, std::string("[Common]\n") + common + "\nPadDataFile=" + pad + "\n");
    TPvPadFileLog log(Paths());
    log.AddPadDataLine(u"x");
    const bool on = log.Enabled();
    EXPECT_EQ(test::ReadBytes(pad), on ? std::string("oldx\0", 5) : "old") << common;
  }
  // Without a PadDataFile key no pad file is made.
  WriteTextFile(ini, "[Common]\nEnabled=1\n");
  TPvPadFileLog noFile(Paths());
  noFile.AddPadDataLine(u"x");
  EXPECT_EQ(FilesIn(folder), (std::set<std::string>{"libpvpad_log.ini", "pad.dat"}));
}

}  // namespace
}  // namespace pvpad

namespace pvpad {
namespace {

// GetPadFileLog's logger would stay registered for the rest of the process,
// so the test builds its own driver logger the same way.
TEST(PadFileLog, DriverLoggerReadsTheIniBesideItsOwnModule) {
  // The default constructor takes its INI from the module holding the driver and registers itself,
  // as the last check shows.
  TPvPadFileLog log;
  // Linked into this test program, the driver's module is the program itself.
  EXPECT_EQ(log.IniFileName(), platform::HostExePath() + "_log.ini");
  // Expects no such INI beside the test program, so the logger stays off.
  EXPECT_FALSE(log.Enabled());
  EXPECT_EQ(&GetFileLog(), &log);
}

}  // namespace
}  // namespace pvpad
