// A host without a toolkit whose X server goes away while it runs: it loads
// libpvpad.so and the tablet layer from the folder given, sets up the case,
// writes "ready" on its standard output, and once a line comes on its input
// (the server is gone by then) checks that the library serves on without a
// display, then shuts it down and unloads it. Exit code 0 when all held.
//
// Cases: "capture" (a TabletPC capture ran), "config" (the configuration
// window is open), "packets" (a capture is taking packets), "host-connection"
// (the host has a connection and returning handlers of its own).
#include <X11/Xlib.h>
#include <dlfcn.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "PVPad.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr const char* kLostLine = "Window thread: X server lost, no display from now on.";
constexpr const char* kRegionKept = "setWintabTabletPCRegion: no display; the region is kept, not mapped.";
constexpr const char* kTabletPC = "000000000000000001Wintab: TabletPC";
constexpr const char* kTwoPoints = "pen down\nmove 5000 3000 500 0\nmove 5200 3000 500 10\nsleep 10\npen up\n";

int g_failures = 0;

void Fail(const std::string& what) {
  std::fprintf(stderr, "host: %s\n", what.c_str());
  ++g_failures;
}

// The host's own handlers: they note what they were given and return.
Display* g_own = nullptr;
std::atomic<int> g_ownIoErrors{0}, g_otherIoErrors{0}, g_ownExits{0};

int HostIoHandler(Display* display) {
  (display == g_own ? g_ownIoErrors : g_otherIoErrors).fetch_add(1);
  return 0;
}

void HostExitHandler(Display*, void*) { g_ownExits.fetch_add(1); }

// The log is UTF-16LE; its texts are ASCII.
std::string LogText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::string text;
  for (size_t i = 0; i + 1 < bytes.size(); i += 2)
    if (bytes[i + 1] == 0) text += bytes[i];
  return text;
}

// The position of `line` in the log at or after `from`, once it is written; npos after the limit.
size_t WaitForLogLine(const std::string& path, const std::string& line, size_t from, std::chrono::seconds limit) {
  const auto end = Clock::now() + limit;
  for (;;) {
    const std::string text = LogText(path);
    const size_t at = text.find(line, from);
    if (at != std::string::npos || Clock::now() > end) return at;
    std::this_thread::sleep_for(20ms);
  }
}

std::vector<unsigned char> Short(const std::string& s) {
  std::vector<unsigned char> t(256, 0);
  t[0] = static_cast<unsigned char>(s.size());
  std::memcpy(t.data() + 1, s.data(), s.size());
  return t;
}

