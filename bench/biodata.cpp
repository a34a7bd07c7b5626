// The text record of a 10 000-frame signature: writing it against formatting
// every section with std::to_chars into one buffer, and reading it (with its
// UTF-16 conversion) against narrowing the text and reading every section back
// with std::from_chars.
#include <benchmark/benchmark.h>

#include <charconv>
#include <cstdio>
#include <string>

#include "MedianReporter.h"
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

const std::string& Text() {
  static const std::string text = Record().GetAsString();
  return text;
}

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

// Every section of the record with std::to_chars into one buffer: the frames,
// identity, stamp, 256-level mark, sensor box and tail, as the writer does.
void BM_ToCharsBaseline(benchmark::State& state) {
  const TBioData& r = Record();
  for (auto _ : state) {
    std::string s(r.InputFrames.size() * 66 + 128, '\0');
    char* p = s.data();
    char* end = s.data() + s.size();
    auto put = [&](char letter, uint32_t v) {
      *p++ = letter;
      p = std::to_chars(p, end, v).ptr;
    };
    for (const TDataFrameEx& f : r.InputFrames) {
      put('x', f.x);
      put('y', f.y);
      put('z', f.z);
      put('f', f.FrameNumber);
      put('l', f.LineNumber);
      put('t', f.timeCode);
    }
    for (size_t i = 0; i < r.PID.size(); ++i) put(i ? '-' : 'p', r.PID[i]);
    const GMTStampType& g = r.GMTStamp;
    const char stampLetters[] = "g:: ..";
    const uint32_t stamp[] = {g.hours, g.minutes, g.seconds, g.days, g.months, g.years};
    for (size_t i = 0; i < 6; ++i) put(stampLetters[i], stamp[i]);
    if (r.Pad255) *p++ = 'b';
    const TSensorSize& b = r.SensorSize;
    const uint32_t box[] = {b.MinX, b.MinY, b.MaxX, b.MaxY, b.HorizDPI, b.VertDPI};
    for (size_t i = 0; i < 6; ++i) put(i ? '-' : 'd', box[i]);
    s.resize(p - s.data());
    s += r.UnparsedTail;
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

// The same UTF-16 text narrowed to 8 bits (after the check for non-ASCII text
// that Parse makes), then every section read back with std::from_chars.
void BM_FromCharsBaseline(benchmark::State& state) {
  const std::u16string& text16 = Text16();
  for (auto _ : state) {
    char16_t all = 0;
    for (char16_t c : text16) all |= c;
    if (all >= 0x80) state.SkipWithError("the record is ASCII");
    std::string text(text16.size(), '\0');
    for (size_t i = 0; i < text16.size(); ++i) text[i] = static_cast<char>(text16[i]);
    pvpad::TFramesEx frames;
    frames.reserve(text.size() / 12);
    const char* p = text.data();
    const char* end = p + text.size();
    while (p < end && *p == 'x') {
      TDataFrameEx f{};
      for (uint32_t* v : {&f.x, &f.y, &f.z, &f.FrameNumber, &f.LineNumber, &f.timeCode})
        p = std::from_chars(p + 1, end, *v).ptr;
      frames.push_back(f);
    }
    uint32_t trailer[5 + 6 + 6] = {};
    size_t n = 0;
    for (; n < 11 && p < end; ++n) p = std::from_chars(p + 1, end, trailer[n]).ptr;  // identity, stamp
    const bool pad255 = p < end && *p == 'b';
    if (pad255) ++p;
    for (; n < 17 && p < end; ++n) p = std::from_chars(p + 1, end, trailer[n]).ptr;  // sensor box
    benchmark::DoNotOptimize(frames.data());
    benchmark::DoNotOptimize(trailer);
    benchmark::DoNotOptimize(pad255);
  }
}
BENCHMARK(BM_FromCharsBaseline);

}  // namespace

int main(int argc, char** argv) {
  // Processor time on both sides of each ratio.
  pvpad::bench::TMedianReporter reporter;
  pvpad::bench::RunBenchmarks(argc, argv, reporter);
  pvpad::bench::PrintFigure("biodata GetAsString vs to_chars (10000 frames)", "%.2fx",
                            reporter.CpuRatio("BM_GetAsString", "BM_ToCharsBaseline"), "<= 2x");
  pvpad::bench::PrintFigure("biodata Parse vs from_chars (10000 frames)", "%.2fx",
                            reporter.CpuRatio("BM_Parse", "BM_FromCharsBaseline"), "<= 2x");
  return 0;
}
