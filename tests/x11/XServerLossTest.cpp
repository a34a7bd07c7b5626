// The X server going away under a host that has loaded the library: the
// host (a program of its own, tests/x11/host/XServerLossHost.cpp) runs on a
// server of this test's, which the test ends once the host reports that its
// case is set up. The host checks the library from then on and exits 0.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "InstalledLibrary.h"
#include "X11Support.h"
#include "XvfbServer.h"

namespace pvpad::e2e {
namespace {

using namespace std::chrono_literals;

constexpr const char* kTablet =
    "[tablet]\ndevice = Region Tablet\nx = 0 9999\ny = 0 4999\npressure = 0 255\nrate = 100\nspeed = 0\n";

// The host program, its standard input and output on pipes.
class THostProcess {
 public:
  THostProcess(const std::string& folder, const std::string& mode, const std::string& display) {
    int in[2], out[2];
    if (pipe(in) != 0 || pipe(out) != 0) throw std::runtime_error("pipe failed");
    pid_ = fork();
    if (pid_ == 0) {
      dup2(in[0], 0);
      dup2(out[1], 1);
      close(in[1]);
      close(out[0]);
      setenv("DISPLAY", display.c_str(), 1);
      execl(PVPAD_XLOSS_HOST, PVPAD_XLOSS_HOST, folder.c_str(), mode.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    close(in[0]);
    close(out[1]);
    toHost_ = in[1];
    fromHost_ = out[0];
  }
  ~THostProcess() {
    close(toHost_);
    close(fromHost_);
    if (pid_ > 0 && !reaped_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }
  THostProcess(const THostProcess&) = delete;
  THostProcess& operator=(const THostProcess&) = delete;

  // The next line the host writes; empty when none came within the limit.
  std::string ReadLine(std::chrono::milliseconds limit) {
    std::string line;
    const auto end = std::chrono::steady_clock::now() + limit;
    for (;;) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
      pollfd p{fromHost_, POLLIN, 0};
      if (left.count() <= 0 || poll(&p, 1, int(left.count())) <= 0) return {};
      char c;
      if (read(fromHost_, &c, 1) != 1) return {};
      if (c == '\n') return line;
      line += c;
    }
  }
  // A host that has died already makes the write fail, not this process.
  void Go() {
    struct sigaction ignore {}, previous {};
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGPIPE, &ignore, &previous);
    (void)!write(toHost_, "go\n", 3);
    sigaction(SIGPIPE, &previous, nullptr);
  }
  // The exit status once the host ended within the limit (else it is killed: -1).
  int Wait(std::chrono::milliseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    int status = 0;
    while (waitpid(pid_, &status, WNOHANG) == 0) {
      if (std::chrono::steady_clock::now() > end) {
        kill(pid_, SIGKILL);
        waitpid(pid_, &status, 0);
        reaped_ = true;
        return -1;
      }
      std::this_thread::sleep_for(20ms);
    }
    reaped_ = true;
    if (WIFSIGNALED(status)) return 1000 + WTERMSIG(status);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

 private:
  pid_t pid_ = -1;
  int toHost_ = -1, fromHost_ = -1;
  bool reaped_ = false;
};

// xdotool asks the server of DISPLAY: the host's, for the one call.
unsigned long FindWindowOn(const std::string& display, const std::string& name) {
  const char* before = std::getenv("DISPLAY");
  const std::string kept = before ? before : "";
  setenv("DISPLAY", display.c_str(), 1);
  unsigned long window = 0;
  try {
    window = test::x11::FindWindow(name);
  } catch (...) {
  }
  setenv("DISPLAY", kept.c_str(), 1);
  return window;
}

struct TLossCase {
  const char* mode;
  bool windowOpen;  // the configuration window shows before the server goes
};

class XServerLoss : public ::testing::TestWithParam<TLossCase> {};

TEST_P(XServerLoss, TheHostLivesAndTheLibraryServesOnWithoutADisplay) {
  const TLossCase& c = GetParam();
  const std::string folder = test::MakeTempFolder("lib");
  TInstalledWintab layer(folder, kTablet);
  TInstalledLibrary library(TInstallOptions{true, folder, ""});
  // Once killed, its number must not lead the host to another test's server.
  test::XvfbServer server(test::FreeDisplayNumber());
  THostProcess host(folder, c.mode, server.Display());
  ASSERT_EQ(host.ReadLine(60s), "ready");
  if (c.windowOpen) {
    ASSERT_NE(FindWindowOn(server.Display(), test::x11::kConfigCaption), 0u) << "the configuration window";
  }
  server.Kill();
  host.Go();
  EXPECT_EQ(host.Wait(120s), 0) << "the host's exit (1000 + n: signal n)";
  const auto lines = library.LogLines();
  const int lost = FindLine(lines, "Window thread: X server lost, no display from now on.");
  ASSERT_GE(lost, 0);
  EXPECT_GE(FindLine(lines, "Init: unit finaized.", lost), 0) << "the unload ran after the loss";
}

INSTANTIATE_TEST_SUITE_P(Cases, XServerLoss,
                         ::testing::Values(TLossCase{"capture", false}, TLossCase{"config", true},
                                           TLossCase{"packets", false}, TLossCase{"host-connection", false}),
                         [](const auto& info) {
                           std::string name = info.param.mode;
                           for (char& ch : name)
                             if (ch == '-') ch = '_';
                           return name;
                         });

}  // namespace
}  // namespace pvpad::e2e
