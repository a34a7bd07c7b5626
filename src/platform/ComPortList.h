#pragma once
// The COM ports present, found without opening them: an open makes a pad
// behind the port answer, which the search must not provoke twice.
#include <string>
#include <vector>

namespace pvpad::platform {

struct ComPortInfo {
  int Number = 0;
  std::string Path;          // the device the number maps to
  std::string FriendlyName;  // 8-bit: "<product> (COM<n>)" from sysfs, else "<device> (COM<n>)"
};

// Every COM number 1..maxNumber whose mapped path is a character device, in
// order. Names come from `sysRoot` (class/tty/<name>/device and its parents).
std::vector<ComPortInfo> ListComPorts(int maxNumber = 256, const std::string& sysRoot = "/sys");

}  // namespace pvpad::platform
