// The log's lines: prefix, encoding, the data and error forms, and the file
// operations.
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <thread>

#include "LogTestSupport.h"
#include "base/FileLogCore.h"
#include "base/LogFileWriter.h"
#include "platform/Paths.h"
#include "platform/Thread.h"
#include "platform/testing/ManualClock.h"

namespace pvpad {
namespace {

using test::ReadBytes;
using test::ReadLogLines;
using test::ReadLogTexts;

// Formats the calling thread's id as eight zero-padded upper-case hex digits, the same field
// FormatLogPrefix puts in brackets, so expected lines fit whichever thread runs the test; 16
// characters leave room for the terminator.
std::string ThreadHex() {
  char text[16];
  std::snprintf(text, sizeof text, "%08X", unsigned(platform::CurrentThreadId()));
  return text;
}

// A logger whose default branch writes main.log and branch PID pid.log; the
// header is cut off so each test sees only its own lines.
class LogFile : public testing::Test {
 protected:
  void SetUp() override {
    // The default branch [Common] points at main.log, and a [PID] section adds a second branch
    // that writes pid.log.
    test::WriteTextFile(ini, "[Common]\nEnabled=1\nFileName=" + mainLog + "\n[PID]\nFileName=" + pidLog + "\n");
    // The first seven fields are year, month, day, hour, minute, second and millisecond, as the
    // prefix test shows, so every line in this fixture starts with 05-Mar-2013 14:07:09.042.
    clock.SetLocalTime({2013, 3, 5, 14, 7, 9, 42, 2});
    log = std::make_unique<TFileLogCore>(true, TFileLogPaths{ini, "/opt/pv/libpvpad.so", "/usr/bin/host"});
    ASSERT_TRUE(log->Enabled());
    // Removing the files after construction discards the header the logger just wrote; the next
    // line creates its file anew, as FileCanBeDeletedBetweenLines shows.
    std::filesystem::remove(mainLog);
    std::filesystem::remove(pidLog);
  }
  void TearDown() override { log.reset(); }

