/*
 * Lists the COM ports without opening any device. For each COM number it takes the path from
 * ComPortPath and keeps it only if stat reports a character device. It then builds a friendly name
 * by walking up the sysfs device tree of the tty until it finds a "product" file.
 */
#include "platform/ComPortList.h"

#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "platform/SerialPort.h"

namespace pvpad::platform {
namespace {

namespace fs = std::filesystem;

bool IsCharacterDevice(const std::string& path) {
  struct stat st {};
  // stat follows symbolic links, and a missing path simply makes the test false.
  return ::stat(path.c_str(), &st) == 0 && S_ISCHR(st.st_mode);
}

std::string FirstLine(const fs::path& file) {
  std::ifstream in(file);
  std::string line;
  // A missing or unreadable file leaves the line empty, which callers take as "not here".
  std::getline(in, line);
  while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
  // Values longer than 128 characters are cut to bound the length of the friendly name.
  return line.size() > 128 ? line.substr(0, 128) : line;
}

// The USB product text of the tty's device or a parent of it; empty when none.
std::string ProductOf(const std::string& sysRoot, const std::string& ttyName) {
  std::error_code ec;
  // The device link is resolved to its real directory, so that parent_path climbs the physical
  // device tree. Any error gives an empty name.
  fs::path dir = fs::canonical(fs::path(sysRoot) / "class" / "tty" / ttyName / "device", ec);
  if (ec) return {};
  // The walk is bounded to 16 levels and also stops at the filesystem root.
  for (int depth = 0; depth < 16 && !dir.empty() && dir != dir.root_path(); ++depth) {
    std::string product = FirstLine(dir / "product");
    if (!product.empty()) {
      const std::string maker = FirstLine(dir / "manufacturer");
      // The manufacturer is added in front only when it has its own non-empty first line.
      return maker.empty() ? product : maker + " " + product;
    }
    dir = dir.parent_path();
  }
  return {};
}

}  // namespace

std::vector<ComPortInfo> ListComPorts(int maxNumber, const std::string& sysRoot) {
  std::vector<ComPortInfo> ports;
  for (int number = 1; number <= maxNumber; ++number) {
    const auto path = ComPortPath(number);
    // Numbers with no mapped path, or whose path is not a character device, are skipped, so the
    // numbers in the list can have gaps.
    if (!path || !IsCharacterDevice(*path)) continue;
    const std::string device = fs::path(*path).filename().string();
    std::string name = ProductOf(sysRoot, device);
    // Without a sysfs product, the device file's own name is used in front of the COM suffix.
    if (name.empty()) name = device;
    ports.push_back({number, *path, name + " (COM" + std::to_string(number) + ")"});
  }
  return ports;
}

}  // namespace pvpad::platform
