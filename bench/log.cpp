// What a log call costs while the log is off, against the least a switch can
// cost: a call of a function that only tests a flag.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>

#include "MedianReporter.h"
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

}  // namespace

BENCHMARK(BM_DisabledLogCall);
BENCHMARK(BM_FlagTest);

int main(int argc, char** argv) {
  // A registered logger with no INI: the state of the library when logging is off.
  const std::string folder = std::filesystem::temp_directory_path() / ("pvpad-bench-log-" + std::to_string(getpid()));
  pvpad::TFileLogCore log(true, pvpad::TFileLogPaths{folder + "/missing_log.ini", folder + "/libpvpad.so", ""});

  // Processor time: steadier than wall time on a shared machine.
  pvpad::bench::TMedianReporter reporter;
  pvpad::bench::RunBenchmarks(argc, argv, reporter);
  pvpad::bench::PrintFigure("disabled log call vs flag test", "%.2fx",
                            reporter.CpuRatio("BM_DisabledLogCall", "BM_FlagTest"), "<= 1.5x");
  return 0;
}
