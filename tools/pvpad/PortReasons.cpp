/*
 * Explains why no pad answered, for pvpad's messages. PortProblem maps a COM number to a device
 * path through platform::ComPortPath, runs the platform's open test on it, and reports only the
 * faults the header lists as worth a line; PortProblems repeats that for numbers 1 to 255.
 * SerialPortOfSettings reads a port from fixed positions of a settings string, and
 * MissingDialogLibrary checks the driver's side-library folders. The functions share no state.
 */
#include "PortReasons.h"

#include <cerrno>
#include <cstdlib>

#include "platform/Paths.h"
#include "platform/PortMapping.h"
#include "platform/SideLibraries.h"

namespace pvpad::tool {
namespace {

// checkCom's port numbers are one byte.
constexpr int kLastComNumber = 255;
constexpr const char* kDialogLibrary = "libvgUiDriver.so";

// Folds only ASCII A-Z, whatever the locale, which is enough for the substring tests in
// SerialPortOfSettings.
std::string Lower(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  return s;
}

}  // namespace

std::string PortProblem(int com) {
  const auto path = platform::ComPortPath(com);
  if (!path) return {};
  const platform::TPortOpenError e = platform::PortOpenError(*path);
  switch (e.Fault) {
    case platform::TPortFault::None:
    case platform::TPortFault::Missing:
      return {};
    case platform::TPortFault::Other:
      // An Other fault with any other errno breaks out and is reported below.
      if (e.Errno == EIO || e.Errno == ENXIO) return {};
      break;
    default:
      break;
  }
  return "COM" + std::to_string(com) + " (" + *path + "): " + e.Text();
}

std::vector<std::string> PortProblems() {
  std::vector<std::string> problems;
  for (int com = 1; com <= kLastComNumber; ++com)
    if (std::string p = PortProblem(com); !p.empty()) problems.push_back(std::move(p));
  return problems;
}

int SerialPortOfSettings(const std::string& settings) {
  // Only the first ';'-separated field counts; atoi stops at the first non-digit, so "5x " gives 5
  // and three non-digits give 0.
  const std::string s = Lower(settings.substr(0, settings.find(';')));
  if (s.size() < 19) return 0;
  for (const char* other : {"wintab", "hid:", "no pad"})
    if (s.find(other) != std::string::npos) return 0;
  return std::atoi(s.substr(15, 3).c_str());
}

std::string MissingDialogLibrary(const std::string& libraryPath) {
  const auto slash = libraryPath.rfind('/');
  // The folder keeps its trailing '/', so file names can be appended directly; a bare file name
  // gives "".
  const std::string folder = slash == std::string::npos ? std::string() : libraryPath.substr(0, slash + 1);
  const std::vector<std::string> folders = platform::SideLibraryFolders(folder, true);
  std::string list;
  // The first folder that holds the library ends the search with ""; otherwise the message names
  // every folder looked in.
  for (const std::string& f : folders) {
    if (platform::FileExists(f + kDialogLibrary)) return {};
    list += (list.empty() ? "" : ", ") + f;
  }
  return std::string(kDialogLibrary) + " is in none of " + list;
}

}  // namespace pvpad::tool