struct Library {
  void* handle = nullptr;
  template <class Fn>
  Fn Get(const char* name) {
    void* symbol = handle ? dlsym(handle, name) : nullptr;
    if (!symbol) {
      Fail(std::string("missing ") + name);
      std::exit(3);
    }
    return reinterpret_cast<Fn>(symbol);
  }
};

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return 2;
  const std::string folder = argv[1], mode = argv[2], logFile = folder + "/pvpad.log";

  if (mode == "host-connection") {
    g_own = XOpenDisplay(nullptr);
    if (!g_own) return 4;
    XSetIOErrorHandler(HostIoHandler);
    XSetIOErrorExitHandler(g_own, HostExitHandler, nullptr);
  }

  Library wintab{dlopen((folder + "/libpvWintab.so").c_str(), RTLD_NOW | RTLD_LOCAL)};
  Library driver{dlopen((folder + "/libpvpad.so").c_str(), RTLD_NOW | RTLD_LOCAL)};
  if (!wintab.handle || !driver.handle) {
    std::fprintf(stderr, "host: %s\n", dlerror());
    return 3;
  }
  auto play = wintab.Get<int32_t (*)(const char*)>("PvWintabVirtualPlay");
  auto waitPlayed = wintab.Get<int32_t (*)(uint32_t)>("PvWintabVirtualWait");
  auto setPadSettings = driver.Get<decltype(&::setPadSettings)>("setPadSettings");
  auto startCapture = driver.Get<decltype(&::startCapture)>("startCapture");
  auto stopCapture = driver.Get<decltype(&::stopCapture)>("stopCapture");
  auto getBioDataArrayEx = driver.Get<decltype(&::getBioDataArrayEx)>("getBioDataArrayEx");
  auto freeBioDataArrayEx = driver.Get<decltype(&::freeBioDataArrayEx)>("freeBioDataArrayEx");
  auto getPadSettings = driver.Get<decltype(&::getPadSettings)>("getPadSettings");
  auto setRegion = driver.Get<decltype(&::setWintabTabletPCRegion)>("setWintabTabletPCRegion");
  auto finalize = driver.Get<decltype(&::FinalizeDLL)>("FinalizeDLL");

  auto frameCount = [&] {
    PIDType pid;
    GMTStampType stamp;
    int32_t count = 0;
    TDataFrameEx* block = nullptr;
    getBioDataArrayEx(&pid, &stamp, &count, &block);
    freeBioDataArrayEx(&block);
    return block ? count : 0;
  };
  auto waitForFrames = [&](int count, const char* what) {
    const auto end = Clock::now() + 20s;
    while (frameCount() < count) {
      if (Clock::now() > end) {
        Fail(std::string("no frames ") + what);
        return false;
      }
      std::this_thread::sleep_for(10ms);
    }
    return true;
  };
  auto start = [&](const char* what) {
    auto reserved = Short(""), settings = Short(kTabletPC);
    if (!startCapture(reserved.data(), 1, 0, 1, 0, settings.data(), 255)) Fail(std::string("no capture ") + what);
  };
  auto stop = [&] {
    PIDType pid;
    GMTStampType stamp;
    stopCapture(&pid, &stamp, 0);
  };
  auto chooseOnce = [&] {
    auto in = Short(kTabletPC), reserved = Short("");
    unsigned char out[256] = {};
    getPadSettings(in.data(), reserved.data(), out);
    return std::string(reinterpret_cast<const char*>(out + 1), out[0]);
  };

  {
    auto settings = Short(kTabletPC), reserved = Short("");
    if (!setPadSettings(settings.data(), reserved.data())) Fail("setPadSettings refused");
  }
  std::thread chooser;
  std::string chosen = "not answered";
  if (mode == "config") {
    chooser = std::thread([&] { chosen = chooseOnce(); });
  } else {
    start("before the loss");
    if (mode == "packets") {
      // A stroke of 5 s, a point every 10 ms: it is still flowing when the server goes.
      std::string script = "pen down\n";
      for (int i = 0; i < 500; ++i)
        script += "move " + std::to_string(1000 + i % 4000) + " 3000 500 " + std::to_string(i * 10) + "\n";
      script += "pen up\n";
      play(script.c_str());
      waitForFrames(6, "before the loss");
    } else {
      play(kTwoPoints);
      waitForFrames(3, "before the loss");
      waitPlayed(5000);
      stop();
    }
  }
  std::cout << "ready" << std::endl;
  std::string line;
  std::getline(std::cin, line);  // the server is gone

  const size_t lost = WaitForLogLine(logFile, kLostLine, 0, 20s);
  if (lost == std::string::npos) Fail("the window thread did not log the loss");
  if (chooser.joinable()) {
    chooser.join();
    if (!chosen.empty()) Fail("the open configuration window answered \"" + chosen + "\"");
  }
  if (mode == "packets") {
    const int before = frameCount();
    waitForFrames(before + 5, "after the loss");
    waitPlayed(30000);
    stop();
  }
  // With no display the configuration window answers as cancelled, at once.
  if (const std::string answer = chooseOnce(); !answer.empty()) Fail("getPadSettings answered \"" + answer + "\"");

  // A second later the display is read again: none, so a region is kept.
  std::this_thread::sleep_for(1100ms);
  start("after the loss");
  play(kTwoPoints);
  waitForFrames(2, "after the loss");
  waitPlayed(5000);
  setRegion(100, 100, 900, 500);
  if (WaitForLogLine(logFile, kRegionKept, lost, 5s) == std::string::npos) Fail("the region was not kept");
  stop();

  if (g_own) {
    XSync(g_own, False);  // the host's own connection meets the loss
    if (g_ownIoErrors.load() == 0 || g_ownExits.load() == 0) Fail("the host's handlers did not see its connection");
  }
  finalize(0);
  dlclose(driver.handle);
  dlclose(wintab.handle);
  if (g_own) {
    if (g_otherIoErrors.load() != 0) Fail("the host's I/O handler saw the library's connections");
    const XIOErrorHandler current = XSetIOErrorHandler(nullptr);
    if (current != HostIoHandler) Fail("the host's I/O handler is not back");
    XCloseDisplay(g_own);
  }
  return g_failures == 0 ? 0 : 1;
}
