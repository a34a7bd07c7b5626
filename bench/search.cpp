// The pad search for serial pads (the blind search without stopping, kind 1)
// over 8 virtual pads on 8 ports against 1 pad on 1 port: the ports are probed
// at once, so eight take about as long as one.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "MedianReporter.h"
#include "driver/BlindSearch.h"
#include "serial/VirtualSerialPad.h"

namespace {

using namespace pvpad;
using namespace std::chrono_literals;

void BM_SerialPadSearch(benchmark::State& state) {
  const int count = int(state.range(0));
  std::vector<std::unique_ptr<virt::VirtualSerialPad>> pads;
  for (int i = 0; i < count; ++i) {
    virt::VirtualSerialPadOptions options;
    options.Type = *virt::FindSerialPadType("zpad-usb");  // one family
    options.ComNumber = 200 + i;
    options.AnswerDelay = 5ms;
    options.Speed = 0;
    options.Identity = {uint8_t(i), 0x34, 0x56, 0x78, 0x1A};
    pads.push_back(std::make_unique<virt::VirtualSerialPad>(options));
    if (!pads.back()->Start()) {
      state.SkipWithError("a virtual pad did not start");
      return;
    }
  }
  size_t found = 0;
  for (auto _ : state) {
    TBlindSearch search(false);
    std::string settings;
    search.Run(settings, 255, TDeviceKindSet{dkPennavox});
    found = search.DeviceParamsList().size();
  }
  if (found != size_t(count)) state.SkipWithError("not every pad was found");
}
BENCHMARK(BM_SerialPadSearch)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
  // A registry of the benchmark's own, with the fixed port rule off: only the virtual pads' ports exist.
  char folder[] = "/tmp/pvpad-bench-XXXXXX";
  if (!mkdtemp(folder)) return 1;
  setenv("PVPAD_REGISTRY_DIR", folder, 1);
  std::ofstream(std::string(folder) + "/HKCU.reg")
      << "REGEDIT4\n\n[SOFTWARE\\Pennavox\\Driver\\Ports]\n\"FixedRule\"=dword:00000000\n";
  pvpad::bench::TMedianReporter reporter;
  pvpad::bench::RunBenchmarks(argc, argv, reporter);
  const double one = reporter.RealTime("BM_SerialPadSearch/1/iterations:1/real_time");
  const double eight = reporter.RealTime("BM_SerialPadSearch/8/iterations:1/real_time");
  pvpad::bench::PrintFigure("pad search 8 ports vs 1", "%.2fx", one > 0 ? eight / one : 0, "<= 1.3x");
  std::error_code ignored;
  std::filesystem::remove_all(folder, ignored);
  return 0;
}
