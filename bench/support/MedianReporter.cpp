/*
 * RunBenchmarks runs every registered benchmark through the reporter, and ReportRuns keeps one row
 * per benchmark in FMedians, keyed by run name, before the console table prints. The getters and
 * CpuRatio read that map afterwards, so they return 0 until RunBenchmarks has run. PrintFigure
 * formats a figure and asks MeetsTarget whether the printed text meets a target string.
 */
#include "MedianReporter.h"

#include <cstdio>
#include <cstdlib>

namespace pvpad::bench {

constexpr int kRepetitions = 5;

// Without colours, so the summary lines start at the line's beginning.
TMedianReporter::TMedianReporter() : ConsoleReporter(OO_Tabular) {}

void TMedianReporter::ReportRuns(const std::vector<Run>& runs) {
  for (const Run& run : runs) {
    // A single run (--benchmark_repetitions=1) has no aggregate: it is its own median.
    const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
    const bool single = run.run_type == Run::RT_Iteration && run.repetitions <= 1;
    // Only the median aggregate, or the iteration row of a single-repetition run, is kept. Errored
    // or zero-iteration rows are dropped, so the getters then return 0 for that name.
    if ((!median && !single) || run.error_occurred || run.iterations <= 0) continue;
    // operator[] creates the entry on first sight; a later kept row with the same name overwrites
    // it.
    TFigures& f = FMedians[run.run_name.str()];
    f.cpu = run.GetAdjustedCPUTime();
    f.real = run.GetAdjustedRealTime();
    for (const auto& [name, counter] : run.counters) f.counters[name] = counter.value;
  }
  ConsoleReporter::ReportRuns(runs);
}

double TMedianReporter::CpuTime(const std::string& name) const {
  auto it = FMedians.find(name);
  return it == FMedians.end() ? 0 : it->second.cpu;
}

double TMedianReporter::RealTime(const std::string& name) const {
  auto it = FMedians.find(name);
  return it == FMedians.end() ? 0 : it->second.real;
}

double TMedianReporter::Counter(const std::string& name, const std::string& counter) const {
  auto it = FMedians.find(name);
  if (it == FMedians.end()) return 0;
  auto c = it->second.counters.find(counter);
  return c == it->second.counters.end() ? 0 : c->second;
}

double TMedianReporter::CpuRatio(const std::string& a, const std::string& b) const {
  const double ta = CpuTime(a), tb = CpuTime(b);
  return ta > 0 && tb > 0 ? ta / tb : 0;
}

void RunBenchmarks(int argc, char** argv, TMedianReporter& reporter) {
  // Our defaults first: flags given on the command line come later and win.
  std::string repetitions = "--benchmark_repetitions=" + std::to_string(kRepetitions);
  std::string aggregates = "--benchmark_report_aggregates_only=true";
  // The vector holds pointers into `repetitions` and `aggregates`, so both strings must outlive
  // benchmark::Initialize. argv[0] stays first as the program name.
  std::vector<char*> args{argv[0], repetitions.data(), aggregates.data()};
  for (int i = 1; i < argc; ++i) args.push_back(argv[i]);
  int count = static_cast<int>(args.size());
  // A null ends the array as it ends argv; `count` was taken before it, so it is not counted.
  args.push_back(nullptr);
  benchmark::Initialize(&count, args.data());
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  std::fflush(stdout);
}

bool MeetsTarget(double figure, const std::string& target) {
  // For "<= 1x" the first digit is at index 3 and the limit is 1. A target with no digit, such as
  // "reported", is always met.
  size_t at = target.find_first_of("0123456789");
  if (at == std::string::npos) return true;
  // A leading dot joins the number, so "< .5" reads 0.5 rather than 5.
  if (at > 0 && target[at - 1] == '.') --at;
  const double limit = std::strtod(target.c_str() + at, nullptr);
  // The operator is the run of '<', '>' and '=' at the front: ">= 1000x" gives ">=". A bare
  // "1000x" gives an empty operator and falls through to equality.
  const std::string op = target.substr(0, target.find_first_not_of("<>="));
  if (op == "<=") return figure <= limit;
  if (op == ">=") return figure >= limit;
  if (op == "<") return figure < limit;
  if (op == ">") return figure > limit;
  return figure == limit;
}

void PrintFigure(const std::string& name, const char* format, double value, const std::string& target,
                 bool zeroIsFigure) {
  // 0 stands for "not run", so nothing prints unless zeroIsFigure says 0 is a real count.
  if (value == 0 && !zeroIsFigure) return;
  char figure[64];
  std::snprintf(figure, sizeof figure, format, value);
  // The figure as the reader sees it decides: "1.00x" meets "<= 1x".
  const bool met = MeetsTarget(std::strtod(figure, nullptr), target);
  std::printf("bench: %s: %s (target %s)%s\n", name.c_str(), figure, target.c_str(), met ? "" : " MISSED");
}

}  // namespace pvpad::bench
