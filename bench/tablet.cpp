// The Wintab packet handler: packets per second on one core (each turns,
// range-tests, scales and adds a frame under the record's lock) against a
// tablet's 200 packets a second.
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <mutex>

#include "MedianReporter.h"
#include "devices/tablet/Wrapper2.h"
#include "driver/LibraryRoot.h"
#include "record/BioData.h"
#include "state/DriverGlobals.h"

namespace {

constexpr double kTabletRate = 200;

void BM_TabletPacketsThroughTheHandler(benchmark::State& state) {
  pvpad::DriverGlobals& g = pvpad::Globals();
  g.globBioData = std::make_unique<pvpad::TBioData>();
  pvpad::TWrapper2& w2 = *g.globWrapper2;
  w2.State.With([](pvpad::TTabletCaptureState& s) {
    s.Kind = 4;
    s.TabletDim = s.APD = TSensorSize{0, 0, 15199, 9499, 2540, 2540};
    s.Pressure = {0, 1023, 0, 0};
    s.TabletPacketRate = 200;
    s.TabletFirstPacket = true;
  });
  w2.Arm();
  pvpad::wintab::TWTPkt packet{};
  uint32_t n = 0;
  for (auto _ : state) {
    packet.X = int32_t(1000 + n % 9000);
    packet.Y = int32_t(500 + (n * 7) % 8000);
    packet.NormalPressure = n % 64 == 0 ? 0 : 300 + n % 700;  // a lift now and then
    packet.Buttons = packet.NormalPressure ? 1 : 0;
    w2.Tablet1Packet(n, 1, reinterpret_cast<const uint8_t*>(&packet));
    // A signature of some minutes, then a new one: the record stays a realistic size.
    if (++n % 100000 == 0) {
      std::scoped_lock hold(*g.BioDataLock);
      g.globBioData->ClearFrames();
    }
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_TabletPacketsThroughTheHandler);

}  // namespace

int main(int argc, char** argv) {
  pvpad::TLibraryRoot root;
  pvpad::InstallLibraryRoot(&root);
  pvpad::DriverGlobals& g = pvpad::Globals();
  g.BioDataLock = std::make_unique<std::mutex>();
  g.CanvasLock = std::make_unique<std::mutex>();
  g.globWrapper2 = std::make_unique<pvpad::TWrapper2>();
  pvpad::bench::TMedianReporter reporter;
  pvpad::bench::RunBenchmarks(argc, argv, reporter);
  const double ns = reporter.CpuTime("BM_TabletPacketsThroughTheHandler");
  if (ns > 0)
    pvpad::bench::PrintFigure("wintab packet handler vs 200 Hz tablet", "%.0fx", 1e9 / ns / kTabletRate, ">= 1000x");
  g.globWrapper2.reset();
  g.globBioData.reset();
  pvpad::InstallLibraryRoot(nullptr);
  return 0;
}
