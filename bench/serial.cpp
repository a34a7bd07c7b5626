// The capture path of a serial pad on a long recorded stream, fed in the
// chunks a port delivers: receive parser, delay buffer, frame filter and the
// append to the biometric record; log off, no canvas.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <mutex>
#include <string>

#include "capture/FrameFilter.h"
#include "devices/serial/IdentityMask.h"
#include "devices/serial/ReceiveParser.h"
#include "model/DeviceParams.h"
#include "record/BioData.h"
#include "state/DriverGlobals.h"

namespace {

using namespace pvpad;

// The identity sent in the identity frame, which also masks the first five data bytes of every pen
// frame.
constexpr uint8_t kPid[5] = {0x12, 0x34, 0x56, 0x78, 0x1A};
constexpr int kLines = 100, kPointsPerLine = 200;
constexpr size_t kChunk = 64;  // what a port hands over at a time at full rate

// Builds one 12-byte frame: 0x55, 0, the flag, eight data bytes, and a checksum. Data bytes 0 to 4
// are XORed with mask when one is given. The checksum is the low 7 bits of the flag plus the
// unmasked data bytes.
void Append(std::string& s, uint8_t flag, const uint8_t (&d)[8], const uint8_t* mask) {
  uint8_t sum = flag;
  for (uint8_t b : d) sum = uint8_t(sum + b);
  s += char(0x55);
  s += char(0);
  s += char(flag);
  for (int k = 0; k < 8; ++k) s += char(k < 5 && mask ? d[k] ^ mask[k] : d[k]);
  s += char(sum & 0x7F);
}

// Type answer, identity frame, then the pen frames of every line.
std::string RecordedStream() {
  // The type answer three times, then one identity frame and 20000 pen frames: 78 + 20001 × 12 +
  // 13 = 240103 bytes.
  std::string s = "Pennavox ZPadUSB * V3.10\r\nPennavox ZPadUSB * V3.10\r\nPennavox ZPadUSB * V3.10\r\n";
  uint8_t id[8] = {};
  // The identity frame carries kPid XORed with kSerialIdentityMask and is appended without a frame
  // mask.
  for (int k = 0; k < 5; ++k) id[k] = uint8_t(kPid[k] ^ uint8_t(kSerialIdentityMask[size_t(k)]));
  Append(s, 0xC6, id, nullptr);
  int timer = 0;
  for (int line = 1; line <= kLines; ++line)
    for (int i = 0; i < kPointsPerLine; ++i, ++timer) {
      // Coordinates cycle inside fixed ranges, counted back from 4096; i = 0 gives vx = 1996 and
      // vy = 1896. Each is sent as its low 7 bits and then 0x10 with bits 7 to 10, so 1996 becomes
      // 76 and 0x1F.
      const int vx = 4096 - (2100 + (i * 7) % 1900), vy = 4096 - (2200 + (i * 5) % 1800);
      const uint8_t d[8] = {uint8_t(vx & 0x7F), uint8_t(0x10 | ((vx >> 7) & 0x0F)), uint8_t(vy & 0x7F),
                            uint8_t(0x10 | ((vy >> 7) & 0x0F)), uint8_t(20 + i % 100), uint8_t(timer & 0x7F),
                            uint8_t((timer >> 7) & 0x7F), uint8_t(line)};
      Append(s, 0x85, d, kPid);
    }
  s += std::string(13, '\0');
  return s;
}

// The stream is built once. Every iteration starts from a fresh frame filter, an empty frame list
// and a cleared identity, so each pass parses the whole recording from the same state.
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
    // The 240103 bytes arrive as 3751 full chunks and one of 39 bytes; substr clips the last one.
    for (size_t at = 0; at < stream.size(); at += kChunk)
      parser.Receive(std::string_view(stream).substr(at, kChunk));
    // Summed over all iterations. kIsRate divides the counter by the run's time, giving frames a
    // second.
    frames += g.globBioData->InputFrames.size();
    benchmark::DoNotOptimize(g.globBioData->InputFrames.data());
  }
  state.counters["frames_per_second"] = benchmark::Counter(double(frames), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_SerialCapture)->Unit(benchmark::kMillisecond);

// Keeps the frames_per_second value of the last run that reports it, for the line main prints.
class TRecordingReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& r : runs)
      if (auto it = r.counters.find("frames_per_second"); it != r.counters.end()) fps = it->second.value;
    ConsoleReporter::ReportRuns(runs);
  }
  double fps = 0;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  TRecordingReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  // Printed from the value the reporter recorded during the run.
  std::printf("bench: serial capture path: %.0f frames/s (target >= 1000000 frames/s)\n", reporter.fps);
  benchmark::Shutdown();
  return 0;
}
