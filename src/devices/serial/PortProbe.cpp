/*
 * Finds which COM ports open by trying each number in turn. Finds Prolific USB-serial adapters by
 * walking sysfs from each tty's device directory up to the nearest directory with an idVendor file
 * and comparing its ids. Port names go into the list without a leading "com" and at most once.
 */
#include "devices/serial/PortProbe.h"

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "platform/Codepage.h"
#include "platform/SerialPort.h"
#include "platform/Time.h"

namespace pvpad {
namespace {

namespace fs = std::filesystem;

std::string ReadIdFile(const fs::path& file) {
  std::ifstream in(file);
  std::string text;
  // Reads only the first whitespace-separated token. An unreadable file, an empty one or a token
  // over 8 characters gives an empty result. Lower-casing lets "067B" match.
  if (!(in >> text) || text.size() > 8) return {};
  return platform::AnsiLowerCase(text);
}

// Walks from the tty's device up to the USB device that carries the ids.
bool IsProlificAdapter(const fs::path& device, const fs::path& root) {
  std::error_code ec;
  fs::path dir = fs::canonical(device, ec);
  if (ec) return false;
  const fs::path stop = fs::canonical(root, ec);
  // Climbs at most 16 levels and stops at sysRoot, at the filesystem root or on an empty path.
  for (int depth = 0; depth < 16 && !dir.empty() && dir != stop && dir != dir.root_path(); ++depth) {
    const std::string vid = ReadIdFile(dir / "idVendor");
    // The nearest directory with an idVendor decides. Another vendor returns false without
    // climbing further.
    if (!vid.empty()) return vid == kProlificVendor && ReadIdFile(dir / "idProduct") == kProlificProduct;
    dir = dir.parent_path();
  }
  return false;
}

}  // namespace

std::vector<int> ProbeComPorts(int count) {
  std::vector<int> open;
  for (int i = 1; i <= count; ++i) {
    const auto path = platform::ComPortPath(i);
    // A number with no device path, or whose path cannot be opened, is skipped.
    if (!path || !platform::CanOpenPortPath(*path)) continue;
    open.push_back(i);
    platform::Sleep(2);  // a pad behind the port sees the lines settle before the next open
  }
  return open;
}

std::string PortListEntry(std::string_view name) {
  // "COM7" and "com7" both become "7". Names shorter than three characters or without the prefix
  // stay as they are.
  if (name.size() >= 3 && platform::AnsiLowerCase(name.substr(0, 3)) == "com") name.remove_prefix(3);
  return std::string(name);
}

void AddUnique(std::vector<std::string>& list, const std::string& text) {
  if (std::find(list.begin(), list.end(), text) == list.end()) list.push_back(text);
}

void ListUsbSerialPorts(std::vector<std::string>& list, const std::string& sysRoot) {
  std::error_code ec;
  const fs::path classTty = fs::path(sysRoot) / "class" / "tty";
  std::vector<std::string> names;
  // Any iteration error ends the listing quietly, so a missing class/tty directory adds nothing.
  for (fs::directory_iterator it(classTty, ec), end; !ec && it != end; it.increment(ec))
    names.push_back(it->path().filename().string());
  std::sort(names.begin(), names.end());  // a stable order for the list
  for (const auto& name : names) {
    if (!IsProlificAdapter(classTty / name / "device", sysRoot)) continue;
    // A tty that maps to no COM number (zero or less) is left out.
    const int number = platform::ComNumberOfPath("/dev/" + name);
    if (number > 0) AddUnique(list, PortListEntry("COM" + std::to_string(number)));
  }
}

}  // namespace pvpad
