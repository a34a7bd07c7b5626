// Signature smoothing of a 5000-point signature on the 690 x 184 raster: a
// complete redraw (1000 relaxation passes and a full repaint) against the
// 20 ms writing pause that triggers it, and the memory of the smoothing
// structures against one naive 96-byte cell per raster pixel.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <new>
#include <numbers>
#include <vector>

#include "MedianReporter.h"
#include "record/SignaturePalette.h"
#include "record/SmoothBitmap.h"
#include "record/SmoothData.h"

namespace {

// Bytes held through operator new, counted by the replacements below.
std::atomic<int64_t> g_liveBytes{0};

constexpr int kWidth = 690, kHeight = 184, kPoints = 5000;
constexpr double kPauseMs = 20.0;
constexpr double kNaiveCellBytes = 96.0;

// A signature of strokes side by side (they do not touch), each a pen path
// two pixels thick, until exactly kPoints pixels are inked; one byte a pixel.
std::vector<uint8_t> SignatureRaster(int strokes) {
  std::vector<uint8_t> raster(size_t(kWidth) * kHeight, 0);
  int inked = 0;
  auto ink = [&](int x, int y) {
    if (x < 0 || y < 0 || x >= kWidth || y >= kHeight || inked >= kPoints) return;
    uint8_t& p = raster[size_t(y) * kWidth + size_t(x)];
    if (!p) p = 1, ++inked;
  };
  const double pitch = 650.0 / strokes;
  for (int stroke = 0; inked < kPoints && stroke < strokes; ++stroke) {
    const double x0 = 28 + stroke * pitch, phase = stroke * 1.7, turns = 3.0 * 5 / strokes;
    for (double t = 0; t < 1.0 && inked < kPoints; t += 0.0002 / (6 - strokes)) {
      const double x = x0 + (pitch - 20) * t + 8 * std::sin(2 * std::numbers::pi * 5 * t + phase);
      const double y = 92 + 62 * std::sin(2 * std::numbers::pi * turns * t + phase) +
                       18 * std::sin(2 * std::numbers::pi * 11 * t);
      ink(int(x), int(y));
      ink(int(x), int(y) + 1);
    }
  }
  return raster;
}

// The raster as the pad streams it: bands of 8 rows, one byte a column, runs
// of empty columns as 0 and a count, in fragments of the report's 43 bytes.
void Decode(pvpad::TSmoothData& data, const std::vector<uint8_t>& raster) {
  std::vector<uint8_t> stream;
  for (int band = 0; band * 8 < kHeight; ++band)
    for (int x = 0; x < kWidth; ++x) {
      uint8_t column = 0;
      for (int k = 0; k < 8 && band * 8 + k < kHeight; ++k)
        if (raster[size_t(band * 8 + k) * kWidth + size_t(x)]) column |= uint8_t(1u << k);
      stream.push_back(column);
    }
  uint8_t field[pvpad::TSigDecompressor::kFieldSize];
  size_t len = 0;
  uint32_t fieldStart = 0, pos = 0;
  auto flush = [&] {
    if (len) data.AddFragment(field, len, fieldStart);
    len = 0;
  };
  for (size_t i = 0; i < stream.size();) {
    if (len == 0) fieldStart = pos;
    if (stream[i] == 0) {
      size_t run = 0;
      while (i + run < stream.size() && stream[i + run] == 0 && run < 255) ++run;
      if (len + 2 > sizeof field) {
        flush();
        continue;
      }
      field[len++] = 0;
      field[len++] = uint8_t(run);
      i += run, pos += uint32_t(run);
    } else {
      field[len++] = stream[i++];
      ++pos;
    }
    if (len >= sizeof field - 1) flush();
  }
  flush();
}

std::unique_ptr<pvpad::TSmoothData> Signature(int strokes = 5) {
  auto data = std::make_unique<pvpad::TSmoothData>(kWidth, kHeight);
  Decode(*data, SignatureRaster(strokes));
  data->InitPointInfo();
  return data;
}

// Processor time of every thread of the process, in milliseconds.
double ProcessCpuMs() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

void BM_CompleteRedraw(benchmark::State& state) {
  auto data = Signature();
  pvpad::TSmoothBitmap bitmap(kWidth, kHeight, pvpad::GetSignaturePalette());
  double cpuMs = 0;
  for (auto _ : state) {
    const double cpu0 = ProcessCpuMs();
    data->DrawSmooth(true, nullptr);
    bitmap.DrawSmooth(*data, true, nullptr);
    benchmark::DoNotOptimize(bitmap.Bitmap().Row(0));
    cpuMs += ProcessCpuMs() - cpu0;
  }
  state.counters["points"] = double(data->ListLength());
  // The passes' worker threads included: the redraw's whole processor time.
  state.counters["all_threads_cpu_ms"] = benchmark::Counter(cpuMs, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_CompleteRedraw)->Unit(benchmark::kMillisecond)->UseRealTime();

// The parts of it: the passes alone, the repaint alone, and the passes one
// RelaxPass after the other (the plain layout the fast passes replace).
void BM_RelaxationPasses(benchmark::State& state) {
  auto data = Signature();
  for (auto _ : state) data->DrawSmooth(true, nullptr);
}
BENCHMARK(BM_RelaxationPasses)->Unit(benchmark::kMillisecond)->UseRealTime();

// All 5000 points in one stroke: one thread, so its processor time is the
// whole work of the fast layout on one core, whatever the machine's load.
void BM_RelaxationPassesOneStroke(benchmark::State& state) {
  auto data = Signature(1);
  for (auto _ : state) data->DrawSmooth(true, nullptr);
  state.counters["points"] = double(data->ListLength());
}
BENCHMARK(BM_RelaxationPassesOneStroke)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_FullRepaint(benchmark::State& state) {
  auto data = Signature();
  pvpad::TSmoothBitmap bitmap(kWidth, kHeight, pvpad::GetSignaturePalette());
  for (auto _ : state) {
    bitmap.DrawSmooth(*data, true, nullptr);
    benchmark::DoNotOptimize(bitmap.Bitmap().Row(0));
  }
}
BENCHMARK(BM_FullRepaint)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_RelaxPassByPass(benchmark::State& state) {
  auto data = Signature();
  for (auto _ : state)
    for (int i = 0; i < pvpad::TSmoothData::kDefaultSmoothIterations; ++i) data->RelaxPass();
}
BENCHMARK(BM_RelaxPassByPass)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_SmoothingMemory(benchmark::State& state) {
  int64_t bytes = 0;
  for (auto _ : state) {
    const int64_t before = g_liveBytes.load();
    auto data = Signature();
    data->DrawSmooth(true, nullptr);
    bytes = g_liveBytes.load() - before;
    benchmark::DoNotOptimize(data.get());
  }
  state.counters["bytes"] = double(bytes);
  state.counters["naive"] = kNaiveCellBytes * kWidth * kHeight;
}
BENCHMARK(BM_SmoothingMemory)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

// Counting replacements of the global allocation functions: a header in front
// of each block remembers its size.
namespace {
constexpr size_t kHeader = alignof(std::max_align_t);
void* CountedAlloc(size_t size) {
  auto* block = static_cast<unsigned char*>(std::malloc(size + kHeader));
  if (!block) throw std::bad_alloc();
  *reinterpret_cast<size_t*>(block) = size;
  g_liveBytes.fetch_add(int64_t(size));
  return block + kHeader;
}
void CountedFree(void* p) noexcept {
  if (!p) return;
  auto* block = static_cast<unsigned char*>(p) - kHeader;
  g_liveBytes.fetch_sub(int64_t(*reinterpret_cast<size_t*>(block)));
  std::free(block);
}
}  // namespace

void* operator new(size_t size) { return CountedAlloc(size); }
void* operator new[](size_t size) { return CountedAlloc(size); }
void operator delete(void* p) noexcept { CountedFree(p); }
void operator delete[](void* p) noexcept { CountedFree(p); }
void operator delete(void* p, size_t) noexcept { CountedFree(p); }
void operator delete[](void* p, size_t) noexcept { CountedFree(p); }

int main(int argc, char** argv) {
  pvpad::bench::TMedianReporter reporter;
  pvpad::bench::RunBenchmarks(argc, argv, reporter);
  const double redrawMs = reporter.RealTime("BM_CompleteRedraw/real_time");
  pvpad::bench::PrintFigure("smoothing complete redraw of 5000 points vs 20 ms pause", "%.2fx", redrawMs / kPauseMs,
                            "<= 1x");
  if (redrawMs > 0)
    pvpad::bench::PrintFigure("smoothing complete redraw margin left in the pause", "%.1f ms", kPauseMs - redrawMs,
                              ">= 0 ms", true);
  std::printf("smoothing complete redraw processor time, all threads: %.1f ms (one core's share of the pause: %.2fx)\n",
              reporter.Counter("BM_CompleteRedraw/real_time", "all_threads_cpu_ms"),
              reporter.Counter("BM_CompleteRedraw/real_time", "all_threads_cpu_ms") / kPauseMs);
  std::printf("smoothing parts (processor time): passes %.1f ms on this thread, repaint %.1f ms; one stroke on one "
              "thread %.1f ms; one RelaxPass after the other %.1f ms\n",
              reporter.CpuTime("BM_RelaxationPasses/real_time"), reporter.CpuTime("BM_FullRepaint/real_time"),
              reporter.CpuTime("BM_RelaxationPassesOneStroke/real_time"), reporter.CpuTime("BM_RelaxPassByPass/real_time"));
  const double bytes = reporter.Counter("BM_SmoothingMemory/iterations:3", "bytes");
  pvpad::bench::PrintFigure("smoothing memory vs naive 96-byte cells", "%.3fx",
                            bytes / (kNaiveCellBytes * kWidth * kHeight), "<= 0.25x");
  return 0;
}
