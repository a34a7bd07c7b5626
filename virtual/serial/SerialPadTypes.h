#pragma once
// The serial pad families a virtual pad can play: what it answers when its
// port opens and which frames follow.
#include <string>
#include <string_view>
#include <vector>

namespace pvpad::virt {

struct SerialPadType {
  std::string Name;       // "zpad-usb", the --type word
  std::string Oem;        // "Pennavox", "PennaOEMS" or empty
  std::string Type;       // "ZPadUSB", "ZPadBT", "ZPadS", "oradRPadUSB", "oradRPadS", "ePad" or empty
  bool Lcd = false;
  int Version = 1;        // 1: no version string; 2..4 send "* V<n>.<minor>"
  bool HasIdentity = false;  // sends identity frames (the ZPad line)
  bool HasClock = true;      // false: the block carries six 7F (the KQ pads)
  std::string ExpectedName;  // what the driver's identification names it; empty after changes
};

const std::vector<SerialPadType>& SerialPadTypes();
const SerialPadType* FindSerialPadType(std::string_view name);

// One line of the type answer ("Pennavox ZPadUSB LCD * V3.10\r\n").
std::string SerialPadBanner(const SerialPadType& type);

}  // namespace pvpad::virt
