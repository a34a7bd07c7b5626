// The udev rule that hands tablets' evdev nodes and the digitizers' hidraw
// nodes to the user at the seat.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

namespace pvwintab {
namespace {

TEST(UdevTabletRule, HandsTabletEventNodesAndDigitizerNodesToTheSeatUser) {
  std::ifstream in(std::string(PVPAD_SOURCE_DIR) + "/udev/70-pvpad-tablets.rules");
  ASSERT_TRUE(in) << "udev/70-pvpad-tablets.rules missing";
  std::vector<std::string> rules;
  for (std::string line; std::getline(in, line);)
    if (!line.empty() && line[0] != '#') rules.push_back(line);
  EXPECT_EQ(rules, (std::vector<std::string>{
                       R"(SUBSYSTEM=="input", KERNEL=="event*", ENV{ID_INPUT_TABLET}=="1", TAG+="uaccess")",
                       // The TabletPC digitizers' ids, then the external tablet's.
                       R"(SUBSYSTEM=="hidraw", KERNELS=="*:056A:1001.*", TAG+="uaccess")",
                       R"(SUBSYSTEM=="hidraw", KERNELS=="*:056A:1002.*", TAG+="uaccess")",
                       R"(SUBSYSTEM=="hidraw", KERNELS=="*:056A:00E6.*", TAG+="uaccess")",
                       R"(SUBSYSTEM=="hidraw", KERNELS=="*:1B96:0006.*", TAG+="uaccess")",
                       R"(SUBSYSTEM=="hidraw", KERNELS=="*:056A:0062.*", TAG+="uaccess")"}));
}

}  // namespace
}  // namespace pvwintab
