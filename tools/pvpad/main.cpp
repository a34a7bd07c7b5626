// pvpad: a small host program. It loads libpvpad.so with dlopen, as any host
// does, from its own folder's ../lib or from beside itself.
//   pvpad version   starts the library, prints its version, shuts it down
//   pvpad log       shows where the library reads its log INI from
#include <dlfcn.h>
#include <limits.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr const char* kLibraryName = "libpvpad.so.1";
// GetDriverLong ids of the library's file version, most and least significant 32 bits.
constexpr uint32_t kVersionMsId = 34;
constexpr uint32_t kVersionLsId = 35;

using GetDriverLongProc = intptr_t (*)(uint32_t);
using FinalizeDLLProc = void (*)(uint8_t);

std::string OwnFolder() {
  std::vector<char> buffer(4096);
  const ssize_t n = readlink("/proc/self/exe", buffer.data(), buffer.size() - 1);
  if (n <= 0) return "./";
  std::string path(buffer.data(), size_t(n));
  const auto slash = path.rfind('/');
  return slash == std::string::npos ? "./" : path.substr(0, slash + 1);
}

// The folder without "..", so the paths shown are the ones a user types.
std::string Canonical(const std::string& folder) {
  char resolved[PATH_MAX];
  return realpath(folder.c_str(), resolved) ? std::string(resolved) : folder;
}

bool Exists(const std::string& path) { return access(path.c_str(), F_OK) == 0; }

// The library as a host finds it: ../lib beside the program, then the program's folder.
class Library {
 public:
  Library() {
    const std::string folder = OwnFolder();
    for (const std::string& candidate : {Canonical(folder + "../lib") + "/" + kLibraryName, folder + kLibraryName}) {
      if (!Exists(candidate)) continue;
      handle_ = dlopen(candidate.c_str(), RTLD_NOW | RTLD_LOCAL);
      if (handle_) return;
      error_ = dlerror();
      return;
    }
    error_ = std::string(kLibraryName) + " not found in " + folder + "../lib/ or " + folder;
  }
  ~Library() {
    if (handle_) dlclose(handle_);
  }
  Library(const Library&) = delete;
  Library& operator=(const Library&) = delete;

  bool Loaded() const { return handle_ != nullptr; }
  const std::string& Error() const { return error_; }
  void* Symbol(const char* name) const { return handle_ ? dlsym(handle_, name) : nullptr; }
  // The file the loader actually mapped.
  std::string Path(const char* symbolName) const {
    Dl_info info{};
    void* symbol = Symbol(symbolName);
    if (symbol && dladdr(symbol, &info) && info.dli_fname) return info.dli_fname;
    return {};
  }

 private:
  void* handle_ = nullptr;
  std::string error_;
};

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
    std::fprintf(stderr, "pvpad: the library did not start (see its log)\n");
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

void Usage() {
  std::fprintf(stderr,
               "usage: pvpad <command>\n"
               "  version   start the library, print its version, shut it down\n"
               "  log       show where the library reads its log INI from\n");
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    Usage();
    return 2;
  }
  const std::string command = argv[1];
  if (command != "version" && command != "log") {
    Usage();
    return 2;
  }
  Library library;
  if (!library.Loaded()) {
    std::fprintf(stderr, "pvpad: %s\n", library.Error().c_str());
    return 1;
  }
  return command == "version" ? Version(library) : LogInfo(library);
}
