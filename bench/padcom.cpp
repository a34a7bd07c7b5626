// The pad-communication path against the virtual pad: a raw SetFeature +
// GetFeature pair through TPvPadCom and the library, against the same pair on
// the virtual pad model called directly; and input reports per second from
// the virtual pad's delivery thread to a handler.
#include <benchmark/benchmark.h>

#include <array>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <unistd.h>

#include "VirtualHidPad.h"
#include "bindings/PvPadCom.h"
#include "model/ModelTable.h"
#include "platform/DynamicLibrary.h"
#include "platform/Event.h"

namespace {

// Shared by the benchmarks and all set in main before any of them runs: the wrapper over
// libpvPadCom.so, a second handle on the same library for PvVirtualInputReport, and the first
// enumerated device.
std::unique_ptr<pvpad::TPvPadCom> g_padCom;
std::unique_ptr<pvpad::platform::DynamicLibrary> g_control;
uint32_t g_device = 0;
// Reports sent per iteration; main's reports-per-second figure divides by the same number.
constexpr int kReportsPerBatch = 20000;

// Both feature-pair benchmarks send this same buffer, so they differ only in the path the call
// takes.
std::array<uint8_t, 65> ModeCommand() {
  std::array<uint8_t, 65> c{};
  c[1] = 1;
  c[2] = 1;
  return c;
}

// Each iteration is one SetFeature then one GetFeature through the library. The GetFeature result
// is kept observable so the call is not dropped.
void BM_FeaturePairThroughLibrary(benchmark::State& state) {
  const auto command = ModeCommand();
  std::array<uint8_t, 65> answer{};
  for (auto _ : state) {
    g_padCom->SetFeature(g_device, 0, command.data(), 65);
    benchmark::DoNotOptimize(g_padCom->GetFeature(g_device, 0, answer.data(), 65));
  }
}

// The same pad kind and serial that main writes into pads.ini, built directly and called without
// the library in between.
void BM_FeaturePairOnTheModel(benchmark::State& state) {
  padcom::TVirtualPadConfig config;
  config.Kind = "vireoGlyph V3";
  config.VendorId = pvpad::kSharedVid;
  config.ProductId = 0x0103;
  config.Serial = "123456789";
  config.ProductNames = {"vireoGlyph V3"};
  padcom::TVirtualHidPad pad(1, config);
  const auto command = ModeCommand();
  std::array<uint8_t, 65> answer{};
  for (auto _ : state) {
    // BeforeCall precedes each of the two calls, so its cost is timed along with them.
    pad.BeforeCall();
    pad.SetFeature(0, command.data(), 65);
    pad.BeforeCall();
    benchmark::DoNotOptimize(pad.GetFeature(0, answer.data(), 65));
  }
}

// Counts handler calls arriving from the delivery thread. fetch_add returns the old value, so with
// target 20000 only the call that sees 19999 sets done; any later calls pass it by.
struct TCounter {
  std::atomic<int> count{0};
  int target = 0;
  pvpad::platform::Event done{false, false};
  static void OnData(void* object, uint32_t, uint32_t, const uint8_t*, uint32_t) {
    auto* self = static_cast<TCounter*>(object);
    if (self->count.fetch_add(1) + 1 == self->target) self->done.Set();
  }
};

void BM_InputReportsToTheHandler(benchmark::State& state) {
  using TInput = uint32_t (*)(uint32_t, uint32_t, const uint8_t*, uint32_t);
  auto input = reinterpret_cast<TInput>(g_control->Symbol("PvVirtualInputReport"));
  TCounter counter;
  // The handler is installed and receiving switched on before the loop, then both are undone after
  // it, so no report reaches counter once it goes out of scope.
  g_padCom->SetOnDataReceivedHandler(g_device, 0, {&TCounter::OnData, &counter});
  g_padCom->SetDataReceivingEnabled(g_device, 0, true);
  const std::array<uint8_t, 16> report{3, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14};
  for (auto _ : state) {
    // Cleared before any report of this batch is sent, so a count left over from the previous
    // batch cannot set done early.
    counter.count = 0;
    counter.target = kReportsPerBatch;
    counter.done.Reset();
    for (int i = 0; i < kReportsPerBatch; ++i) {
      // A full queue refuses the report: let the delivery thread catch up.
      while (input(g_device, 0, report.data(), report.size()) != 0) std::this_thread::yield();
    }
    // The batch's time ends when the handler has seen all kReportsPerBatch reports or when
    // Wait(60000) gives up.
    counter.done.Wait(60000);
  }
  g_padCom->SetDataReceivingEnabled(g_device, 0, false);
  g_padCom->SetOnDataReceivedHandler(g_device, 0, {});
  // Items are reports, so the console shows reports per second.
  state.SetItemsProcessed(state.iterations() * kReportsPerBatch);
}

// Records CPU and real time per iteration for each run, by benchmark name. main takes the
// feature-pair ratio from cpu and the input rate from real.
class Collector : public benchmark::ConsoleReporter {
 public:
  Collector() : ConsoleReporter(OO_Tabular) {}
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.run_type == Run::RT_Iteration && run.iterations > 0) {
        cpu[run.benchmark_name()] = run.GetAdjustedCPUTime();
        real[run.benchmark_name()] = run.GetAdjustedRealTime();
      }
    }
    ConsoleReporter::ReportRuns(runs);
  }
  std::map<std::string, double> cpu, real;
};

}  // namespace

