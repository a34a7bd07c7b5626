// What the host program answers a user: its command line, why `pvpad list`
// found no pad, and captures from a real pad's settings string or the
// configured one. Each row runs bin/pvpad as a user does, in a set-up of its own.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "CaptureHost.h"
#include "HidPadHost.h"
#include "platform/Registry.h"
#include "script/StrokeScript.h"

namespace pvpad::e2e {
namespace {

namespace fs = std::filesystem;

// The virtual serial pad of every serial set-up takes this COM number, and the locked row looks
// for it in the answer as "COM211 (slave path): in use".
constexpr int kAnswersCom = 211;
// Two strokes of nine and seven points: a serial pad keeps points 2 to n-4
// of each, (9 - 5) + (7 - 5) frames.
constexpr const char* kAnswerStrokes =
    "units normal\npen down\nmove 1000 1000 400 0\nmove 1500 1200 500 7\nmove 2000 1400 600 7\n"
    "move 2500 1600 600 7\nmove 3000 1800 600 7\nmove 3500 2000 600 7\nmove 4000 2200 600 7\n"
    "move 4500 2400 500 7\nmove 5000 2600 400 7\npen up\nsleep 100\npen down\nmove 6000 3000 400 0\n"
    "move 6200 3200 500 7\nmove 6400 3400 600 7\nmove 6600 3600 600 7\nmove 6800 3800 600 7\n"
    "move 7000 4000 500 7\nmove 7200 4200 400 7\npen up\n";
// Traced through the rule above, the first stroke gives 9 - 5 = 4 frames and the second 7 - 5 = 2,
// so 6 in all, which is the "frames: 6" the serial capture rows look for.
constexpr int kAnswerSerialFrames = (9 - 5) + (7 - 5);

// None runs the program with no pad at all; the serial kinds and Configured start a virtual serial
// pad; NoDialogLibrary runs a copy of the program; HidV3 points the program at a virtual HID pads
// file.
enum class TAnswerSetup { None, SerialPad, SerialPadLocked, SerialPadClosed, NoDialogLibrary, HidV3, Configured };

// One row of the table: the set-up, the command line, the exit code and the phrase expected, and
// optionally the number of frames.csv rows.
struct TRunCase {
  const char* name;
  TAnswerSetup setup;
  std::vector<std::string> args;  // "{settings}": the set-up's settings string; "{out}": a fresh folder
  int rc;
  const char* phrase;  // looked for in stdout (onStdout) or stderr
  bool onStdout = false;
  int frames = -1;  // a capture's frames.csv rows; -1 not checked
};

// Lets GoogleTest print a failing parameter by its row name instead of dumping the struct's bytes.
void PrintTo(const TRunCase& c, std::ostream* os) { *os << c.name; }

std::string ReadAnswer(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Wraps the text in single quotes and turns each inner quote into '\'' (close, escaped quote,
// reopen), so it's becomes 'it'\''s' and reaches the program as one argument.
std::string ShellQuote(const std::string& s) {
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

struct TRunResult {
  int rc = -1;
  std::string out, err;
};

// Runs the program through the shell in the given folder, with env placed before it as variable
// assignments, and sends both streams to files in that folder that are read back afterwards; an
// exit by signal gives rc -1.
TRunResult RunTool(const std::string& program, const std::vector<std::string>& args, const std::string& folder,
                   const std::string& env = "") {
  std::string command = "cd " + ShellQuote(folder) + " && " + env + " " + ShellQuote(program);
  for (const auto& a : args) command += " " + ShellQuote(a);
  command += " >" + ShellQuote(folder + "/stdout.txt") + " 2>" + ShellQuote(folder + "/stderr.txt");
  const int status = std::system(command.c_str());
  TRunResult r;
  r.rc = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  r.out = ReadAnswer(folder + "/stdout.txt");
  r.err = ReadAnswer(folder + "/stderr.txt");
  return r;
}

// Skips the header line, then splits each line at commas and converts every cell with std::stol,
// so a cell that is not a number throws and fails the test; an empty file gives no rows.
std::vector<std::vector<long>> CsvRows(const std::string& csv) {
  std::vector<std::vector<long>> rows;
  std::istringstream in(csv);
  std::string line;
  std::getline(in, line);  // the header
  while (std::getline(in, line)) {
    std::vector<long> row;
    std::istringstream cells(line);
    for (std::string cell; std::getline(cells, cell, ',');) row.push_back(std::stol(cell));
    rows.push_back(row);
  }
  return rows;
}

class HostProgramAnswers : public testing::TestWithParam<TRunCase> {};

TEST_P(HostProgramAnswers, RcAndMessage) {
  const TRunCase& c = GetParam();
  const std::string folder = test::MakeTempFolder("answers");
  std::string program = std::string(PVPAD_BUILD_BIN_DIR) + "/pvpad";
  std::string env, settings;
  std::unique_ptr<virt::VirtualSerialPad> pad;
  int lockFd = -1;
  // Closes the lock descriptor on every way out of the test, including an ASSERT that returns
  // early, so the port's flock is released.
  struct TClose {
    int& fd;
    ~TClose() {
      if (fd >= 0) close(fd);
    }
  } closeLock{lockFd};

  // The serial set-ups, Configured included, replay the nine-and-seven point script each time the
  // port is opened, and build the settings string from the pad's identity, its COM number and its
  // type name.
  const bool serial = c.setup == TAnswerSetup::SerialPad || c.setup == TAnswerSetup::SerialPadLocked ||
                      c.setup == TAnswerSetup::SerialPadClosed || c.setup == TAnswerSetup::Configured;
  if (serial) {
    virt::VirtualSerialPadOptions options;
    options.ComNumber = kAnswersCom;
    options.AnswerDelay = 5ms;
    options.Speed = 0;
    const auto parsed = virt::ParseStrokeScript(kAnswerStrokes);
    ASSERT_TRUE(parsed.Ok());
    options.PlayOnEveryOpen = parsed.Script;
    pad = std::make_unique<virt::VirtualSerialPad>(options);
    std::string error;
    ASSERT_TRUE(pad->Start(&error)) << error;
    settings = SerialSettings(options.Identity, kAnswersCom, options.Type.ExpectedName);
  }
  // Takes an exclusive, non-blocking flock on the pad's node and holds it for the whole run, so
  // the program finds the port in use.
  if (c.setup == TAnswerSetup::SerialPadLocked) {
    lockFd = open(pad->SlavePath().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(lockFd, 0);
    ASSERT_EQ(flock(lockFd, LOCK_EX | LOCK_NB), 0);
  }
  if (c.setup == TAnswerSetup::SerialPadClosed) {
    // Root opens every node whatever its mode: the unprivileged re-run checks this row.
    if (geteuid() == 0) GTEST_SKIP() << "root opens a node of any mode";
    // Mode 0 leaves the user no right to open the node, which the list row expects to report as
    // "no permission".
    ASSERT_EQ(chmod(pad->SlavePath().c_str(), 0), 0);
  }
  // Stores the serial pad's settings string under the current user's PadSettings value; the
  // captureConfigured row expects its six frames to come from this stored value.
  if (c.setup == TAnswerSetup::Configured) {
    ASSERT_TRUE(platform::Registry::WriteString(platform::Hive::CurrentUser, "SOFTWARE\\Pennavox\\Driver",
                                                "PadSettings", settings));
  }
  // Puts a copy of the program and of the library in bin and lib of the temporary folder, with no
  // dialog library beside them, so list reports that libvgUiDriver.so did not start.
  if (c.setup == TAnswerSetup::NoDialogLibrary) {
    fs::create_directories(folder + "/bin");
    fs::create_directories(folder + "/lib");
    fs::copy_file(program, folder + "/bin/pvpad");
    fs::copy_file(kBuildLib + "/libpvpad.so", folder + "/lib/libpvpad.so.1");
    program = folder + "/bin/pvpad";
  }
  // The program finds the virtual HID pad through PVPADCOM_VIRTUAL, which names a pads file whose
  // pad plays strokes.txt from the same folder.
  if (c.setup == TAnswerSetup::HidV3) {
    const THidKind kind = kEncryptedKinds[0];
    std::ofstream(folder + "/strokes.txt") << kAnswerStrokes;
    std::ofstream(folder + "/pads.ini") << HidPadsText(kind, "strokes.txt");
    env = "PVPADCOM_VIRTUAL=" + ShellQuote(folder + "/pads.ini");
    settings = HidSettings(kind);
  }

  std::vector<std::string> args;
  const std::string out = folder + "/out";
  fs::create_directories(out);
  // Each argument is taken by value so the placeholders can be replaced without touching the row;
  // a row with no placeholders is passed through unchanged.
  for (std::string a : c.args) {
    if (a == "{settings}") a = settings;
    if (a == "{out}") a = out;
    args.push_back(a);
  }
  // The time is only checked for captureOutMissing, to show that the folder check comes before a
  // capture could reach its time-out.
  const auto start = std::chrono::steady_clock::now();
  const TRunResult r = RunTool(program, args, folder, env);
  const auto took = std::chrono::steady_clock::now() - start;
  EXPECT_EQ(r.rc, c.rc) << "stdout: " << r.out << "\nstderr: " << r.err;
  const std::string& where = c.onStdout ? r.out : r.err;
  EXPECT_NE(where.find(c.phrase), std::string::npos)
      << "'" << c.phrase << "' not in " << (c.onStdout ? "stdout" : "stderr") << ": " << where;
  // Beyond the row's phrase, the in-use answer must name the port and the node it was tried on.
  if (c.setup == TAnswerSetup::SerialPadLocked) {
    const std::string named = "COM" + std::to_string(kAnswersCom) + " (" + pad->SlavePath() + "): in use";
    EXPECT_NE(r.err.find(named), std::string::npos) << r.err;
  }
  // In the table, exit code 2 goes with a bad command line, and every such row must also print the
  // usage.
  if (c.rc == 2) {
    EXPECT_NE(r.err.find("usage: pvpad"), std::string::npos) << r.err;
  }
  // A missing output folder must fail before any pad is opened, which means no "pad:" line was
  // printed.
  if (c.rc == 1 && std::string(c.name) == "captureOutMissing") {
    EXPECT_EQ(r.out.find("pad:"), std::string::npos) << "a capture ran before the folder was checked";
    EXPECT_LT(took, 10s) << "a missing folder fails before the capture, not after its time-out";
  }
  if (c.frames >= 0) {
    const auto rows = CsvRows(ReadAnswer(out + "/frames.csv"));
    EXPECT_EQ(int(rows.size()), c.frames);
  }
  if (c.setup == TAnswerSetup::HidV3 && c.rc == 0) {
    // The third generation's sensor box: 0..3098 x 0..825.
    const auto rows = CsvRows(ReadAnswer(out + "/frames.csv"));
    EXPECT_FALSE(rows.empty());
    for (const auto& row : rows) {
      ASSERT_GE(row.size(), 2u);
      EXPECT_LE(row[0], 3098);
      EXPECT_LE(row[1], 825);
    }
  }
}

// Exit code 0 is a success, 1 is a failure met while running and 2 is a rejected command line; the
// serial capture rows also count their frames.csv rows against kAnswerSerialFrames.
const std::vector<TRunCase> kRuns = {
    {"noArguments", TAnswerSetup::None, {}, 2, "usage: pvpad"},
    {"help", TAnswerSetup::None, {"help"}, 0, "usage: pvpad", true},
    {"unknownCommand", TAnswerSetup::None, {"bogus"}, 2, "unknown command 'bogus'"},
    {"listWithArgument", TAnswerSetup::None, {"list", "extra"}, 2, "'extra'"},
    {"captureUnknownOption", TAnswerSetup::None, {"capture", "--bogus"}, 2, "'--bogus'"},
    {"captureSecondsNotANumber", TAnswerSetup::None, {"capture", "--seconds", "abc"}, 2, "'abc'"},
    {"captureSecondsAlone", TAnswerSetup::None, {"capture", "--seconds"}, 2, "--seconds needs a value"},
    {"captureOutMissing", TAnswerSetup::None, {"capture", "--out", "missing/"}, 1, "cannot write to missing/"},
    {"captureScriptWithSettings", TAnswerSetup::None, {"capture", "--settings", "x", "--script", "s.txt"}, 2, "--script"},
    {"captureScriptWithConfigured", TAnswerSetup::None, {"capture", "--configured", "--script", "s.txt"}, 2, "--script"},
    {"listNothing", TAnswerSetup::None, {"list"}, 1, "no pad found"},
    {"listSerialPad", TAnswerSetup::SerialPad, {"list"}, 0, "ZPad USB V3", true},
    {"listPortInUse", TAnswerSetup::SerialPadLocked, {"list"}, 1, "in use by another program"},
    {"listPortClosedToTheUser", TAnswerSetup::SerialPadClosed, {"list"}, 1, "no permission"},
    {"listLibraryNotStarted", TAnswerSetup::NoDialogLibrary, {"list"}, 1, "did not start (libvgUiDriver.so"},
    {"captureSettingsSerial", TAnswerSetup::SerialPad, {"capture", "--settings", "{settings}", "--out", "{out}"}, 0,
     "frames: 6", true, kAnswerSerialFrames},
    {"captureSettingsPortInUse", TAnswerSetup::SerialPadLocked, {"capture", "--settings", "{settings}", "--out", "{out}"},
     1, "in use by another program"},
    {"captureSettingsHid", TAnswerSetup::HidV3, {"capture", "--settings", "{settings}", "--out", "{out}"}, 0, "frames: ",
     true},
    {"captureConfiguredUnset", TAnswerSetup::None, {"capture", "--configured", "--out", "{out}"}, 1, "no pad is configured"},
    {"captureConfigured", TAnswerSetup::Configured, {"capture", "--configured", "--out", "{out}"}, 0, "frames: 6", true,
     kAnswerSerialFrames},
};

// Each row's name becomes its test name, so the names must stay unique and be valid GoogleTest
// identifiers.
INSTANTIATE_TEST_SUITE_P(Runs, HostProgramAnswers, testing::ValuesIn(kRuns),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace pvpad::e2e
