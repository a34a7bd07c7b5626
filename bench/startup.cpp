// One start-up and shut-down cycle of the library, as a host that calls
// FinalizeDLL(True) between sessions pays it.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "MedianReporter.h"
#include "driver/LibraryRoot.h"
#include "driver/Startup.h"
#include "platform/Paths.h"

namespace {

namespace fs = std::filesystem;

// The program is the library's module here: start-up looks for the side
// libraries in the folder of the built ones, ../lib beside bin/. Registry and
// settings go to a scratch folder.
std::string BuiltLibraryFolder() {
  return (fs::path(pvpad::platform::HostExePath()).parent_path().parent_path() / "lib").string() + "/";
}

struct TBenchEnvironment {
  TBenchEnvironment() {
    char tmpl[] = "/tmp/pvpad-bench-XXXXXX";
    if (mkdtemp(tmpl)) scratch = tmpl;
    setenv("PVPAD_REGISTRY_DIR", scratch.c_str(), 1);
    setenv("XDG_CONFIG_HOME", scratch.c_str(), 1);
    root = std::make_unique<pvpad::TLibraryRoot>();
    root->StartupRoutines.LibraryFolder = BuiltLibraryFolder;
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

void BM_StartupCycle(benchmark::State& state) {
  TBenchEnvironment env;
  for (auto _ : state) {
    pvpad::InitializeDLL();
    pvpad::FinalizeDLL(true);
  }
}
BENCHMARK(BM_StartupCycle)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  pvpad::bench::TMedianReporter reporter;
  pvpad::bench::RunBenchmarks(argc, argv, reporter);
  pvpad::bench::PrintFigure("InitializeDLL+FinalizeDLL cycle", "%.1f us", reporter.RealTime("BM_StartupCycle"),
                            "reported");
  return 0;
}
