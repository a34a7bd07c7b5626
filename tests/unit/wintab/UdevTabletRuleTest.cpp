// The udev rule that hands tablets' evdev nodes to the user at the seat.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

namespace pvwintab {
namespace {

TEST(UdevTabletRule, HandsTabletEventNodesToTheSeatUser) {
  std::ifstream in(std::string(PVPAD_SOURCE_DIR) + "/udev/70-pvpad-tablets.rules");
  ASSERT_TRUE(in) << "udev/70-pvpad-tablets.rules missing";
  std::vector<std::string> rules;
  for (std::string line; std::getline(in, line);)
    if (!line.empty() && line[0] != '#') rules.push_back(line);
  EXPECT_EQ(rules, (std::vector<std::string>{
                       R"(SUBSYSTEM=="input", KERNEL=="event*", ENV{ID_INPUT_TABLET}=="1", TAG+="uaccess")"}));
}

}  // namespace
}  // namespace pvwintab
