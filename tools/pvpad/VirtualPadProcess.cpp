/*
 * Runs pvpad-virtual-serial as a child whose standard output is a pipe. The constructor spawns it,
 * then blocks until the child's first line arrives or a read waits too long, and takes the COM
 * number from that line. The destructor sends SIGTERM, reaps the child and closes the pipe. The
 * child stays alive and is still ended by the destructor when no COM number was read.
 */
#include "VirtualPadProcess.h"

#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

extern char** environ;

namespace pvpad::tool {
namespace {

constexpr int kStartTimeoutMs = 5000;

// The first line the child prints ("COM<n> -> <path> (<type>)"), or empty.
std::string FirstLine(int fd) {
  std::string line;
  for (;;) {
    pollfd p{fd, POLLIN, 0};
    // Each byte gets its own 5 s wait. A timeout, a read error or end of file returns "" and drops
    // any partial line. Reading one byte at a time leaves everything after the newline in the
    // pipe.
    if (poll(&p, 1, kStartTimeoutMs) <= 0) return {};
    char c;
    const ssize_t n = read(fd, &c, 1);
    if (n <= 0) return {};
    if (c == '\n') return line;
    line += c;
  }
}

}  // namespace

VirtualPadProcess::VirtualPadProcess(const std::string& program, const std::vector<std::string>& extraArgs) {
  std::vector<std::string> args{program, "--com", "auto"};
  args.insert(args.end(), extraArgs.begin(), extraArgs.end());
  std::vector<char*> argv;
  // argv points into the strings of args, which must stay unchanged until posix_spawn has run.
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);

  int out[2];
  if (pipe(out) != 0) {
    error_ = std::strerror(errno);
    return;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The child gets the write end as stdout and closes both original ends. The parent then closes
  // its write end, so a child that exits makes read return 0 instead of waiting out the timeout.
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, out[0]);
  posix_spawn_file_actions_addclose(&actions, out[1]);
  const int rc = posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(out[1]);
  if (rc != 0) {
    pid_ = -1;
    close(out[0]);
    error_ = program + ": " + std::strerror(rc);
    return;
  }
  // Kept open while the child runs: its later lines must not meet a closed pipe.
  output_ = out[0];
  const std::string line = FirstLine(output_);
  // "COM12 -> /dev/pts/3 (serial)" gives 12, because atoi stops at the space. Any other first line
  // leaves com_ at 0.
  if (line.rfind("COM", 0) == 0) com_ = std::atoi(line.c_str() + 3);
  if (com_ <= 0) error_ = "the virtual pad did not start" + (line.empty() ? std::string() : ": " + line);
}

VirtualPadProcess::~VirtualPadProcess() {
  if (pid_ > 0) {
    kill(pid_, SIGTERM);
    int status = 0;
    // Retries only on EINTR, so a signal cannot leave the child unreaped.
    while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
  }
  if (output_ >= 0) close(output_);
}

}  // namespace pvpad::tool
