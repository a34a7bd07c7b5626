#pragma once
// What every benchmark program shares: each benchmark runs repeated (5 times
// unless the command line says otherwise) and the summary reads the median of
// the repetitions, so one slow or fast run does not flip a verdict.
#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <vector>

namespace pvpad::bench {

// Prints the console table and keeps every benchmark's median: times per
// iteration in the benchmark's unit, and its counters.
class TMedianReporter : public benchmark::ConsoleReporter {
 public:
  TMedianReporter();
  void ReportRuns(const std::vector<Run>& runs) override;

  // 0 when the benchmark did not run (or was filtered out).
  double CpuTime(const std::string& name) const;
  double RealTime(const std::string& name) const;
  double Counter(const std::string& name, const std::string& counter) const;
  // CpuTime(a) / CpuTime(b); 0 when either is missing.
  double CpuRatio(const std::string& a, const std::string& b) const;

 private:
  struct TFigures {
    double cpu = 0, real = 0;
    std::map<std::string, double> counters;
  };
  std::map<std::string, TFigures> FMedians;
};

// Initialises the library with the repetitions, runs every registered
// benchmark through `reporter` and shuts the library down.
void RunBenchmarks(int argc, char** argv, TMedianReporter& reporter);

// Whether `figure` meets `target`: the target's comparison ("<=", ">=", "<",
// ">", none for equality) against its number; a target without a number
// ("reported") is met by the figure being there.
bool MeetsTarget(double figure, const std::string& target);

// The summary line: "bench: <name>: <figure> (target <target>)", `format`
// printing `value` (for instance "%.2fx"), " MISSED" at its end when the
// figure as printed misses the target. Nothing when value is 0 (not run),
// unless zero is a figure of its own (a count of losses).
void PrintFigure(const std::string& name, const char* format, double value, const std::string& target,
                 bool zeroIsFigure = false);

}  // namespace pvpad::bench
