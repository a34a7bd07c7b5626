#include "XvfbServer.h"

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <stdexcept>
#include <string>

namespace pvpad::test {

int FreeDisplayNumber() {
  for (int n = 400 + int(getpid() % 400);; ++n) {
    const std::string number = std::to_string(n);
    if (!std::filesystem::exists("/tmp/.X11-unix/X" + number) && !std::filesystem::exists("/tmp/.X" + number + "-lock"))
      return n;
  }
}

XvfbServer::XvfbServer() { Start(nullptr); }

XvfbServer::XvfbServer(int number) { Start((":" + std::to_string(number)).c_str()); }

// -displayfd writes the number once the server listens, also for a number given.
void XvfbServer::Start(const char* display) {
  int fds[2];
  if (pipe(fds) != 0) throw std::runtime_error("pipe failed");
  pid_ = fork();
  if (pid_ < 0) throw std::runtime_error("fork failed");
  if (pid_ == 0) {
    close(fds[0]);
    const std::string fd = std::to_string(fds[1]);
    if (display) {
      execlp("Xvfb", "Xvfb", display, "-displayfd", fd.c_str(), "-nolisten", "tcp", "-screen", "0", "1024x768x24",
             static_cast<char*>(nullptr));
    } else {
      execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-nolisten", "tcp", "-screen", "0", "1024x768x24",
             static_cast<char*>(nullptr));
    }
    _exit(127);
  }
  close(fds[1]);
  // Xvfb tries one display after another (other servers hold some); on a
  // loaded machine that takes a while, and a reader that gives up early makes
  // it fail writing the number. The time only guards a hang.
  constexpr int kStartGuardMs = 60000;
  std::string number;
  for (;;) {
    pollfd p{fds[0], POLLIN, 0};
    if (poll(&p, 1, kStartGuardMs) <= 0) break;
    char c;
    if (read(fds[0], &c, 1) != 1 || c == '\n') break;
    number += c;
  }
  close(fds[0]);
  if (number.empty()) {
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
    throw std::runtime_error("Xvfb did not start (no display number in 60 s)");
  }
  display_ = ":" + number;
}

XvfbServer::~XvfbServer() { Kill(); }

void XvfbServer::Kill() {
  if (pid_ <= 0) return;
  kill(pid_, SIGTERM);
  waitpid(pid_, nullptr, 0);
  pid_ = -1;
}

}  // namespace pvpad::test
