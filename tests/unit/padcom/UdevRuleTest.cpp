// The udev rule shipped for the pads' hidraw nodes covers every vendor id the
// pad-communication library enumerates, and hands the nodes to the user.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <set>
#include <string>

#include "model/ModelTable.h"

namespace pvpad::test {
namespace {

TEST(UdevRule, GivesTheUserEveryVendorIdTheLibraryLooksFor) {
  std::ifstream in(std::string(PVPAD_SOURCE_DIR) + "/udev/70-pvpad.rules");
  ASSERT_TRUE(in) << "udev/70-pvpad.rules missing";
  std::set<std::string> ruled;
  for (std::string line; std::getline(in, line);) {
    if (line.empty() || line[0] == '#') continue;
    EXPECT_NE(line.find("SUBSYSTEM==\"hidraw\""), std::string::npos) << line;
    EXPECT_NE(line.find("TAG+=\"uaccess\""), std::string::npos) << line;
    EXPECT_NE(line.find("MODE=\"0660\""), std::string::npos) << line;
    const std::string key = "ATTRS{idVendor}==\"";
    const size_t at = line.find(key);
    ASSERT_NE(at, std::string::npos) << line;
    ruled.insert(line.substr(at + key.size(), 4));
  }
  std::set<std::string> wanted;
  for (uint32_t vid : kPadVendorIds) {
    char hex[8];
    std::snprintf(hex, sizeof hex, "%04x", unsigned(vid));  // udev compares sysfs's lower-case text
    wanted.insert(hex);
  }
  EXPECT_EQ(ruled, wanted);
}

}  // namespace
}  // namespace pvpad::test
