#pragma once
// Reads the virtual HID pads from the file that PVPADCOM_VIRTUAL names
// (format: docs/virtual-devices.md, "Virtual HID pads").
#include <string>
#include <vector>

#include "VirtualHidPad.h"

namespace padcom {

// Pads of the [hid ...] sections; other sections belong to other virtual
// devices and are skipped. Bad lines raise the invalid-parameter error with
// the line number.
std::vector<TVirtualPadConfig> ParseVirtualPads(const std::string& text);
std::vector<TVirtualPadConfig> LoadVirtualPads(const std::string& path);

}  // namespace padcom
