/*
 * Tests ReadRegularFile, which reads a whole file into a string only when it is a regular file
 * within a byte limit, and otherwise clears the output and gives a reason text. It also tests
 * LabelText, which turns every line end into "\n" and doubles '@'.
 */
#include "platform/FileIo.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

#include "TestEnvironment.h"
#include "platform/LabelText.h"

namespace pvpad::platform {
namespace {

void WriteBytes(const std::string& path, const std::string& bytes) {
  // The temporary stream closes at the end of the statement, so the file is complete before the
  // next read.
  std::ofstream(path, std::ios::binary) << bytes;
}

TEST(ReadRegularFile, TakesARegularFileUpToTheLimit) {
  const std::string dir = test::MakeTempFolder("fileio");
  const std::string path = dir + "/data.bin";
  // The embedded NUL checks that the read keeps every byte.
  WriteBytes(path, std::string("ab\0cd", 5));
  std::string data, reason = "x";
  // A file of exactly the limit is accepted, and success leaves the reason empty.
  ASSERT_TRUE(ReadRegularFile(path, 5, data, &reason));
  EXPECT_EQ(data, std::string("ab\0cd", 5));
  EXPECT_EQ(reason, "");
  // One byte over the limit fails and clears data.
  EXPECT_FALSE(ReadRegularFile(path, 4, data, &reason));
  EXPECT_EQ(reason, "is larger than 4 bytes");
  EXPECT_EQ(data, "");
  WriteBytes(path, "");
  // An empty file with a limit of zero is accepted, and the reason pointer may be left out.
  EXPECT_TRUE(ReadRegularFile(path, 0, data));
  EXPECT_EQ(data, "");
}

// Each of these must be refused at once, before a byte is read or allocated.
TEST(ReadRegularFile, RefusesWhatIsNotARegularFileOfAFittingSize) {
  const std::string dir = test::MakeTempFolder("fileio");
  const std::string fifo = dir + "/fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const std::string sparse = dir + "/sparse";
  {
    int fd = open(sparse.c_str(), O_WRONLY | O_CREAT, 0600);
    ASSERT_GE(fd, 0);
    // The 300 MiB sparse file has no data written, so its refusal rests on the size it reports,
    // not on reading it.
    ASSERT_EQ(ftruncate(fd, off_t(300) << 20), 0);
    close(fd);
  }
  struct Case {
    std::string path;
    const char* reason;
  } cases[] = {
      {fifo, "is not a regular file"},
      {"/dev/zero", "is not a regular file"},
      {dir, "is not a regular file"},
      {sparse, "is larger than 1048576 bytes"},
      {dir + "/missing", "cannot be opened"},
  };
  for (const Case& c : cases) {
    // data starts out non-empty to show that each refusal clears it.
    std::string data = "old", reason;
    EXPECT_FALSE(ReadRegularFile(c.path, 1 << 20, data, &reason)) << c.path;
    EXPECT_EQ(reason, c.reason) << c.path;
    EXPECT_EQ(data, "") << c.path;
  }
}

TEST(LabelText, LineEndsAndSymbolMarks) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"a\rb", "a\nb"},          {"a\r\nb", "a\nb"},   {"a\nb", "a\nb"},      {"a\r\r\nb", "a\n\nb"},
      {"x@y.com", "x@@y.com"},   {"@@", "@@@@"},       {"A & B", "A & B"},    {"&&", "&&"},
      {"end\r", "end\n"},        {"", ""},
  };
  // Both "\r\n" and a lone "\r" become "\n", and '&' is left as it stands.
  for (const Case& c : cases) EXPECT_EQ(LabelText(c.in), c.out) << c.in;
}

}  // namespace
}  // namespace pvpad::platform
