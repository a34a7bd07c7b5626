#pragma once
// The driver library as a host finds and loads it: libpvpad.so.1 beside the
// program's folder (LibraryCandidates), then through the loader.
#include <dlfcn.h>
#include <limits.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace pvpad::tool {

inline constexpr const char* kLibraryName = "libpvpad.so.1";

// The program's folder with a trailing "/".
inline std::string OwnFolder() {
  std::vector<char> buffer(4096);
  const ssize_t n = readlink("/proc/self/exe", buffer.data(), buffer.size() - 1);
  if (n <= 0) return "./";
  std::string path(buffer.data(), size_t(n));
  const auto slash = path.rfind('/');
  return slash == std::string::npos ? "./" : path.substr(0, slash + 1);
}

// The folder without "..", so the paths shown are the ones a user types.
inline std::string Canonical(const std::string& folder) {
  char resolved[PATH_MAX];
  return realpath(folder.c_str(), resolved) ? std::string(resolved) : folder;
}

inline bool Exists(const std::string& path) { return access(path.c_str(), F_OK) == 0; }

// Where the library is looked for, in order: ../lib beside the program (the
// build tree and a /usr/local install), ../ plus the install's library folder
// (Debian's /usr: lib/<triplet>), the program's own folder.
inline std::vector<std::string> LibraryCandidates(const std::string& folder) {
  std::vector<std::string> candidates{Canonical(folder + "../lib") + "/" + kLibraryName};
  const std::string installed = PVPAD_INSTALL_LIBDIR;
  const std::string own = installed.empty() || installed[0] == '/' ? installed : Canonical(folder + "../" + installed);
  if (!own.empty() && own + "/" + kLibraryName != candidates.front()) candidates.push_back(own + "/" + kLibraryName);
  candidates.push_back(folder + kLibraryName);
  return candidates;
}

class Library {
 public:
  Library() {
    const std::string folder = OwnFolder();
    std::string places;
    for (const std::string& candidate : LibraryCandidates(folder)) {
      places += candidate + ", ";
      if (!Exists(candidate)) continue;
      handle_ = dlopen(candidate.c_str(), RTLD_NOW | RTLD_LOCAL);
      if (handle_) return;
      error_ = dlerror();
      return;
    }
    // Then the loader's own search (LD_LIBRARY_PATH, the ld.so cache).
    handle_ = dlopen(kLibraryName, RTLD_NOW | RTLD_LOCAL);
    if (handle_) return;
    const char* why = dlerror();
    error_ = std::string(kLibraryName) + " not found in " + places + "nor by the loader (" +
             (why ? why : "no reason given") + ")";
  }
  ~Library() {
    if (handle_) dlclose(handle_);
  }
  Library(const Library&) = delete;
  Library& operator=(const Library&) = delete;

  bool Loaded() const { return handle_ != nullptr; }
  const std::string& Error() const { return error_; }
  void* Symbol(const char* name) const { return handle_ ? dlsym(handle_, name) : nullptr; }
  // The export `name` as its declared type; null when the library lacks it.
  template <class Fn>
  Fn* Function(const char* name) const {
    return reinterpret_cast<Fn*>(Symbol(name));
  }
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

}  // namespace pvpad::tool
