// Reading dialog configurations of N and 2N dialogs, and of one dialog with N
// and 2N variables: names are looked up by hash, so the time grows linearly
// (a ratio of 2; a linear search per name would give about 4).
#include <benchmark/benchmark.h>

#include <string>

#include "ConfigParser.h"
#include "MedianReporter.h"

namespace {

constexpr int kN = 10000;

std::string ManyDialogs(int n) {
  std::string xml = "<dialogs>";
  for (int i = 0; i < n; ++i) xml += "<dialog name=\"d" + std::to_string(i) + "\"/>";
  return xml + "</dialogs>";
}

std::string ManyVariables(int n) {
  std::string xml = "<dialogs><dialog name=\"d\">";
  for (int i = 0; i < n; ++i) xml += "<variable name=\"v" + std::to_string(i) + "\"/>";
  return xml + "</dialog></dialogs>";
}

void Parse(benchmark::State& state, const std::string& xml) {
  for (auto _ : state) {
    vgui::TConfiguration config = vgui::ParseConfiguration(xml);
    benchmark::DoNotOptimize(config);
  }
}

void BM_ParseDialogs(benchmark::State& state) { Parse(state, ManyDialogs(int(state.range(0)))); }
void BM_ParseVariables(benchmark::State& state) { Parse(state, ManyVariables(int(state.range(0)))); }

}  // namespace

BENCHMARK(BM_ParseDialogs)->Arg(kN)->Arg(2 * kN)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ParseVariables)->Arg(kN)->Arg(2 * kN)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
  pvpad::bench::TMedianReporter reporter;
  pvpad::bench::RunBenchmarks(argc, argv, reporter);
  const std::string n = std::to_string(kN), twice = std::to_string(2 * kN);
  pvpad::bench::PrintFigure("dialog parse, 2N vs N dialogs", "%.2fx",
                            reporter.CpuRatio("BM_ParseDialogs/" + twice, "BM_ParseDialogs/" + n), "<= 2.5x");
  pvpad::bench::PrintFigure("dialog parse, 2N vs N variables", "%.2fx",
                            reporter.CpuRatio("BM_ParseVariables/" + twice, "BM_ParseVariables/" + n), "<= 2.5x");
  return 0;
}