BENCHMARK(BM_FeaturePairThroughLibrary);
BENCHMARK(BM_FeaturePairOnTheModel);
// Real time, because the work runs on the delivery thread while the calling thread mostly yields
// or waits. This adds the /real_time suffix that main looks up.
BENCHMARK(BM_InputReportsToTheHandler)->UseRealTime()->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() / ("pvpad-bench-padcom-" + std::to_string(getpid()));
  std::filesystem::create_directories(folder);
  const std::string pads = (folder / "pads.ini").string();
  // One virtual pad in a private folder. PVPADCOM_VIRTUAL points the library at this file, so it
  // is set before the library is loaded below.
  std::ofstream(pads) << "[hid]\nkind = vireoGlyph V3\nserial = 123456789\n";
  setenv("PVPADCOM_VIRTUAL", pads.c_str(), 1);
  const std::string library = std::string(PVPAD_BUILD_LIB_DIR) + "/libpvPadCom.so";
  int rc = 0;
  try {
    g_padCom = std::make_unique<pvpad::TPvPadCom>(pvpad::TLoggingCallBackProcedure{}, library);
    g_control = pvpad::platform::DynamicLibrary::Open(library);
    g_device = g_padCom->EnumerateDevicesStart();
    // Zero from EnumerateDevicesStart means no pad was found. That, or a failed second open, ends
    // the run through the catch with rc 1.
    if (g_device == 0 || !g_control) throw std::runtime_error("no virtual pad");
    benchmark::Initialize(&argc, argv);
    Collector collector;
    benchmark::RunSpecifiedBenchmarks(&collector);
    benchmark::Shutdown();
    const double through = collector.cpu["BM_FeaturePairThroughLibrary"];
    const double direct = collector.cpu["BM_FeaturePairOnTheModel"];
    if (through > 0 && direct > 0)
      std::printf("bench: padcom feature pair vs virtual pad model: %.2fx (target <= 1.5x)\n", through / direct);
    const double batchMs = collector.real["BM_InputReportsToTheHandler/real_time"];
    if (batchMs > 0) {
      // batchMs is the time of one batch in milliseconds. For example, 20 ms gives 20000 / 0.02 =
      // 1,000,000 reports a second, which prints as 1000x after the division by 1000.
      const double perSecond = kReportsPerBatch / (batchMs / 1000.0);
      std::printf("bench: padcom input reports vs usb full speed: %.0fx (target >= 100x)\n", perSecond / 1000.0);
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "bench_padcom: %s\n", e.what());
    rc = 1;
  }
  // Reached on success and on failure alike, so the library handles are released and the temporary
  // folder removed in both cases.
  g_control.reset();
  g_padCom.reset();
  std::filesystem::remove_all(folder);
  return rc;
}
