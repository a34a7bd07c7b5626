// A signature of about ten seconds from a virtual serial pad at the line's
// real rate, captured through the built library loaded as a host loads it,
// while a host thread reads the frames one by one as they appear. Figures:
// the library's CPU time as a share of the wall time (its own threads' time;
// the host's reader and the pad's thread left out), the frames lost against the frames the
// script must give, and the delay from the last byte of the pen frame that
// releases a point from the delay buffer to that point being readable.
#include <benchmark/benchmark.h>
#include <dirent.h>
#include <dlfcn.h>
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
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "PVPad.h"
#include "MedianReporter.h"
#include "serial/VirtualSerialPad.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr int kCom = 240;
constexpr int kLines = 12, kPointsPerLine = 110, kSampleMs = 7, kPauseMs = 120;

template <class Fn>
Fn* Export(void* library, const char* name) {
  return reinterpret_cast<Fn*>(dlsym(library, name));
}

// Twelve strokes of 110 samples 7 ms apart with short lifts between: about ten seconds.
pvpad::virt::StrokeScript TenSecondSignature() {
  std::string text = "units device\n";
  for (int line = 0; line < kLines; ++line) {
    text += "pen down\n";
    for (int i = 0; i < kPointsPerLine; ++i)
      text += "move " + std::to_string(800 + (line * 211 + i * 23) % 2500) + " " +
              std::to_string(1200 + (line * 97 + i * 17) % 1800) + " " + std::to_string(40 + (i * 3) % 80) + " " +
              std::to_string(i == 0 && line > 0 ? kPauseMs : kSampleMs) + "\n";
    text += "pen up\n";
  }
  return pvpad::virt::ParseStrokeScript(text).Script;
}

// The index of the pen frame whose arrival releases each point: a line's
// sixth and later samples each let out the point four places before them.
std::vector<size_t> Releasers(const pvpad::virt::StrokeScript& script) {
  std::vector<size_t> out;
  size_t frame = 0;
  int inLine = 0;
  for (const auto& e : script.Events) {
    if (e.Kind == pvpad::virt::StrokeEventKind::PenDown) inLine = 0;
    if (e.Kind != pvpad::virt::StrokeEventKind::Move || !e.PenIsDown) continue;
    if (++inLine >= 6) out.push_back(frame);
    ++frame;
  }
  return out;
}

std::set<int> Tasks() {
  std::set<int> tids;
  if (DIR* d = opendir("/proc/self/task")) {
    while (dirent* e = readdir(d))
      if (e->d_name[0] != '.') tids.insert(std::atoi(e->d_name));
    closedir(d);
  }
  return tids;
}
// A thread's CPU time from /proc, to the nanosecond (schedstat's first field).
double TaskCpuSeconds(int tid) {
  std::ifstream in("/proc/self/task/" + std::to_string(tid) + "/schedstat");
  long long ns = 0;
  return in >> ns ? double(ns) / 1e9 : 0;
}
// How often a thread was switched to (each wake-up is one).
long TaskSwitches(int tid) {
  std::ifstream in("/proc/self/task/" + std::to_string(tid) + "/status");
  long total = 0;
  for (std::string line; std::getline(in, line);)
    if (line.find("ctxt_switches:") != std::string::npos) total += std::atol(line.c_str() + line.find(':') + 1);
  return total;
}

struct Figures {
  double cpuShare = 0, p99Ms = 0, wakeups = 0;
  long lost = 0;
};
std::vector<Figures> g_runs;
void* g_library = nullptr;

