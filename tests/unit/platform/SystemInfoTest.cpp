/*
 * Compares the system information functions with readings taken independently: the login name from
 * the id command and a 32-bit id folded from /etc/machine-id. Each test skips when its reading is
 * unavailable.
 */
#include "platform/SystemInfo.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <string>

namespace pvpad::platform {
namespace {

std::string CommandOutput(const char* command) {
  // pclose is the deleter, so the pipe is closed on every return; a failed popen leaves the
  // pointer null and gives an empty string.
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command, "r"), pclose);
  if (!pipe) return {};
  std::string out;
  char buffer[256];
  while (fgets(buffer, sizeof buffer, pipe.get())) out += buffer;
  while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
  return out;
}

TEST(SystemInfo, UserNameIsTheLoginName) {
  std::string expected = CommandOutput("id -un 2>/dev/null");
  if (expected.empty()) GTEST_SKIP() << "no user name known to the system";
  EXPECT_EQ(UserName(), expected);
}

TEST(SystemInfo, MachineIdFoldsTheFourWords) {
  std::ifstream in("/etc/machine-id");
  std::string text;
  if (!(in >> text) || text.size() != 32) GTEST_SKIP() << "no /etc/machine-id here";
  uint32_t expected = 0;
  // Each 8-character hex word is parsed in base 16 and XORed in; for example words 00000001,
  // 00000002, 0 and 0 fold to 3.
  for (int w = 0; w < 4; ++w) expected ^= uint32_t(std::stoul(text.substr(size_t(w) * 8, 8), nullptr, 16));
  EXPECT_EQ(MachineId32(), expected);
}

}  // namespace
}  // namespace pvpad::platform
