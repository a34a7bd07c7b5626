// A host written in C99 from PVPad.h alone (tests/hosts/CHost.c) against a
// virtual serial pad: the settings string it builds, the capture, the picture
// before and after the stop, the identity and the frames; and what its
// sign-finished callback may call. Each run is a process of its own under a
// watchdog, so a call that hangs in the callback shows as a kill.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "CaptureHost.h"
#include "SerialExpectedFrames.h"
#include "script/StrokeScript.h"

extern char** environ;

namespace pvpad::e2e {
namespace {

constexpr int kC99Com = 212;
constexpr const char* kC99Identity = "123456781A";
constexpr auto kC99Watchdog = 60s;

struct TC99Child {
  int rc = -1;  // -1: killed by the watchdog
  std::string err;
};

TC99Child RunC99Host(const std::vector<std::string>& args) {
  const std::string errFile = test::MakeTempFolder("chost") + "/stderr.txt";
  std::vector<std::string> all{PVPAD_C_HOST};
  all.insert(all.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& a : all) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  pid_t pid = -1;
  const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  TC99Child child;
  if (spawned != 0) {
    child.err = "cannot start the host";
    return child;
  }
  const auto end = std::chrono::steady_clock::now() + kC99Watchdog;
  int status = 0;
  for (;;) {
    const pid_t done = waitpid(pid, &status, WNOHANG);
    if (done == pid) break;
    if (std::chrono::steady_clock::now() > end) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      child.err = "killed by the watchdog";
      return child;
    }
    std::this_thread::sleep_for(20ms);
  }
  child.rc = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  std::ifstream in(errFile);
  child.err = std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  return child;
}

std::unique_ptr<virt::VirtualSerialPad> C99PadPlaying(const virt::StrokeScript& script) {
  virt::VirtualSerialPadOptions options;
  options.ComNumber = kC99Com;
  options.AnswerDelay = 5ms;
  options.Speed = 0;
  options.PlayOnEveryOpen = script;
  auto pad = std::make_unique<virt::VirtualSerialPad>(options);
  std::string error;
  EXPECT_TRUE(pad->Start(&error)) << error;
  return pad;
}

const std::string kC99Library = kBuildLib + "/libpvpad.so";

TEST(HostC99, CapturesChecksIdentityPictureAndFrames) {
  const auto& script = virt::SampleSignature();
  auto pad = C99PadPlaying(script);
  const size_t frames = ExpectedSerialFrames(script, pad->Options().Type, false).size();
  ASSERT_GT(frames, 0u);
  const TC99Child child = RunC99Host({"capture", kC99Library, std::to_string(kC99Com), kC99Identity, std::to_string(frames)});
  EXPECT_EQ(child.rc, 0) << child.err;
}

// Each call from the sign-finished callback (library's timer thread) returns.
class HostC99SignFinished : public testing::TestWithParam<const char*> {};

TEST_P(HostC99SignFinished, CallFromTheCallbackReturns) {
  // More than 1024 bytes of pen frames, then silence.
  auto pad = C99PadPlaying(virt::SampleSignature());
  const TC99Child child = RunC99Host({"callback", kC99Library, std::to_string(kC99Com), kC99Identity, GetParam()});
  EXPECT_EQ(child.rc, 0) << child.err;
}

INSTANTIATE_TEST_SUITE_P(Calls, HostC99SignFinished,
                         testing::Values("stopCapture", "getBioData", "GetBioDataString", "ReadHighResBitmap",
                                         "startCapture", "FinalizeDLL"),
                         [](const auto& info) { return std::string(info.param); });

}  // namespace
}  // namespace pvpad::e2e
