// JPEG of a 1280 x 720 bitmap: the read-outs' BitmapToStream against
// libjpeg-turbo called directly with the same settings (defaults, quality 75,
// B,G,R rows into memory), each alone and side by side for the figure.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include <jpeglib.h>

#include "MedianReporter.h"
#include "platform/Bitmap.h"
#include "platform/ImageCodec.h"

namespace {

constexpr int kWidth = 1280, kHeight = 720;

// Gradients with dark strokes: what a signature picture on a form holds.
const pvpad::TBitmap& Picture() {
  static const pvpad::TBitmap picture = [] {
    pvpad::TBitmap image(kWidth, kHeight, 24);
    for (int y = 0; y < kHeight; ++y)
      for (int x = 0; x < kWidth; ++x) {
        uint32_t r = uint32_t(255 * x / kWidth), g = uint32_t(255 * y / kHeight), b = 200;
        if ((x + 3 * y) % 97 < 3 || std::abs(y - kHeight / 2) < 2) r = g = b = 20;
        image.SetPixel(x, y, r | (g << 8) | (b << 16));
      }
    return image;
  }();
  return picture;
}

void BM_BitmapToStreamJpeg(benchmark::State& state) {
  const pvpad::TBitmap& picture = Picture();
  size_t size = 0;
  for (auto _ : state) {
    auto file = pvpad::platform::BitmapToStream(0, picture);
    size = file ? file->size() : 0;
    benchmark::DoNotOptimize(file);
  }
  state.counters["bytes"] = double(size);
}
BENCHMARK(BM_BitmapToStreamJpeg)->Unit(benchmark::kMillisecond);

// libjpeg-turbo with the read-outs' settings; the size of the stream.
unsigned long DirectJpeg(std::vector<JSAMPROW>& rows) {
  jpeg_compress_struct cinfo;
  jpeg_error_mgr error;
  cinfo.err = jpeg_std_error(&error);
  jpeg_create_compress(&cinfo);
  unsigned char* out = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&cinfo, &out, &size);
  cinfo.image_width = kWidth;
  cinfo.image_height = kHeight;
  cinfo.input_components = 3;
  cinfo.in_color_space = JCS_EXT_BGR;
  jpeg_set_defaults(&cinfo);
  jpeg_set_quality(&cinfo, 75, TRUE);
  jpeg_start_compress(&cinfo, TRUE);
  while (cinfo.next_scanline < cinfo.image_height)
    jpeg_write_scanlines(&cinfo, rows.data() + cinfo.next_scanline, cinfo.image_height - cinfo.next_scanline);
  jpeg_finish_compress(&cinfo);
  jpeg_destroy_compress(&cinfo);
  benchmark::DoNotOptimize(out);
  std::free(out);
  return size;
}

std::vector<JSAMPROW> PictureRows() {
  const pvpad::TBitmap& picture = Picture();
  std::vector<JSAMPROW> rows(kHeight);
  for (int y = 0; y < kHeight; ++y) rows[size_t(y)] = const_cast<uint8_t*>(picture.Row(y));
  return rows;
}

void BM_LibjpegDirect(benchmark::State& state) {
  std::vector<JSAMPROW> rows = PictureRows();
  unsigned long size = 0;
  for (auto _ : state) size = DirectJpeg(rows);
  state.counters["bytes"] = double(size);
}
BENCHMARK(BM_LibjpegDirect)->Unit(benchmark::kMillisecond);

double ThreadCpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

// The figure: both encodings one after the other in each iteration, so the
// machine's drift between two separate benchmarks does not enter the ratio;
// the median of the iterations' ratios.
void BM_JpegSideBySide(benchmark::State& state) {
  const pvpad::TBitmap& picture = Picture();
  std::vector<JSAMPROW> rows = PictureRows();
  std::vector<double> ratios;
  for (auto _ : state) {
    const double t0 = ThreadCpuSeconds();
    auto file = pvpad::platform::BitmapToStream(0, picture);
    benchmark::DoNotOptimize(file);
    const double t1 = ThreadCpuSeconds();
    DirectJpeg(rows);
    const double t2 = ThreadCpuSeconds();
    if (t2 > t1) ratios.push_back((t1 - t0) / (t2 - t1));
  }
  std::sort(ratios.begin(), ratios.end());
  state.counters["ratio"] = ratios.empty() ? 0 : ratios[ratios.size() / 2];
}
BENCHMARK(BM_JpegSideBySide)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  pvpad::bench::TMedianReporter reporter;
  pvpad::bench::RunBenchmarks(argc, argv, reporter);
  pvpad::bench::PrintFigure("JPEG 1280x720 BitmapToStream vs libjpeg-turbo direct", "%.2fx",
                            reporter.Counter("BM_JpegSideBySide", "ratio"), "<= 1.1x");
  return 0;
}
