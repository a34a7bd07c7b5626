// The text record of a 10 000-frame signature: writing it against formatting
// the same numbers with std::to_chars into one buffer, and reading it (with its
// UTF-16 conversion) against reading the numbers back with std::from_chars.
#include <benchmark/benchmark.h>

#include <charconv>
#include <cstdio>
#include <map>
#include <string>

#include "record/BioData.h"

namespace {

using pvpad::TBioData;
using pvpad::TDataFrameEx;

constexpr int kFrames = 10000;

const TBioData& Record() {
  static const TBioData record = [] {
    TBioData d;
    uint32_t t = 0;
    for (int i = 0; i < kFrames; ++i) {
      t += 7;
      d.AddInputFrame({static_cast<uint32_t>(400 + (i * 37) % 3600), static_cast<uint32_t>(900 + (i * 53) % 2400),
                       static_cast<uint32_t>(i % 256), static_cast<uint32_t>(i), static_cast<uint32_t>(1 + i / 500),
                       t});
    }
    d.PID = {12, 34, 56, 78, 90};
    d.GMTStamp = {13, 7, 3, 14, 5, 9};
    d.Pad255 = true;
    d.SensorSize = {0, 0, 4040, 3300, 1, 1};
    return d;
  }();
  return record;
}

// Formatted once and cached. BM_FromCharsBaseline reads these narrow bytes, while Text16 widens
// the same text for BM_Parse.
const std::string& Text() {
  static const std::string text = Record().GetAsString();
  return text;
}

// Each char is widened to one char16_t, so the two texts match unit for unit only while the record
// text holds single-byte characters.
const std::u16string& Text16() {
  static const std::u16string text(Text().begin(), Text().end());
  return text;
}

void BM_GetAsString(benchmark::State& state) {
  for (auto _ : state) {
    std::string s = Record().GetAsString();
    benchmark::DoNotOptimize(s.data());
  }
}
BENCHMARK(BM_GetAsString);

void BM_ToCharsBaseline(benchmark::State& state) {
  const TBioData& r = Record();
  for (auto _ : state) {
    // Sized for the worst case: six numbers of at most 10 digits plus one 'x' each is 66 bytes per
    // frame, plus 64 spare. to_chars therefore never runs out of room, and the string is cut back
    // to the bytes written afterwards.
    std::string s(r.InputFrames.size() * 66 + 64, '\0');
    char* p = s.data();
    char* end = s.data() + s.size();
    for (const TDataFrameEx& f : r.InputFrames) {
      for (uint32_t v : {f.x, f.y, f.z, f.FrameNumber, f.LineNumber, f.timeCode}) {
        *p++ = 'x';
        p = std::to_chars(p, end, v).ptr;
      }
    }
    s.resize(p - s.data());
    benchmark::DoNotOptimize(s.data());
  }
}
BENCHMARK(BM_ToCharsBaseline);

void BM_Parse(benchmark::State& state) {
  const std::u16string& text = Text16();
  for (auto _ : state) {
    TBioData d;
    d.Parse(text);
    benchmark::DoNotOptimize(d.InputFrames.data());
  }
}
BENCHMARK(BM_Parse);

void BM_FromCharsBaseline(benchmark::State& state) {
  const std::string& text = Text();
  for (auto _ : state) {
    pvpad::TFramesEx frames;
    frames.reserve(kFrames);
    const char* p = text.data();
    const char* end = p + text.size();
    // Reads six numbers per frame, skipping one character before each, for as long as the next
    // character is 'x'. It stops at the first other character or at the end of the text.
    while (p < end && *p == 'x') {
      TDataFrameEx f{};
      for (uint32_t* v : {&f.x, &f.y, &f.z, &f.FrameNumber, &f.LineNumber, &f.timeCode})
        p = std::from_chars(p + 1, end, *v).ptr;
      frames.push_back(f);
    }
    benchmark::DoNotOptimize(frames.data());
  }
}
BENCHMARK(BM_FromCharsBaseline);

// Keeps each run's time per iteration for the summary lines.
class TRecordingReporter : public benchmark::ConsoleReporter {
 public:
  // Keeps the adjusted real (wall) time under each run's name, so a later run with the same name
  // replaces an earlier one. The console output is unchanged.
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& r : runs) times[r.benchmark_name()] = r.GetAdjustedRealTime();
    ConsoleReporter::ReportRuns(runs);
  }
  std::map<std::string, double> times;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  TRecordingReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  // std::map::operator[] inserts zero for an unknown name, so a missing or zero baseline makes the
  // printed ratio 0.00 rather than dividing by zero.
  auto ratio = [&](const char* a, const char* b) {
    const double tb = reporter.times[b];
    return tb > 0 ? reporter.times[a] / tb : 0.0;
  };
  std::printf("bench: biodata GetAsString vs to_chars (10000 frames): %.2fx (target <= 2x)\n",
              ratio("BM_GetAsString", "BM_ToCharsBaseline"));
  std::printf("bench: biodata Parse vs from_chars (10000 frames): %.2fx (target <= 2x)\n",
              ratio("BM_Parse", "BM_FromCharsBaseline"));
  benchmark::Shutdown();
  return 0;
}
