// The encrypted pads' pen-data handler: pen reports per second on one core
// (each adds two frames to the record under its lock) against the 1000
// reports a second of USB full speed.
#include <benchmark/benchmark.h>

#include <memory>
#include <mutex>

#include "MedianReporter.h"
#include "devices/hid/HidInputVGV3.h"
#include "driver/LibraryRoot.h"
#include "record/BioData.h"
#include "state/DriverGlobals.h"

namespace {

void BM_PenReportsThroughTheHandler(benchmark::State& state) {
  pvpad::DriverGlobals& g = pvpad::Globals();
  g.globBioData = std::make_unique<pvpad::TBioData>();
  pvpad::TPvPadCom unloaded;
  pvpad::THidInputVGV3 pad("123456789", unloaded);
  uint8_t report[64] = {3, 0, 1, 0, 100, 0, 200, 0, 44, 1, 1, 0, 104, 0, 203, 0, 54, 1, 0, 0, 2, 0x10, 0x20};
  uint32_t n = 0;
  for (auto _ : state) {
    report[1] = uint8_t(n);
    report[4] = uint8_t(n * 3);
    pad.OnHIDData(0, 0, report, sizeof report);
    // A signature of some minutes, then a new one: the record stays a realistic size.
    if (++n % 100000 == 0) {
      std::scoped_lock hold(*g.BioDataLock);
      g.globBioData->ClearFrames();
    }
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PenReportsThroughTheHandler);

}  // namespace

int main(int argc, char** argv) {
  pvpad::TLibraryRoot root;
  pvpad::InstallLibraryRoot(&root);
  pvpad::Globals().BioDataLock = std::make_unique<std::mutex>();
  pvpad::bench::TMedianReporter reporter;
  pvpad::bench::RunBenchmarks(argc, argv, reporter);
  const double ns = reporter.CpuTime("BM_PenReportsThroughTheHandler");
  if (ns > 0)
    pvpad::bench::PrintFigure("hid pen-data handler vs usb full speed", "%.0fx", 1e9 / ns / 1000.0, ">= 1000x");
  pvpad::Globals().globBioData.reset();
  pvpad::InstallLibraryRoot(nullptr);
  return 0;
}
