#pragma once
// Which COM ports can be opened (enumPorts), and which are Prolific PL2303
// USB-serial adapters (configuration windows).
#include <string>
#include <string_view>
#include <vector>

namespace pvpad {

inline constexpr int kProbePortCount = 256;
inline constexpr std::string_view kProlificVendor = "067b";
inline constexpr std::string_view kProlificProduct = "2303";

// The numbers of the COM ports 1..count that open, in order.
std::vector<int> ProbeComPorts(int count = kProbePortCount);

// Appends each adapter's COM number (as text, each once) to `list`. The
// adapters are found from sysfs under `sysRoot` (class/tty/<name>/device and
// the USB ids of its parents); the number is the one /dev/<name> maps to.
void ListUsbSerialPorts(std::vector<std::string>& list, const std::string& sysRoot = "/sys");

// A port name as the list keeps it: a leading "com" (any case) dropped.
std::string PortListEntry(std::string_view name);
void AddUnique(std::vector<std::string>& list, const std::string& text);

}  // namespace pvpad
