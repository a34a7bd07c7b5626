// The capture path of a serial pad on a long recorded stream, fed in the
// chunks a port delivers: receive parser, delay buffer, frame filter and the
// append to the biometric record; log off, no canvas.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <mutex>
#include <string>

#include "MedianReporter.h"
#include "capture/FrameFilter.h"
#include "devices/serial/IdentityMask.h"
#include "devices/serial/ReceiveParser.h"
#include "model/DeviceParams.h"
#include "record/BioData.h"
#include "serial/SerialFrames.h"
#include "state/DriverGlobals.h"

namespace {

using namespace pvpad;

const virt::PadIdentity kPid{0x12, 0x34, 0x56, 0x78, 0x1A};
constexpr int kLines = 100, kPointsPerLine = 200;
constexpr size_t kChunk = 64;  // what a port hands over at a time at full rate

void Append(std::string& s, const virt::SerialFrame& f) { s.append(f.begin(), f.end()); }

// Type answer, identity frame, then the pen frames of every line, from the
// virtual pad's encoder.
std::string RecordedStream() {
  std::string s = "Pennavox ZPadUSB * V3.10\r\nPennavox ZPadUSB * V3.10\r\nPennavox ZPadUSB * V3.10\r\n";
  Append(s, virt::EncodeIdentityFrame(kPid, kSerialIdentityMask));
  int timer = 0;
  for (int line = 1; line <= kLines; ++line)
    for (int i = 0; i < kPointsPerLine; ++i, ++timer) {
      virt::PenSample sample;
      sample.X = uint16_t(2100 + (i * 7) % 1900);
      sample.Y = uint16_t(2200 + (i * 5) % 1800);
      sample.Pressure = uint8_t(20 + i % 100);
      sample.Timer = uint16_t(timer & 0x3FFF);
      sample.Line = uint8_t(line);
      Append(s, virt::EncodePenFrame(sample, kPid, 0x85));
    }
  s += std::string(13, '\0');
  return s;
}

void BM_SerialCapture(benchmark::State& state) {
  const std::string stream = RecordedStream();
  DriverGlobals g;
  g.BioDataLock = std::make_unique<std::mutex>();
  g.CanvasLock = std::make_unique<std::mutex>();
  g.globBioData = std::make_unique<TBioData>();
  TDeviceParams params;
  params.Kind = dkPennavox;
  TSerialReceiveParser parser(g);
  size_t frames = 0;
  for (auto _ : state) {
    g.globFrameFilter = CreateFrameFilter(params, g.DriverOptions);
    g.globBioData->ClearFrames();
    {
      std::scoped_lock hold(g.ValueLock);
      g.globPID = {};
    }
    parser.OnStartReadFoo();
    parser.OnStartRead2();
    for (size_t at = 0; at < stream.size(); at += kChunk)
      parser.Receive(std::string_view(stream).substr(at, kChunk));
    frames += g.globBioData->InputFrames.size();
    benchmark::DoNotOptimize(g.globBioData->InputFrames.data());
  }
  state.counters["frames_per_second"] = benchmark::Counter(double(frames), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_SerialCapture)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  pvpad::bench::TMedianReporter reporter;
  pvpad::bench::RunBenchmarks(argc, argv, reporter);
  const double fps = reporter.Counter("BM_SerialCapture", "frames_per_second");
  pvpad::bench::PrintFigure("serial capture path", "%.0f frames/s", fps, ">= 1000000 frames/s");
  // The line itself carries at most 115200 / 10 bits / 12 bytes = 960 frames a second.
  constexpr double kLineFramesPerSecond = 115200.0 / 10 / 12;
  pvpad::bench::PrintFigure("serial capture path vs the 115200 baud line", "%.0fx", fps / kLineFramesPerSecond,
                            ">= 1042x");
  return 0;
}
