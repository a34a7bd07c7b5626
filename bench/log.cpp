// What a log call costs while the log is off, against the least a switch can
// cost: a call of a function that only tests a flag.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <unistd.h>

#include "base/FileLog.h"
#include "base/FileLogCore.h"

namespace {

bool g_traceSwitch = false;  // never set: the flag the baseline tests

__attribute__((noipa)) void TraceIfSwitched(const char* text) {
  if (g_traceSwitch) std::puts(text);
}

void BM_DisabledLogCall(benchmark::State& state) {
  for (auto _ : state) pvpad::GetFileLog().AddLine("TBench.Run: a line that is never written");
}

void BM_FlagTest(benchmark::State& state) {
  for (auto _ : state) TraceIfSwitched("TBench.Run: a line that is never written");
}

// Keeps the processor time per iteration of every run it prints (steadier than
// wall time on a shared machine).
class Collector : public benchmark::ConsoleReporter {
 public:
  // Without colours, so the summary line starts at the line's beginning.
  Collector() : ConsoleReporter(OO_Tabular) {}
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs)
      if (run.run_type == Run::RT_Iteration && run.iterations > 0)
        times[run.benchmark_name()] = run.GetAdjustedCPUTime();
    ConsoleReporter::ReportRuns(runs);
  }
  std::map<std::string, double> times;
};

}  // namespace

BENCHMARK(BM_DisabledLogCall);
BENCHMARK(BM_FlagTest);

int main(int argc, char** argv) {
  // A registered logger with no INI: the state of the library when logging is off.
  const std::string folder = std::filesystem::temp_directory_path() / ("pvpad-bench-log-" + std::to_string(getpid()));
  pvpad::TFileLogCore log(true, pvpad::TFileLogPaths{folder + "/missing_log.ini", folder + "/libpvpad.so", ""});

  benchmark::Initialize(&argc, argv);
  Collector collector;
  benchmark::RunSpecifiedBenchmarks(&collector);
  benchmark::Shutdown();
  const double logCall = collector.times["BM_DisabledLogCall"];
  const double flagTest = collector.times["BM_FlagTest"];
  if (logCall > 0 && flagTest > 0)
    std::printf("bench: disabled log call vs flag test: %.2fx (target <= 1.5x)\n", logCall / flagTest);
  return 0;
}
