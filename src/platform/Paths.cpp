/*
 * Finds the program's own files, the user's config folder and the working folder, and wraps the
 * POSIX calls for file tests, private folder creation, deletion, modification time and the host's
 * arguments. Paths come from dladdr, realpath and /proc/self; the home folder comes from HOME with
 * the password database as fallback. Failures give an empty string, an empty list or false rather
 * than an error.
 */
#include "platform/Paths.h"

#include <dlfcn.h>
#include <limits.h>
#include <pwd.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>

namespace pvpad::platform {
namespace {

std::string RealPath(const char* path) {
  // realpath with a null buffer allocates the result, which the unique_ptr frees; a failure gives
  // an empty string.
  std::unique_ptr<char, decltype(&std::free)> resolved(realpath(path, nullptr), &std::free);
  return resolved ? std::string(resolved.get()) : std::string();
}

std::string HomeFolder() {
  const char* home = std::getenv("HOME");
  if (home && *home) return home;
  // sysconf may report no limit (-1), in which case 16384 bytes are used.
  long size = sysconf(_SC_GETPW_R_SIZE_MAX);
  std::string buffer(size > 0 ? size_t(size) : 16384, '\0');
  passwd pw{};
  passwd* found = nullptr;
  if (getpwuid_r(getuid(), &pw, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_dir &&
      *found->pw_dir)
    return found->pw_dir;
  return {};
}

}  // namespace

std::string ModulePath(const void* addressInModule) {
  Dl_info info{};
  if (!addressInModule || dladdr(addressInModule, &info) == 0) return {};
  // The main program's own entry carries no usable name.
  if (!info.dli_fname || !*info.dli_fname) return HostExePath();
  std::string resolved = RealPath(info.dli_fname);
  if (!resolved.empty()) return resolved;
  // When realpath fails, an absolute loader name is returned as given; a relative one falls back
  // to the host program.
  return info.dli_fname[0] == '/' ? std::string(info.dli_fname) : HostExePath();
}

std::string HostExePath() {
  std::string buffer(PATH_MAX, '\0');
  ssize_t n = readlink("/proc/self/exe", buffer.data(), buffer.size());
  // readlink adds no terminator and truncates silently, so a result that fills the buffer is
  // treated as unknown.
  if (n <= 0 || size_t(n) >= buffer.size()) return {};
  buffer.resize(size_t(n));
  return buffer;
}

std::string AppDataFolder() {
  // A relative XDG_CONFIG_HOME is invalid and ignored, as the XDG rules say.
  const char* xdg = std::getenv("XDG_CONFIG_HOME");
  std::string folder;
  if (xdg && xdg[0] == '/') {
    folder = xdg;
  } else {
    std::string home = HomeFolder();
    if (home.empty()) return {};
    folder = home + "/.config";
  }
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  return folder;
}

std::string EnvironmentAppDataFolder() {
  const char* xdg = std::getenv("XDG_CONFIG_HOME");
  std::string folder;
  if (xdg && xdg[0] == '/') {
    folder = xdg;
  } else {
    const char* home = std::getenv("HOME");
    // Unlike HomeFolder this ignores the password database and requires an absolute HOME.
    if (!home || home[0] != '/') return {};
    folder = home;
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    if (folder == "/") return {};
    folder += "/.config";
  }
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  return folder == "/" ? std::string() : folder;
}

std::string CurrentFolder() {
  std::unique_ptr<char, decltype(&std::free)> cwd(getcwd(nullptr, 0), &std::free);
  return cwd ? std::string(cwd.get()) : std::string();
}

bool FileExists(const std::string& path) {
  struct stat st {};
  return !path.empty() && stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool FolderExists(const std::string& path) {
  struct stat st {};
  return !path.empty() && stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The driver's folders hold key files and settings: other users get no way in.
bool CreateFolders(const std::string& path) { return CreatePrivateFolders(path); }

bool FolderWritable(const std::string& path) {
  return FolderExists(path) && access(path.c_str(), W_OK | X_OK) == 0;
}

bool CreatePrivateFolders(const std::string& path) {
  if (path.empty()) return false;
  if (FolderExists(path)) return true;
  size_t pos = 0;
  // Walks the prefixes that end before each '/', then the whole path: for "/a/b" it tries "/a" and
  // then "/a/b".
  while (pos != std::string::npos) {
    pos = path.find('/', pos + 1);
    std::string part = path.substr(0, pos);
    if (part.empty() || FolderExists(part)) continue;
    if (mkdir(part.c_str(), 0700) != 0) {
      // EEXIST is tolerated, as when another process made the folder meanwhile; whether a folder
      // stands there is settled by the final check.
      if (errno != EEXIST) return false;
    } else if (chmod(part.c_str(), 0700) != 0) {
      return false;
    }
  }
  return FolderExists(path);
}

bool DeleteFile(const std::string& path) { return !path.empty() && unlink(path.c_str()) == 0; }

std::string FileModifiedText(const std::string& path) {
  struct stat st {};
  if (path.empty() || stat(path.c_str(), &st) != 0) return {};
  tm local{};
  time_t t = st.st_mtime;
  if (!localtime_r(&t, &local)) return {};
  char text[80];
  // Day first, then month 1 to 12 and the full year, each zero-padded.
  std::snprintf(text, sizeof text, "%02d.%02d.%04d %02d:%02d:%02d", local.tm_mday, local.tm_mon + 1,
                local.tm_year + 1900, local.tm_hour, local.tm_min, local.tm_sec);
  return text;
}

std::vector<std::string> HostArguments() {
  std::ifstream in("/proc/self/cmdline", std::ios::binary);
  // /proc/self/cmdline holds the arguments, each ended by a NUL byte.
  std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<std::string> args;
  size_t start = 0;
  while (start < all.size()) {
    size_t end = all.find('\0', start);
    // A last argument without a NUL is still taken, and the final NUL adds no empty entry.
    if (end == std::string::npos) end = all.size();
    args.push_back(all.substr(start, end - start));
    start = end + 1;
  }
  return args;
}

}  // namespace pvpad::platform
