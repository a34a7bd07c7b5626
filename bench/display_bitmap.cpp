// The Roamix start bitmap: the host's 320 x 181 picture decoded, scaled by
// Lanczos3 to the 320 x 160 display, moved down and column-encoded, against
// the least time its 138 pieces of 57 bytes take on the wire (the pad's
// 10 ms command spacing).
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "MedianReporter.h"
#include "devices/display/LcdHlHid.h"
#include "devices/display/LcdHlData.h"

namespace {

constexpr int kWidth = 320, kHeight = 181;
constexpr double kWireMs = 138 * 10.0;

// A signature-like picture: a few dark curves and a frame, in the page layout.
std::vector<uint8_t> Picture() {
  pvpad::TLCDBufferHID page(kWidth, kHeight);
  for (int x = 0; x < kWidth; ++x) {
    const int y = int(90 + 50 * std::sin(x / 23.0) * std::cos(x / 71.0));
    for (int t = 0; t < 3; ++t) page.SetPixel(x, y + t);
    page.SetPixel(x, 2);
    page.SetPixel(x, kHeight - 3);
  }
  return page.Data;
}

void BM_RoamixStartBitmapPreparation(benchmark::State& state) {
  pvpad::TLCDHLData data;
  const std::vector<uint8_t> picture = Picture();
  data.SetSignImageEx(true, 1, kWidth, kHeight, picture.data(), uint32_t(picture.size()));
  pvpad::TLCDHLVGRoamix hl(&data);
  size_t bytes = 0;
  for (auto _ : state) {
    const pvpad::TLCDBufferHID physical = hl.ResizeSignImage();
    bytes = physical.Data.size();
    benchmark::DoNotOptimize(physical.Data.data());
  }
  state.counters["bytes"] = double(bytes);
}
BENCHMARK(BM_RoamixStartBitmapPreparation)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  pvpad::bench::TMedianReporter reporter;
  pvpad::bench::RunBenchmarks(argc, argv, reporter);
  pvpad::bench::PrintFigure("Roamix start bitmap preparation vs its pieces' minimum wire time", "%.4fx",
                            reporter.CpuTime("BM_RoamixStartBitmapPreparation") / kWireMs, "<= 0.05x");
  return 0;
}
