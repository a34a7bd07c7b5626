// The Wintab packet handler and the HID digitizer's report handler: packets
// (reports) per second on one core (each turns, range-tests, scales and adds
// a frame under the record's lock; a report is first split and read through
// the descriptor's caps) against a tablet's 200 a second.
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <mutex>

#include <stdlib.h>

#include <filesystem>
#include <fstream>

#include "MedianReporter.h"
#include "devices/digitizer/HidTablet.h"
#include "digitizer/VirtualDigitizer.h"
#include "capture/CaptureShared.h"
#include "devices/tablet/Wrapper2.h"
#include "driver/LibraryRoot.h"
#include "record/BioData.h"
#include "state/DriverGlobals.h"

namespace {

constexpr double kTabletRate = 200;

void BM_TabletPacketsThroughTheHandler(benchmark::State& state) {
  pvpad::DriverGlobals& g = pvpad::Globals();
  g.globBioData = std::make_unique<pvpad::TBioData>();
  pvpad::TWrapper2 w2;
  g.globCapture->Tablet.With([](pvpad::TTabletCaptureState& s) {
    s.Kind = 4;
    s.TabletDim = s.APD = TSensorSize{0, 0, 15199, 9499, 2540, 2540};
    s.PressureMax = 1023;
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

// The digitizer the report benchmark reads: found by Init in a virtual tree,
// its node opened without the read thread, so the benchmark hands it the reads.
struct TBenchDigitizer {
  std::string Root;
  std::unique_ptr<pvpad::virt::VirtualDigitizer> Device;
  std::unique_ptr<pvpad::TJvHidDeviceController> Controller;
  std::unique_ptr<pvpad::THIDTablet> Tablet;
  bool Ready = false;
};
TBenchDigitizer* gDigitizer = nullptr;

void BM_DigitizerReportsThroughTheHandler(benchmark::State& state) {
  if (!gDigitizer || !gDigitizer->Ready) {
    state.SkipWithError("no digitizer");
    return;
  }
  pvpad::DriverGlobals& g = pvpad::Globals();
  g.globBioData = std::make_unique<pvpad::TBioData>();
  g.globCapture->Tablet.With([](pvpad::TTabletCaptureState& s) {
    s.Kind = 8;
    s.TabletDim = s.APD = TSensorSize{0, 0, 20000, 10000, 1, 1};
    s.TabletFirstPacket = true;
  });
  const pvpad::virt::DigitizerLayout layout;
  uint32_t n = 0;
  for (auto _ : state) {
    const int32_t pressure = n % 64 == 0 ? 0 : 300 + int32_t(n % 700);  // a lift now and then
    const auto report = pvpad::virt::VirtualDigitizer::Report(layout, pressure > 0, int32_t(1000 + n % 18000),
                                                              int32_t(500 + (n * 7) % 9000), pressure);
    gDigitizer->Tablet->OnData(report.data(), report.size());
    if (++n % 100000 == 0) {
      std::scoped_lock hold(*g.BioDataLock);
      g.globBioData->ClearFrames();
    }
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_DigitizerReportsThroughTheHandler);

}  // namespace

int main(int argc, char** argv) {
  pvpad::TLibraryRoot root;
  pvpad::InstallLibraryRoot(&root);
  pvpad::DriverGlobals& g = pvpad::Globals();
  g.BioDataLock = std::make_unique<std::mutex>();
  g.CanvasLock = std::make_unique<std::mutex>();
  g.globCapture = std::make_unique<pvpad::TCaptureShared>(g);
  // The digitizer's tree and the registry that names it, in a scratch folder.
  TBenchDigitizer digitizer;
  char scratch[] = "/tmp/pvpad-bench-XXXXXX";
  if (mkdtemp(scratch)) {
    digitizer.Root = scratch;
    setenv("PVPAD_REGISTRY_DIR", scratch, 1);
    std::ofstream(digitizer.Root + "/HKCU.reg") << "REGEDIT4\n\n[SOFTWARE\\Pennavox\\Driver\\Hid]\n\"SysRoot\"=\""
                                                << digitizer.Root << "\"\n\"DevRoot\"=\"" << digitizer.Root << "\"\n";
    pvpad::virt::VirtualDigitizerOptions options;
    options.Root = digitizer.Root;
    options.Script = "pen down\n";
    digitizer.Device = std::make_unique<pvpad::virt::VirtualDigitizer>(options);
    digitizer.Controller = std::make_unique<pvpad::TJvHidDeviceController>();
    digitizer.Tablet = std::make_unique<pvpad::THIDTablet>(*digitizer.Controller);
    digitizer.Ready = digitizer.Device->Start() && digitizer.Tablet->Init() && digitizer.Tablet->IsAvailable() &&
                      digitizer.Tablet->StartDataCapture();
  }
  gDigitizer = &digitizer;
  pvpad::bench::TMedianReporter reporter;
  pvpad::bench::RunBenchmarks(argc, argv, reporter);
  const double ns = reporter.CpuTime("BM_TabletPacketsThroughTheHandler");
  if (ns > 0)
    pvpad::bench::PrintFigure("wintab packet handler vs 200 Hz tablet", "%.0fx", 1e9 / ns / kTabletRate, ">= 1000x");
  const double hidNs = reporter.CpuTime("BM_DigitizerReportsThroughTheHandler");
  if (hidNs > 0)
    pvpad::bench::PrintFigure("digitizer report handler vs 200 Hz tablet", "%.0fx", 1e9 / hidNs / kTabletRate,
                              ">= 1000x");
  gDigitizer = nullptr;
  if (digitizer.Tablet) digitizer.Tablet->Stop();
  digitizer.Tablet.reset();
  digitizer.Device.reset();
  if (!digitizer.Root.empty()) std::filesystem::remove_all(digitizer.Root);
  g.globCapture.reset();
  g.globBioData.reset();
  pvpad::InstallLibraryRoot(nullptr);
  return 0;
}
