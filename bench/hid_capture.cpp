// Ten seconds of signing on a virtual encrypted pad at its real rate (a pen
// report every 4 ms), captured through the built library loaded as a host
// loads it. Figures: the process's CPU time (library, pad-communication
// library and its virtual pad) as a share of the wall time, and the same
// without the virtual pad's player thread (what a real pad would leave: the
// driver, and the pad-communication library's delivery of each report).
#include <benchmark/benchmark.h>
#include <dirent.h>
#include <dlfcn.h>
#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <stdexcept>
#include <string>
#include <thread>

#include "MedianReporter.h"
#include "PVPad.h"
#include "PadComApi.h"

namespace {

using Clock = std::chrono::steady_clock;

template <class Fn>
Fn* Entry(void* library, const char* name) {
  auto* fn = reinterpret_cast<Fn*>(dlsym(library, name));
  if (fn == nullptr) throw std::runtime_error(std::string("missing ") + name);
  return fn;
}

// Twenty strokes of half a second each, samples 5 ms apart, in device units.
std::string TenSecondScript() {
  std::string text = "units device\n";
  for (int line = 0; line < 20; ++line) {
    text += "pen down\n";
    for (int i = 0; i < 100; ++i)
      text += "move " + std::to_string(300 + (line * 211 + i * 23) % 2500) + " " +
              std::to_string(200 + (line * 97 + i * 17) % 1200) + " " + std::to_string(100 + i % 400) + " 5\n";
    text += "pen up\n";
  }
  return text;
}

double CpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Every thread of the process, sampled every 20 ms while a capture runs: the
// processor time of the virtual pad's player thread (by its name), taken
// from its last sample because it ends before the capture does.
class TPlayerWatch {
 public:
  TPlayerWatch() : FThread([this] { Run(); }) {}
  ~TPlayerWatch() { Stop(); }
  void Stop() {
    FStop = true;
    if (FThread.joinable()) FThread.join();
  }
  // After Stop: seconds of the player thread(s), and of this watch itself.
  double PlayerSeconds() const {
    double total = 0;
    for (const auto& [tid, seconds] : FPlayers) total += seconds;
    return total;
  }
  double OwnSeconds() const { return FOwn; }