  // Members are initialised in declaration order, so folder must come before the paths built from
  // it.
  std::string folder = test::MakeTempFolder("log-file");
  std::string ini = folder + "/libpvpad_log.ini";
  std::string mainLog = folder + "/main.log";
  std::string pidLog = folder + "/pid.log";
  platform::ManualClock clock;
  // Installs the manual clock for the fixture's lifetime; declared after clock, so it is torn down
  // before it.
  platform::ScopedClock useClock{clock};
  std::unique_ptr<TFileLogCore> log;
};

TEST(LogPrefix, EnglishMonthsAndThreadIdInHex) {
  const char* months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  // Each month number from 1 to 12 must map to its three-letter English name; day, hour, minute
  // and second are padded to two digits, milliseconds to three.
  for (int m = 1; m <= 12; ++m) {
    const std::u16string prefix = FormatLogPrefix({2024, m, 9, 3, 4, 5, 6, 0}, 0xABCDEF12u);
    EXPECT_EQ(platform::Utf16ToUtf8(prefix), std::string("09-") + months[m - 1] + "-2024 03:04:05.006 (ABCDEF12): ");
  }
  EXPECT_EQ(platform::Utf16ToUtf8(FormatLogPrefix({2013, 3, 5, 14, 7, 9, 42, 2}, 0x1A2C)),
            "05-Mar-2013 14:07:09.042 (00001A2C): ");
  // A month out of range from a broken clock still gives a prefix of the same shape.
  EXPECT_EQ(FormatLogPrefix({2013, 13, 5, 14, 7, 9, 42, 2}, 1).size(), 37u);
}

// The UTF-8 text given to AddLine is stored as UTF-16LE with CR LF line ends.
TEST_F(LogFile, LineIsPrefixedUtf16LeWithoutByteOrderMark) {
  log->AddLine("Class.Method: Gr\xC3\xBC\xC3\x9F" "e \xE2\x82\xAC");
  const std::string bytes = ReadBytes(mainLog);
  ASSERT_GE(bytes.size(), 2u);
  // FF FE would be the UTF-16LE byte order mark.
  EXPECT_NE(bytes.substr(0, 2), "\xFF\xFE");
  // Multi-byte UTF-8 text must come back unchanged after the trip through UTF-16.
  const std::string expected = "05-Mar-2013 14:07:09.042 (" + ThreadHex() + "): Class.Method: Gr\xC3\xBC\xC3\x9F" "e \xE2\x82\xAC";
  EXPECT_EQ(ReadLogLines(mainLog), std::vector<std::string>{expected});
  // The euro sign is one code unit, low byte first.
  EXPECT_EQ(bytes.substr(bytes.size() - 6), std::string("\xAC\x20\r\0\n\0", 6));
}

TEST_F(LogFile, EmptyTextAndNoPrefixGiveBareLines) {
  // An empty text gets no prefix even when one is asked for: the file holds only CR LF, four bytes
  // in UTF-16LE.
  log->AddLine("", true);
  EXPECT_EQ(ReadBytes(mainLog), std::string("\r\0\n\0", 4));
  // false drops the prefix; the UTF-16 overload with true is prefixed as usual.
  log->AddLine("plain", false);
  log->AddLine(u"wide", true);
  EXPECT_EQ(ReadLogLines(mainLog), (std::vector<std::string>{"", "plain",
                                                              "05-Mar-2013 14:07:09.042 (" + ThreadHex() + "): wide"}));
}

TEST_F(LogFile, BranchesAndTheirDataForm) {
  const uint8_t bytes[] = {0x01, 0xAB, 0x7F};
  // The data form appends the first count bytes as upper-case two-digit hex, each after a space,
  // so a count of 2 gives "Data: 01 AB"; a zero or negative count or a null buffer leaves the text
  // alone.
  log->AddLine("Data:", bytes, 2);
  log->AddLine("Data:", bytes, 3);
  log->AddLine("Nothing:", bytes, 0);
  log->AddLine("Negative:", bytes, -5);
  log->AddLine("Null:", nullptr, 4);
  // With a branch name first, the line goes to that branch's file; "pid" reaching pid.log shows
  // branch names are compared without regard to case.
  log->AddLine("PID", "Pid:", bytes, 1);
  log->AddBranchLine("pid", "text");
  log->AddLine("PID", u"wide", false);
  EXPECT_EQ(ReadLogTexts(mainLog),
            (std::vector<std::string>{"Data: 01 AB", "Data: 01 AB 7F", "Nothing:", "Negative:", "Null:"}));
  EXPECT_EQ(ReadLogTexts(pidLog), (std::vector<std::string>{"Pid: 01", "text", "wide"}));
  // Every line in main.log here carries the prefix.
  for (const std::string& line : ReadLogLines(mainLog)) EXPECT_EQ(line.substr(0, 12), "05-Mar-2013 ");
}

TEST_F(LogFile, PrintLastErrorWithSystemTexts) {
  // The system text for the code follows the message after one space; a message ending in a blank
  // gets no second space, and without a message the system text stands alone.
  log->PrintLastError(u"Open failed.", ENOENT);
  log->PrintLastError(u"Trailing blank ", EACCES);
  log->PrintLastError(ENOENT);
  // The overloads without a code read errno, so it is set just before each of them.
  errno = EBUSY;
  log->PrintLastError("From errno:");
  errno = EBUSY;
  log->PrintLastError();
  EXPECT_EQ(ReadLogTexts(mainLog), (std::vector<std::string>{
                                       "Open failed. No such file or directory",
                                       "Trailing blank Permission denied",
                                       "No such file or directory",
                                       "From errno: Device or resource busy",
                                       "Device or resource busy",
                                   }));
}

TEST_F(LogFile, PrintLastErrorWithUnknownCodeReportsOnce) {
  // A code without a system text first yields a line naming the code and the message, then the
  // text for EINVAL; -1 shows as 4294967295, the code printed as an unsigned 32-bit value.
  log->PrintLastError(u"Msg", 9999);
  log->PrintLastError(u"", -1);
  EXPECT_EQ(ReadLogTexts(mainLog),
            (std::vector<std::string>{
                "TFileLogCore.PrintLastError: FormatMessage failed. Error code = 9999, message = Msg",
                "Invalid argument",
                "TFileLogCore.PrintLastError: FormatMessage failed. Error code = 4294967295, message = ",
                "Invalid argument",
            }));
}

TEST_F(LogFile, LoggingKeepsErrno) {
  // Logging must leave errno as it found it, so a caller can log between a failing call and its
  // own PrintLastError.
  errno = ETIMEDOUT;
  log->AddLine("step");
  EXPECT_EQ(errno, ETIMEDOUT);
  // Also when the line cannot be written.
  errno = ETIMEDOUT;
  log->AddBranchLine("PID", "x");
  EXPECT_EQ(errno, ETIMEDOUT);
}

TEST_F(LogFile, LogParamsListsTheHostArguments) {
  // Element 0 of the host arguments, the program itself, is not listed: the count is the size
  // minus one and Param numbers start at 1.
  log->LogParams();
  const std::vector<std::string> args = platform::HostArguments();
  ASSERT_FALSE(args.empty());
  std::vector<std::string> expected{"Params count = " + std::to_string(args.size() - 1)};
  for (size_t i = 1; i < args.size(); ++i) expected.push_back("Param(" + std::to_string(i) + ") = " + args[i]);
  EXPECT_EQ(ReadLogTexts(mainLog), expected);
}

TEST_F(LogFile, UnwritableFileCostsOnlyTheLine) {
  std::filesystem::create_directory(pidLog);  // a folder where the file should be
  // Opening pid.log fails because a folder stands at its path; only this line is lost and the
  // default branch keeps working.
  log->AddBranchLine("PID", "lost");
  log->AddLine("kept");
  EXPECT_EQ(ReadLogTexts(mainLog), std::vector<std::string>{"kept"});
  // The next line tries again.
  std::filesystem::remove(pidLog);
  // The failure is not remembered: once the path is free, the next line creates the file.
  log->AddBranchLine("PID", "again");
  EXPECT_EQ(ReadLogTexts(pidLog), std::vector<std::string>{"again"});
}

TEST_F(LogFile, FileCanBeDeletedBetweenLines) {
  log->AddLine("one");
  std::filesystem::remove(mainLog);
  // The removed file is created again by the next line, without a new header, so only "two" is
  // read.
  log->AddLine("two");
  EXPECT_EQ(ReadLogTexts(mainLog), std::vector<std::string>{"two"});
}

TEST_F(LogFile, SaveDataAndStringFiles) {
  const uint8_t bytes[] = {0, 1, 2, 0xFF};
  const std::string data = folder + "/data.bin";
  test::WriteTextFile(data, "longer old content");
  // The raw bytes replace the longer old content entirely.
  log->SaveDataToFile(data, bytes, 4);
  EXPECT_EQ(ReadBytes(data), std::string("\0\1\2\xFF", 4));
  // The string is written as its bytes, not converted to UTF-16.
  log->SaveStringToFile(data, "text");
  EXPECT_EQ(ReadBytes(data), "text");
  log->SaveDataToFile(data, nullptr, 10);  // nothing to write: left alone
  EXPECT_EQ(ReadBytes(data), "text");
  log->SaveStringToFile(folder + "/no/such/folder/x", "y");  // ignored

  // none.ini does not exist, so this logger is off and saves nothing.
  TFileLogCore off(true, TFileLogPaths{folder + "/none.ini", "/opt/pv/libpvpad.so", "/usr/bin/host"});
  off.SaveStringToFile(folder + "/off.txt", "x");
  EXPECT_FALSE(std::filesystem::exists(folder + "/off.txt"));
}

TEST_F(LogFile, LinesOfManyThreadsStayWhole) {
  // Four threads each write 200 lines, odd ones to PID and even ones to the default branch; each
  // text must turn up exactly once across both files, so a lost, doubled or torn line fails the
  // counts.
  constexpr int kThreads = 4, kLines = 200;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&, t] {
      for (int i = 0; i < kLines; ++i)
        log->AddBranchLine(i % 2 ? "PID" : "", "thread " + std::to_string(t) + " line " + std::to_string(i));
    });
  for (auto& thread : threads) thread.join();
  // A multiset keeps duplicates, so count can expose a line written twice.
  std::multiset<std::string> seen;
  for (const std::string& file : {mainLog, pidLog})
    for (const std::string& text : ReadLogTexts(file)) seen.insert(text);
  ASSERT_EQ(seen.size(), size_t(kThreads * kLines));
  for (int t = 0; t < kThreads; ++t)
    for (int i = 0; i < kLines; ++i)
      EXPECT_EQ(seen.count("thread " + std::to_string(t) + " line " + std::to_string(i)), 1u);
}

}  // namespace
}  // namespace pvpad
