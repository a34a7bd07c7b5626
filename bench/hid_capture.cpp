// Ten seconds of signing on a virtual encrypted pad at its real rate (a pen
// report every 4 ms), captured through the built library loaded as a host
// loads it, with a 400 x 300 host canvas registered, so the live preview
// paints while the pad writes. Figures: the process's CPU time without the
// virtual pad's player thread (what a real pad would leave: the driver, its
// preview and the pad-communication library's delivery of each report) as a
// share of the wall time, the same with the player beside it, and the time
// from each report that first carried new ink reaching the driver to the end
// of the first canvas drawing begun at or after it (p99), over the median
// spacing of the reports' arrival.
//
// The player is the only thread of the virtual pad: it stands for the pad,
// the kernel and the hidapi reader, which a real pad's capture runs as well.
// Everything else is the libraries' own and counts: the preview thread (its
// paints and the complete smoothing, 1000 relaxation passes over every inked
// pixel once the ink pauses for 20 ms, cut short by the next ink), the
// delivery thread (one wake-up a report), the driver's 25 ms timer, the
// bitmap tracer, the canvas-update thread and the host's calls. The shares of
// those threads (by name, their time on a processor) are printed beside the
// figure.
#include <benchmark/benchmark.h>
#include <dirent.h>
#include <dlfcn.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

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
// processor time of each thread by its name, taken from its last sample
// because a thread may end before the capture does.
class TThreadWatch {
 public:
  TThreadWatch() : FThread([this] { Run(); }) {}
  ~TThreadWatch() { Stop(); }
  void Stop() {
    FStop = true;
    if (FThread.joinable()) FThread.join();
  }
  // After Stop: seconds of the threads of a name, and of this watch itself.
  double Seconds(const std::string& name) const {
    double total = 0;
    for (const auto& [tid, thread] : FThreads)
      if (thread.first == name) total += thread.second;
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
      const std::string stat = Read(task + "/schedstat");  // first field: nanoseconds on a processor
      if (!stat.empty()) FThreads[std::atoi(e->d_name)] = {Read(task + "/comm"), std::atof(stat.c_str()) / 1e9};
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
  std::map<int, std::pair<std::string, double>> FThreads;  // by thread id: name, seconds
  double FOwn = 0;
  std::thread FThread;
};

constexpr const char* kPlayerThread = "pvpad-pen-play";
// The libraries' threads the capture runs, as they name themselves.
struct TNamedThread {
  const char* name;
  const char* counter;
  const char* what;
};
constexpr TNamedThread kLibraryThreads[] = {
    {"pvpad-preview", "preview_pct", "preview"},
    {"pvpad-deliver", "delivery_pct", "report delivery"},
    {"pvpad-timer", "timer_pct", "25 ms timer"},
    {"pvpad-tracer", "tracer_pct", "bitmap tracer"},
    {"pvpad-canvas", "canvas_pct", "canvas update"},
};

uint64_t NowMicros() {
  return uint64_t(std::chrono::duration_cast<std::chrono::microseconds>(Clock::now().time_since_epoch()).count());
}

// The host's canvas: 400 x 300 at 24 bits, and the times of each lock and
// unlock the library took, on the same clock as the pad's delivery stamps.
struct TBenchCanvas {
  std::vector<uint8_t> pixels = std::vector<uint8_t>(400 * 300 * 3, 0xFF);
  std::mutex lock;
  std::mutex timesLock;
  std::vector<std::pair<uint64_t, uint64_t>> holds;  // lock, unlock
  uint64_t lockedAt = 0;
  PVCanvas descriptor{};
  TBenchCanvas() {
    descriptor.size = sizeof(PVCanvas);
    descriptor.width = 400;
    descriptor.height = 300;
    descriptor.stride = 400 * 3;
    descriptor.bitsPerPixel = 24;
    descriptor.pixels = pixels.data();
    descriptor.user = this;
    descriptor.lock = [](void* user) {
      auto* c = static_cast<TBenchCanvas*>(user);
      c->lock.lock();
      c->lockedAt = NowMicros();
    };
    descriptor.unlock = [](void* user) {
      auto* c = static_cast<TBenchCanvas*>(user);
      const uint64_t at = c->lockedAt;
      c->lock.unlock();
      std::scoped_lock hold(c->timesLock);
      c->holds.emplace_back(at, NowMicros());
    };
    descriptor.changed = [](void*) {};
  }
};

std::vector<uint64_t> Times(decltype(PvVirtualGetData)* get, uint32_t pad, uint32_t key) {
  uint32_t length = 0;
  get(pad, key, nullptr, 0, &length);
  std::vector<uint8_t> bytes(length);
  get(pad, key, bytes.data(), length, &length);
  std::vector<uint64_t> times;
  for (size_t i = 0; i + 8 <= bytes.size(); i += 8) {
    uint64_t t = 0;
    for (int b = 0; b < 8; ++b) t |= uint64_t(bytes[i + size_t(b)]) << (8 * b);
    times.push_back(t);
  }
  return times;
}

double Median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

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
  auto getData = Entry<decltype(PvVirtualGetData)>(host.padCom, "PvVirtualGetData");
  auto registerCanvas = Entry<decltype(::registerCanvas)>(host.driver, "registerCanvas");
  auto unRegisterCanvas = Entry<decltype(::unRegisterCanvas)>(host.driver, "unRegisterCanvas");
  setOptions(0x10 | PVPAD_OPT_NO_PAD_SEARCH, 0);
  uint32_t pad = 0;
  find("123456789", &pad);
  setValue(pad, PVV_VALUE_SPEED, 1);
  const std::string settings = "000000000000000001HID: vireoGlyph V3 (2A9E/0103/0000/123456789)";
  unsigned char reserved[256] = {}, text[256] = {};
  text[0] = uint8_t(settings.size());
  std::memcpy(text + 1, settings.data(), settings.size());
  double share = 0, withoutPad = 0, latencyRatio = 0, p99 = 0, spacing = 0;
  for (auto _ : state) {
    TBenchCanvas canvas;
    registerCanvas(&canvas.descriptor, 0, 0, 400, 300);
    TThreadWatch watch;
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
    withoutPad = (process - watch.Seconds(kPlayerThread)) / wall;
    double rest = withoutPad * 100;
    for (const TNamedThread& t : kLibraryThreads) {
      const double part = watch.Seconds(t.name) / wall * 100;
      state.counters[t.counter] = part;
      rest -= part;
    }
    state.counters["rest_pct"] = rest;
    unRegisterCanvas();

    // Each report with new ink, to the unlock of the first drawing locked at or after it.
    const std::vector<uint64_t> ink = Times(getData, pad, PVV_DATA_INK_TIMES);
    const std::vector<uint64_t> all = Times(getData, pad, PVV_DATA_REPORT_TIMES);
    std::vector<double> latencies, spacings;
    {
      std::scoped_lock hold(canvas.timesLock);
      std::sort(canvas.holds.begin(), canvas.holds.end());
      for (const uint64_t t : ink) {
        const auto at = std::lower_bound(canvas.holds.begin(), canvas.holds.end(), std::pair<uint64_t, uint64_t>(t, 0));
        if (at != canvas.holds.end()) latencies.push_back(double(at->second - t) / 1000.0);
      }
    }
    for (size_t i = 1; i < all.size(); ++i) spacings.push_back(double(all[i] - all[i - 1]) / 1000.0);
    std::sort(latencies.begin(), latencies.end());
    spacing = Median(spacings);
    p99 = latencies.empty() ? 0 : latencies[std::min(latencies.size() - 1, latencies.size() * 99 / 100)];
    latencyRatio = spacing > 0 ? p99 / spacing : 0;
    if (latencies.empty()) state.SkipWithError("no canvas drawing followed the ink");
  }
  state.counters["cpu_share_pct"] = share * 100;
  state.counters["without_pad_pct"] = withoutPad * 100;
  state.counters["latency_p99_ms"] = p99;
  state.counters["report_spacing_ms"] = spacing;
  state.counters["latency_ratio"] = latencyRatio;
  finalize(0);
}
BENCHMARK(BM_TenSecondHidCapture)->Iterations(1)->Repetitions(3)->UseRealTime()->Unit(benchmark::kSecond);

}  // namespace