void BM_TenSecondSerialCapture(benchmark::State& state) {
  const auto startCapture = Export<decltype(::startCapture)>(g_library, "startCapture");
  const auto stopCapture = Export<decltype(::stopCapture)>(g_library, "stopCapture");
  const auto framesAvailable = Export<decltype(::framesAvailable)>(g_library, "framesAvailable");
  const auto getFrame = Export<decltype(::getFrame)>(g_library, "getFrame");
  const auto finalize = Export<decltype(::FinalizeDLL)>(g_library, "FinalizeDLL");
  const auto script = TenSecondSignature();
  const auto releasers = Releasers(script);
  for (auto _ : state) {
    const std::set<int> before = Tasks();
    pvpad::virt::VirtualSerialPadOptions options;
    options.Type = *pvpad::virt::FindSerialPadType("zpad-usb");
    options.ComNumber = kCom;
    options.Speed = 1;
    pvpad::virt::VirtualSerialPad pad(options);
    if (!pad.Start()) {
      state.SkipWithError("the virtual pad did not start");
      return;
    }
    int padTid = 0;
    for (int tid : Tasks())
      if (!before.count(tid)) padTid = tid;

    unsigned char reserved[256] = {}, settings[256] = {};
    const std::string text = "018052086120026" + std::to_string(kCom) + "ZPad USB V3";
    settings[0] = uint8_t(text.size());
    std::memcpy(settings + 1, text.data(), text.size());
    if (!startCapture(reserved, 0, 0, 1, 0, settings, 255)) {
      state.SkipWithError("the capture did not start");
      return;
    }
    std::atomic<bool> done{false};
    std::atomic<int> readerTid{0};
    std::vector<Clock::time_point> seen;
    // The library's threads are all but this one, the pad's and the reader.
    const std::set<int> own{int(gettid()), padTid};
    std::map<int, double> cpu0;
    std::map<int, long> switches0;
    for (int tid : Tasks())
      if (!own.count(tid)) cpu0[tid] = TaskCpuSeconds(tid), switches0[tid] = TaskSwitches(tid);
    std::thread reader([&] {
      readerTid = int(gettid());
      TDataFrame f;
      while (!done) {
        if (framesAvailable()) {
          getFrame(&f);
          seen.push_back(Clock::now());
        } else {
          std::this_thread::sleep_for(100us);
        }
      }
    });
    const auto wall0 = Clock::now();
    pad.Play(script);
    pad.WaitIdle(60s);
    std::this_thread::sleep_for(300ms);
    double library = 0;
    long switches = 0;
    for (int tid : Tasks())
      if (!own.count(tid) && tid != readerTid)
        library += TaskCpuSeconds(tid) - cpu0[tid], switches += TaskSwitches(tid) - switches0[tid];
    const double wall = std::chrono::duration<double>(Clock::now() - wall0).count();
    done = true;
    reader.join();
    PIDType pid;
    GMTStampType stamp;
    stopCapture(&pid, &stamp, 0);
    finalize(1);

    const auto sent = pad.PenFrameTimes();
    std::vector<double> delays;
    for (size_t i = 0; i < seen.size() && i < releasers.size(); ++i)
      if (releasers[i] < sent.size())
        delays.push_back(std::chrono::duration<double, std::milli>(seen[i] - sent[releasers[i]]).count());
    std::sort(delays.begin(), delays.end());
    Figures f;
    f.cpuShare = std::max(library, 0.0) / wall;
    f.wakeups = double(switches) / wall;
    f.lost = long(releasers.size()) - long(seen.size());
    f.p99Ms = delays.empty() ? 0 : delays[std::min(delays.size() - 1, size_t(double(delays.size()) * 0.99))];
    g_runs.push_back(f);
    state.SetIterationTime(wall);
    state.counters["cpu_share_pct"] = f.cpuShare * 100;
    state.counters["frames_lost"] = double(f.lost);
    state.counters["p99_ms"] = f.p99Ms;
    state.counters["wakeups_per_s"] = f.wakeups;
  }
}
BENCHMARK(BM_TenSecondSerialCapture)->Iterations(1)->Repetitions(3)->UseManualTime()->Unit(benchmark::kSecond);

template <class Get>
double Median(Get get) {
  std::vector<double> v;
  for (const auto& r : g_runs) v.push_back(get(r));
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  // The virtual pad's COM mapping goes to a registry of the benchmark's own.
  char folder[] = "/tmp/pvpad-bench-XXXXXX";
  if (!mkdtemp(folder)) return 1;
  setenv("PVPAD_REGISTRY_DIR", folder, 1);
  g_library = dlopen(PVPAD_BENCH_LIB_DIR "/libpvpad.so", RTLD_NOW | RTLD_LOCAL);
  if (!g_library) {
    std::fprintf(stderr, "%s\n", dlerror());
    return 1;
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  pvpad::bench::PrintFigure("serial capture library CPU share", "%.2f%%",
                            Median([](const Figures& f) { return f.cpuShare * 100; }), "<= 1%");
  if (!g_runs.empty())
    pvpad::bench::PrintFigure("serial capture frames lost", "%.0f", Median([](const Figures& f) { return double(f.lost); }),
                              "0", true);
  std::printf("serial capture library threads' wake-ups: %.0f a second\n",
              Median([](const Figures& f) { return f.wakeups; }));
  pvpad::bench::PrintFigure("serial capture point visible after its releasing frame, p99", "%.2f ms",
                            Median([](const Figures& f) { return f.p99Ms; }), "<= 2 ms");
  dlclose(g_library);
  std::error_code ignored;
  std::filesystem::remove_all(folder, ignored);
  return 0;
}
