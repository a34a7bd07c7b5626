// One start-up and shut-down cycle of the library, as a host that calls
// FinalizeDLL(True) between sessions pays it.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "driver/LibraryRoot.h"
#include "driver/Startup.h"
#include "platform/Paths.h"

namespace {

namespace fs = std::filesystem;

// The built dialog library lives in ../lib beside bin/: start-up finds it in
// the current folder. Registry and settings go to a scratch folder.
struct TBenchEnvironment {
  TBenchEnvironment() {
    char tmpl[] = "/tmp/pvpad-bench-XXXXXX";
    if (mkdtemp(tmpl)) scratch = tmpl;
    setenv("PVPAD_REGISTRY_DIR", scratch.c_str(), 1);
    setenv("XDG_CONFIG_HOME", scratch.c_str(), 1);
    const std::string exe = pvpad::platform::HostExePath();
    fs::current_path(fs::path(exe).parent_path() / ".." / "lib");
    root = std::make_unique<pvpad::TLibraryRoot>();
    pvpad::InstallLibraryRoot(root.get());
  }
  ~TBenchEnvironment() {
    pvpad::InstallLibraryRoot(nullptr);
    root.reset();
    std::error_code ec;
    if (!scratch.empty()) fs::remove_all(scratch, ec);
  }
  std::string scratch;
  std::unique_ptr<pvpad::TLibraryRoot> root;
};

double g_cycleMicros = 0;

void BM_StartupCycle(benchmark::State& state) {
  TBenchEnvironment env;
  const auto begin = std::chrono::steady_clock::now();
  int64_t cycles = 0;
  for (auto _ : state) {
    pvpad::InitializeDLL();
    pvpad::FinalizeDLL(true);
    ++cycles;
  }
  const auto elapsed = std::chrono::steady_clock::now() - begin;
  if (cycles > 0)
    g_cycleMicros = std::chrono::duration<double, std::micro>(elapsed).count() / double(cycles);
}
BENCHMARK(BM_StartupCycle)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::printf("bench: InitializeDLL+FinalizeDLL cycle: %.1f us (target reported)\n", g_cycleMicros);
  return 0;
}
