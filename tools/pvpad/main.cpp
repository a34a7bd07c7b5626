// pvpad: a small host program. It loads libpvpad.so with dlopen, as any host
// does, from its own folder's ../lib or from beside itself.
//   pvpad version   starts the library, prints its version, shuts it down
//   pvpad log       shows where the library reads its log INI from
//   pvpad capture   captures a signature from a virtual serial pad or a real one
//   pvpad list      lists the pads attached (the pad enumeration), or why none
//   pvpad help      the usage
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "CaptureCommand.h"
#include "Library.h"
#include "PortReasons.h"

using pvpad::tool::Exists;
using pvpad::tool::Library;

namespace {

// GetDriverLong ids of the library's file version, most and least significant 32 bits.
constexpr uint32_t kVersionMsId = 34;
constexpr uint32_t kVersionLsId = 35;

using GetDriverLongProc = intptr_t (*)(uint32_t);
using FinalizeDLLProc = void (*)(uint8_t);

// Same rule as the library's: the file name up to ".so", plus "_log.ini".
std::string LogIniFor(const std::string& libraryPath) {
  const auto slash = libraryPath.rfind('/');
  const size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
  for (size_t at = libraryPath.find(".so", nameStart); at != std::string::npos;
       at = libraryPath.find(".so", at + 1)) {
    const size_t after = at + 3;
    if (after == libraryPath.size() || libraryPath[after] == '.')
      return libraryPath.substr(0, at) + "_log.ini";
  }
  return libraryPath + "_log.ini";
}

int Version(const Library& library) {
  auto getDriverLong = reinterpret_cast<GetDriverLongProc>(library.Symbol("GetDriverLong"));
  auto finalize = reinterpret_cast<FinalizeDLLProc>(library.Symbol("FinalizeDLL"));
  if (!getDriverLong || !finalize) {
    std::fprintf(stderr, "pvpad: the library lacks GetDriverLong or FinalizeDLL\n");
    return 1;
  }
  const auto ms = uint32_t(getDriverLong(kVersionMsId));
  const auto ls = uint32_t(getDriverLong(kVersionLsId));
  finalize(1);
  if (ms == 0 && ls == 0) {
    const std::string missing = pvpad::tool::MissingDialogLibrary(library.Path("FinalizeDLL"));
    std::fprintf(stderr, "pvpad: the library did not start (%s)\n", missing.empty() ? "see its log" : missing.c_str());
    return 1;
  }
  std::printf("libpvpad %u.%u.%u.%u (%s)\n", ms >> 16, ms & 0xFFFF, ls >> 16, ls & 0xFFFF,
              library.Path("FinalizeDLL").c_str());
  return 0;
}

int LogInfo(const Library& library) {
  const std::string path = library.Path("FinalizeDLL");
  if (path.empty()) {
    std::fprintf(stderr, "pvpad: cannot tell where the library was loaded from\n");
    return 1;
  }
  const std::string ini = LogIniFor(path);
  std::printf("library: %s\nlog INI: %s (%s)\n", path.c_str(), ini.c_str(),
              Exists(ini) ? "present" : "missing: the log is off");
  return 0;
}

using EnumeratePadsProc = uint8_t (*)(unsigned char*, int32_t);

// After an empty list: why, as far as a host can tell.
void ExplainNoPad(const Library& library, const GetDriverLongProc getDriverLong) {
  if (getDriverLong(kVersionMsId) == 0 && getDriverLong(kVersionLsId) == 0) {
    const std::string missing = pvpad::tool::MissingDialogLibrary(library.Path("FinalizeDLL"));
    std::fprintf(stderr, "pvpad: no pad found: the library did not start (%s)\n",
                 missing.empty() ? "see its log" : missing.c_str());
    return;
  }
  for (const std::string& problem : pvpad::tool::PortProblems()) std::fprintf(stderr, "pvpad: %s\n", problem.c_str());
  std::fprintf(stderr, "pvpad: no pad found\n");
}

int ListPads(const Library& library) {
  auto first = reinterpret_cast<EnumeratePadsProc>(library.Symbol("EnumeratePadsFirst"));
  auto next = reinterpret_cast<EnumeratePadsProc>(library.Symbol("EnumeratePadsNext"));
  auto finalize = reinterpret_cast<FinalizeDLLProc>(library.Symbol("FinalizeDLL"));
  auto getDriverLong = reinterpret_cast<GetDriverLongProc>(library.Symbol("GetDriverLong"));
  if (!first || !next || !finalize || !getDriverLong) {
    std::fprintf(stderr, "pvpad: the library lacks the pad enumeration\n");
    return 1;
  }
  unsigned char settings[256] = {};
  int count = 0;
  for (bool more = first(settings, 255) != 0; more; more = next(settings, 255) != 0, ++count)
    std::printf("%.*s\n", int(settings[0]), reinterpret_cast<const char*>(settings + 1));
  // Asked before the shut-down: a library that did not start has no version.
  if (count == 0) ExplainNoPad(library, getDriverLong);
  finalize(1);
  return count == 0 ? 1 : 0;
}

constexpr const char* kUsage =
    "usage: pvpad <command>\n"
    "  version   start the library, print its version, shut it down\n"
    "  log       show where the library reads its log INI from\n"
    "  list      list the pads attached, one settings string a line; when none\n"
    "            answers, say why (the library did not start, a port in use or\n"
    "            closed to this user)\n"
    "  capture [--seconds N] [--out DIR] [--script FILE | --settings TEXT | --configured]\n"
    "            capture a signature and write signature.jpg, signature.bmp,\n"
    "            signature.txt and frames.csv to DIR (default: the current folder).\n"
    "            Without --settings or --configured from a virtual serial pad (the\n"
    "            sample signature, or the stroke script FILE), its picture drawn\n"
    "            by the security emulation; --settings TEXT captures from the pad\n"
    "            of a settings string (a line of `pvpad list`), --configured from\n"
    "            the pad the user configured\n"
    "  help      show this text\n";

// A bad command line: the fault named, then the usage; rc 2.
int BadUsage(const std::string& fault) {
  if (!fault.empty()) std::fprintf(stderr, "pvpad: %s\n", fault.c_str());
  std::fputs(kUsage, stderr);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return BadUsage("");
  const std::string command = argv[1];
  if (command == "help" || command == "--help" || command == "-h") {
    std::fputs(kUsage, stdout);
    return 0;
  }
  pvpad::tool::CaptureOptions capture;
  if (command == "capture") {
    if (std::string fault = pvpad::tool::ParseCaptureOptions(argc - 2, argv + 2, capture); !fault.empty())
      return BadUsage(fault);
  } else if (command != "version" && command != "log" && command != "list") {
    return BadUsage("unknown command '" + command + "'");
  } else if (argc != 2) {
    return BadUsage(command + " takes no arguments, not '" + argv[2] + "'");
  }
  // Checked before the library loads, so a wrong folder fails at once.
  if (command == "capture")
    if (std::string fault = pvpad::tool::CheckCaptureFiles(capture); !fault.empty()) {
      std::fprintf(stderr, "pvpad: %s\n", fault.c_str());
      return 1;
    }
  Library library;
  if (!library.Loaded()) {
    std::fprintf(stderr, "pvpad: %s\n", library.Error().c_str());
    return 1;
  }
  if (command == "capture") return pvpad::tool::Capture(library, capture);
  if (command == "list") return ListPads(library);
  return command == "version" ? Version(library) : LogInfo(library);
}
