#include "platform/OpenUrl.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "platform/UiLog.h"

extern char** environ;

namespace pvpad::platform {
namespace {

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i) {
    char c = text[i];
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    if (c != prefix[i]) return false;
  }
  return true;
}

// The openers started and not yet reaped. xdg-open returns once the browser
// runs, so each is reaped by a later call, or at once when it is quick.
struct Children {
  std::mutex mutex;
  std::vector<pid_t> pids;
};

Children& Started() {
  static Children children;
  return children;
}

void ReapFinished() {
  Children& c = Started();
  std::scoped_lock hold(c.mutex);
  for (auto it = c.pids.begin(); it != c.pids.end();) {
    int status = 0;
    const pid_t r = waitpid(*it, &status, WNOHANG);
    // Ended, or no longer ours to wait for (a host that ignores SIGCHLD).
    if (r == *it || (r < 0 && errno == ECHILD)) {
      it = c.pids.erase(it);
    } else {
      ++it;
    }
  }
}

}  // namespace

bool IsOpenableUrl(std::string_view url) {
  size_t scheme = 0;
  if (StartsWithNoCase(url, "https://")) {
    scheme = 8;
  } else if (StartsWithNoCase(url, "http://")) {
    scheme = 7;
  } else {
    return false;
  }
  if (url.size() <= scheme) return false;
  for (unsigned char c : url)
    if (c < 0x20 || c == 0x7F) return false;
  return true;
}

bool OpenUrl(std::string_view url) {
  ReapFinished();
  if (!IsOpenableUrl(url)) {
    LogWindowLine("OpenUrl: not an http or https link, not opened.");
    return false;
  }
  std::string program = "xdg-open";
  std::string argument(url);
  char* argv[] = {program.data(), argument.data(), nullptr};
  pid_t pid = -1;
  const int error = posix_spawnp(&pid, "xdg-open", nullptr, nullptr, argv, environ);
  if (error != 0) {
    LogWindowLine(std::string("OpenUrl: xdg-open could not be started: ") + std::strerror(error));
    return false;
  }
  {
    Children& c = Started();
    std::scoped_lock hold(c.mutex);
    c.pids.push_back(pid);
  }
  // Most openers end within moments: give it a little time to be reaped now.
  for (int i = 0; i < 20; ++i) {
    int status = 0;
    const pid_t r = waitpid(pid, &status, WNOHANG);
    if (r == pid || (r < 0 && errno == ECHILD)) {
      Children& c = Started();
      std::scoped_lock hold(c.mutex);
      std::erase(c.pids, pid);
      break;
    }
    usleep(5000);
  }
  LogWindowLine("OpenUrl: link handed to xdg-open.");
  return true;
}

}  // namespace pvpad::platform
