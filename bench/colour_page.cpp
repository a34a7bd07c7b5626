// A colour pad's document page: TImgMaker.Convert of a generated 640 x 480
// 24-bit page (white, dark text-like rows, a 320 x 200 colour gradient)
// against a memcpy of its 921,600 pixel bytes.
// TODO(colour pads): about 4.5x on a loaded machine; the page's 41,000 runs
// cost about 2 ns each (the item loop), the 565 conversion and the test for
// rows of one colour about a quarter of the time.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "MedianReporter.h"
#include "devices/display/RunLengthImage.h"
#include "platform/Bitmap.h"

namespace {

constexpr int kWidth = 640, kHeight = 480;

pvpad::TBitmap ColourPage() {
  pvpad::TBitmap page(kWidth, kHeight, 24);
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) {
      uint32_t colour = 0x00FFFFFF;
      // Text-like rows: runs of dark "words" on every other band of 12 rows.
      if (y % 24 < 9 && (x / 7 + y / 24) % 9 != 0 && (x * 31 + y * 17) % 5 != 0) colour = 0x00202020;
      if (x >= 300 && x < 620 && y >= 250 && y < 450)
        colour = uint32_t((x - 300) * 255 / 320) | (uint32_t((y - 250) * 255 / 200) << 8) | (0x80u << 16);
      page.SetPixel(x, y, colour);
    }
  return page;
}

void BM_ColourPageConvert(benchmark::State& state) {
  pvpad::TBitmap page = ColourPage();
  size_t bytes = 0;
  for (auto _ : state) {
    pvpad::TImgMaker maker(page);
    benchmark::DoNotOptimize(maker.Convert(false));
    bytes = maker.DataStream().size();
  }
  state.counters["stream"] = double(bytes);
}
BENCHMARK(BM_ColourPageConvert)->Unit(benchmark::kMillisecond);

void BM_ColourPageMemcpy(benchmark::State& state) {
  const pvpad::TBitmap page = ColourPage();
  std::vector<uint8_t> pixels(size_t(kWidth) * kHeight * 3);
  for (auto _ : state) {
    for (int y = 0; y < kHeight; ++y) std::memcpy(pixels.data() + size_t(y) * kWidth * 3, page.Row(y), kWidth * 3);
    benchmark::DoNotOptimize(pixels.data());
  }
}
BENCHMARK(BM_ColourPageMemcpy)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  pvpad::bench::TMedianReporter reporter;
  pvpad::bench::RunBenchmarks(argc, argv, reporter);
  pvpad::bench::PrintFigure("colour page 640x480 run-length stream vs memcpy of its pixels", "%.2fx",
                            reporter.CpuRatio("BM_ColourPageConvert", "BM_ColourPageMemcpy"), "<= 3x");
  return 0;
}