 private:
  static std::string Read(const std::string& path) {
    std::ifstream in(path);
    std::string text;
    std::getline(in, text);
    return text;
  }
  void Sample() {
    DIR* d = opendir("/proc/self/task");
    if (!d) return;
    while (dirent* e = readdir(d)) {
      if (e->d_name[0] == '.') continue;
      const std::string task = std::string("/proc/self/task/") + e->d_name;
      if (Read(task + "/comm") != "pvpad-pen-play") continue;
      const std::string stat = Read(task + "/schedstat");  // first field: nanoseconds on a processor
      if (!stat.empty()) FPlayers[std::atoi(e->d_name)] = std::atof(stat.c_str()) / 1e9;
    }
    closedir(d);
  }
  void Run() {
    while (!FStop) {
      Sample();
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    Sample();
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    FOwn = double(t.tv_sec) + double(t.tv_nsec) / 1e9;
  }
  std::atomic<bool> FStop{false};
  std::map<int, double> FPlayers;
  double FOwn = 0;
  std::thread FThread;
};

struct THost {
  std::filesystem::path folder;
  void* padCom = nullptr;
  void* driver = nullptr;
  THost() {
    folder = std::filesystem::temp_directory_path() / ("pvpad-bench-hid-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    for (const char* file : {"libpvpad.so", "libpvPadCom.so", "libvgUiDriver.so"})
      std::filesystem::copy_file(std::string(PVPAD_BENCH_LIB_DIR) + "/" + file, folder / file,
                                 std::filesystem::copy_options::overwrite_existing);
    std::ofstream(folder / "strokes.txt") << TenSecondScript();
    std::ofstream(folder / "pads.ini") << "[hid]\nkind = vireoGlyph V3\nserial = 123456789\nscript = strokes.txt\n";
    setenv("PVPADCOM_VIRTUAL", (folder / "pads.ini").c_str(), 1);
    padCom = dlopen((folder / "libpvPadCom.so").c_str(), RTLD_NOW | RTLD_LOCAL);
    driver = dlopen((folder / "libpvpad.so").c_str(), RTLD_NOW | RTLD_LOCAL);
    if (padCom == nullptr || driver == nullptr) throw std::runtime_error(dlerror());
  }
  ~THost() {
    if (driver) dlclose(driver);
    if (padCom) dlclose(padCom);
    std::filesystem::remove_all(folder);
  }
};

void BM_TenSecondHidCapture(benchmark::State& state) {
  THost host;
  auto setOptions = Entry<decltype(SetDriverOptions)>(host.driver, "SetDriverOptions");
  auto start = Entry<decltype(startCapture)>(host.driver, "startCapture");
  auto stop = Entry<decltype(stopCapture)>(host.driver, "stopCapture");
  auto finalize = Entry<decltype(FinalizeDLL)>(host.driver, "FinalizeDLL");
  auto find = Entry<decltype(PvVirtualFindDevice)>(host.padCom, "PvVirtualFindDevice");
  auto setValue = Entry<decltype(PvVirtualSetValue)>(host.padCom, "PvVirtualSetValue");
  auto wait = Entry<decltype(PvVirtualWaitPlayback)>(host.padCom, "PvVirtualWaitPlayback");
  setOptions(0x10 | PVPAD_OPT_NO_PAD_SEARCH, 0);
  uint32_t pad = 0;
  find("123456789", &pad);
  setValue(pad, PVV_VALUE_SPEED, 1);
  const std::string settings = "000000000000000001HID: vireoGlyph V3 (2A9E/0103/0000/123456789)";
  unsigned char reserved[256] = {}, text[256] = {};
  text[0] = uint8_t(settings.size());
  std::memcpy(text + 1, settings.data(), settings.size());
  double share = 0, withoutPad = 0;
  for (auto _ : state) {
    TPlayerWatch watch;
    const double cpu0 = CpuSeconds();
    const auto wall0 = Clock::now();
    if (!start(reserved, 1, 0, 1, 0, text, 255)) {
      state.SkipWithError("the capture did not start");
      break;
    }
    uint32_t idle = 0;
    wait(pad, 60000, &idle);
    PIDType pid;
    GMTStampType stamp;
    stop(&pid, &stamp, 0);
    const double wall = std::chrono::duration<double>(Clock::now() - wall0).count();
    watch.Stop();
    // The watch is the benchmark's, neither the library's nor the pad's.
    const double process = CpuSeconds() - cpu0 - watch.OwnSeconds();
    share = process / wall;
    withoutPad = (process - watch.PlayerSeconds()) / wall;
  }
  state.counters["cpu_share_pct"] = share * 100;
  state.counters["without_pad_pct"] = withoutPad * 100;
  finalize(0);
}
BENCHMARK(BM_TenSecondHidCapture)->Iterations(1)->Repetitions(3)->UseRealTime()->Unit(benchmark::kSecond);

}  // namespace

int main(int argc, char** argv) {
  pvpad::bench::TMedianReporter reporter;
  pvpad::bench::RunBenchmarks(argc, argv, reporter);
  const double share = reporter.Counter("BM_TenSecondHidCapture/iterations:1/repeats:3/real_time", "cpu_share_pct");
  if (share > 0)
    pvpad::bench::PrintFigure("hid capture process CPU share", "%.2f%%", share, "<= 1%");
  const double withoutPad =
      reporter.Counter("BM_TenSecondHidCapture/iterations:1/repeats:3/real_time", "without_pad_pct");
  if (share > 0)
    std::printf("hid capture CPU share without the virtual pad's player thread: %.2f%%\n", withoutPad);
  return 0;
}
