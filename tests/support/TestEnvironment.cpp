#include "TestEnvironment.h"

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <system_error>
#include <unistd.h>

namespace pvpad::test {
namespace {
std::string g_root;
std::atomic<int> g_counter{0};
}  // namespace

ProcessSandbox::ProcessSandbox() {
  std::string tmpl = (std::filesystem::temp_directory_path() / "pvpad-test-XXXXXX").string();
  if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
  root_ = tmpl;
  g_root = root_;
  std::filesystem::create_directories(root_ + "/registry");
  std::filesystem::create_directories(root_ + "/config");
  setenv("PVPAD_REGISTRY_DIR", (root_ + "/registry").c_str(), 1);
  setenv("XDG_CONFIG_HOME", (root_ + "/config").c_str(), 1);
  // No test opens a real window: only the window-test program sets DISPLAY, to its own Xvfb.
  unsetenv("DISPLAY");
  // No test may reach the machine's own serial ports: COM numbers map only
  // through the registry values a test writes.
  // Nor the machine's HID devices: the digitizer tests point the roots at trees of their own.
  std::filesystem::create_directories(root_ + "/no-hid");
  std::ofstream(root_ + "/registry/HKLM.reg")
      << "REGEDIT4\n\n[SOFTWARE\\Pennavox\\Driver\\Ports]\n\"FixedRule\"=dword:00000000\n"
      << "\n[SOFTWARE\\Pennavox\\Driver\\Hid]\n\"SysRoot\"=\"" << root_ << "/no-hid\"\n\"DevRoot\"=\"" << root_
      << "/no-hid\"\n";
}

ProcessSandbox::~ProcessSandbox() {
  if (std::getenv("PVPAD_KEEP_TEST_FILES")) return;
  std::error_code ec;
  std::filesystem::remove_all(root_, ec);
}

const std::string& ProcessSandbox::Root() { return g_root; }

std::string MakeTempFolder(const std::string& hint) {
  std::string path = g_root + "/" + hint + "-" + std::to_string(g_counter++);
  std::filesystem::create_directories(path);
  return path;
}

}  // namespace pvpad::test