int main(int argc, char** argv) {
  pvpad::bench::TMedianReporter reporter;
  pvpad::bench::RunBenchmarks(argc, argv, reporter);
  const std::string name = "BM_TenSecondHidCapture/iterations:1/repeats:3/real_time";
  const double share = reporter.Counter(name, "cpu_share_pct");
  const double withoutPad = reporter.Counter(name, "without_pad_pct");
  if (share > 0) {
    pvpad::bench::PrintFigure("hid live preview CPU share, driver and preview", "%.2f%%", withoutPad, "<= 2%");
    std::printf("hid live preview CPU share with the virtual pad's player thread beside it: %.2f%%\n", share);
    std::string threads;
    for (const TNamedThread& t : kLibraryThreads) {
      char item[96];
      std::snprintf(item, sizeof item, "%s %.2f%%, ", t.what, reporter.Counter(name, t.counter));
      threads += item;
    }
    std::printf("hid live preview CPU share by thread (medians): %sthe host's calls and the rest %.2f%%\n",
                threads.c_str(), reporter.Counter(name, "rest_pct"));
  }
  const double ratio = reporter.Counter(name, "latency_ratio");
  if (ratio > 0) {
    pvpad::bench::PrintFigure("hid report-to-canvas latency p99 vs report spacing", "%.2fx", ratio, "<= 5x");
    std::printf("hid report-to-canvas latency p99 %.2f ms, median report spacing %.2f ms\n",
                reporter.Counter(name, "latency_p99_ms"), reporter.Counter(name, "report_spacing_ms"));
  }
  return 0;
}
