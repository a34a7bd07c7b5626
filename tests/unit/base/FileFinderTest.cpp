// What the file finder writes to the driver's log.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "LogTestSupport.h"
#include "base/FileFinder.h"
#include "base/FileLogCore.h"
#include "base/Helpers.h"
#include "platform/Paths.h"

namespace pvpad {
namespace {

// Routes the driver's file log into a temporary file, then checks what TFileFinder::GetFilePath
// writes there while it searches its folders. A found path is remembered and logged once. A failed
// search is not remembered, so every later call repeats the same three lines; the second half
// shows this by expecting one block twice.
TEST(FileFinder, LogsEveryCandidateInOrder) {
  const std::string folder = test::MakeTempFolder("finder-log");
  const std::string ini = folder + "/libpvpad_log.ini";
  const std::string logFile = folder + "/main.log";
  test::WriteTextFile(ini, "[Common]\nEnabled=1\nFileName=" + logFile + "\n");
  auto log = std::make_unique<TFileLogCore>(true, TFileLogPaths{ini, folder + "/libpvpad.so", folder + "/host"});
  ASSERT_TRUE(log->Enabled());
  ASSERT_EQ(&GetFileLog(), log.get());
  // The core has already created main.log, since the delete must succeed; removing it leaves only
  // the finder's lines for ReadLogTexts.
  ASSERT_TRUE(platform::DeleteFile(logFile));

  const std::string a = test::MakeTempFolder("finder-log-a");
  const std::string b = test::MakeTempFolder("finder-log-b");
  const std::string c = test::MakeTempFolder("finder-log-c");
  ASSERT_TRUE(WriteAnsiStringToFile(b + "/libcrypto.so.3", "x"));
  ASSERT_TRUE(WriteAnsiStringToFile(c + "/libcrypto.so.3", "x"));
  TFileFinder finder("libcrypto.so.3");
  finder.FolderAddBack(a);
  finder.FolderAddBack(b);
  finder.FolderAddBack(c);
  EXPECT_EQ(finder.GetFilePath(), b + "/libcrypto.so.3");
  EXPECT_EQ(finder.GetFilePath(), b + "/libcrypto.so.3");  // the second call finds it remembered
  // Folder c is never named: the search stops at b, the first folder in list order that holds the
  // file, and the remembered second call logs nothing more.
  EXPECT_EQ(test::ReadLogTexts(logFile), (std::vector<std::string>{
                                             "TFileFinder.GetFilePath: looking for libcrypto.so.3",
                                             "TFileFinder.GetFilePath: current folder is " + platform::CurrentFolder(),
                                             "TFileFinder.GetFilePath: missing file " + a + "/libcrypto.so.3",
                                             "TFileFinder.GetFilePath: found file " + b + "/libcrypto.so.3",
                                         }));

  ASSERT_TRUE(platform::DeleteFile(logFile));
  TFileFinder none("nothing.ini");
  none.FolderAddBack(a);
  EXPECT_EQ(none.GetFilePath(), "");
  EXPECT_EQ(none.GetFilePath(), "");  // searched again
  const std::vector<std::string> once = {
      "TFileFinder.GetFilePath: looking for nothing.ini",
      "TFileFinder.GetFilePath: current folder is " + platform::CurrentFolder(),
      "TFileFinder.GetFilePath: missing file " + a + "/nothing.ini",
  };
  std::vector<std::string> twice = once;
  twice.insert(twice.end(), once.begin(), once.end());
  EXPECT_EQ(test::ReadLogTexts(logFile), twice);
}

}  // namespace
}  // namespace pvpad
