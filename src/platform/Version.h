#pragma once
// Version of the library, from the one version in CMakeLists.txt.
#include <cstdint>
#include <string>

namespace pvpad::platform {

struct VersionInfo {
  uint16_t major, minor, release, build;
  // The two 32-bit words of a Windows version resource.
  uint32_t Ms() const { return (uint32_t(major) << 16) | minor; }
  uint32_t Ls() const { return (uint32_t(release) << 16) | build; }
};

VersionInfo LibraryVersion();
std::string LibraryVersionText();  // "1.0.0.0"

}  // namespace pvpad::platform
