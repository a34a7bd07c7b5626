/*
 * Exercises several platform services on their own: dynamic loading and its error text, CPU
 * feature flags compared with /proc/cpuinfo and forced off, the message box with and without a
 * recording sink, random bytes from the system or an installed source, and TBitmap's row padding
 * and pixel layouts. Some tests swap a process-wide setting (portable flag, message sink, random
 * source) and put the default back before returning, so later tests see the usual behaviour.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <set>
#include <sstream>
#include <thread>

#include "TestEnvironment.h"
#include "platform/Bitmap.h"
#include "platform/CpuFeatures.h"
#include "platform/DynamicLibrary.h"
#include "platform/MessageBox.h"
#include "platform/Random.h"
#include "platform/testing/RecordingMessageSink.h"

namespace pvpad::platform {
namespace {

TEST(DynamicLibrary, OpensAndFindsSymbols) {
  // Starts non-empty so the check below proves that a successful Open clears the text.
  std::string error = "stale";
  auto libc = DynamicLibrary::Open("libc.so.6", &error);
  ASSERT_TRUE(libc) << error;
  EXPECT_EQ(error, "");
  EXPECT_EQ(libc->Path(), "libc.so.6");
  EXPECT_NE(libc->Symbol("strlen"), nullptr);
  EXPECT_EQ(libc->Symbol("no_such_symbol_here"), nullptr);
  EXPECT_EQ(libc->Symbol(nullptr), nullptr);
}

TEST(DynamicLibrary, FailuresCarryTheLoadersText) {
  std::string folder = test::MakeTempFolder("dl");
  std::string notElf = folder + "/libfake.so";
  // The temporary stream writes and closes at the end of this statement, so the file exists before
  // Open is tried.
  std::ofstream(notElf) << "not a library";
  struct Case {
    std::string path, expectedText;
  } cases[] = {
      {folder + "/libmissing.so", "No such file"},
      {notElf, "libfake.so"},
      {"", "empty library path"},
  };
  for (const Case& c : cases) {
    std::string error;
    EXPECT_EQ(DynamicLibrary::Open(c.path, &error), nullptr);
    EXPECT_NE(error.find(c.expectedText), std::string::npos) << error;
  }
  // The error argument is optional; without it the failure must still come back as null.
  EXPECT_EQ(DynamicLibrary::Open(folder + "/libmissing.so"), nullptr);  // no text asked for
}

// /proc/cpuinfo is the kernel's own reading of the same bits.
bool CpuinfoHasFlag(const std::string& flag) {
  std::ifstream in("/proc/cpuinfo");
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("flags", 0) != 0) continue;
    // With no ':' find gives npos, and npos + 1 wraps to 0, so the whole line is split into words.
    std::istringstream words(line.substr(line.find(':') + 1));
    std::string w;
    while (words >> w)
      if (w == flag) return true;
    return false;
  }
  return false;
}

TEST(CpuFeatures, AgreeWithTheKernelAndCanBeForcedOff) {
#if defined(__x86_64__)
  // Each extension is expected only together with SSE4.1, and MULX/ADX only with both bmi2 and
  // adx.
  EXPECT_EQ(CpuHasShaExtensions(), CpuinfoHasFlag("sha_ni") && CpuinfoHasFlag("sse4_1"));
  EXPECT_EQ(CpuHasAesExtensions(), CpuinfoHasFlag("aes") && CpuinfoHasFlag("sse4_1"));
  EXPECT_EQ(CpuHasSse41(), CpuinfoHasFlag("sse4_1"));
  EXPECT_EQ(CpuHasMulxAdx(), CpuinfoHasFlag("bmi2") && CpuinfoHasFlag("adx"));
#endif
  // While forced portable, every feature reports false whatever the CPU has; clearing the flag
  // brings detection back, as the SSE4.1 check after it shows.
  ForcePortable(true);
  EXPECT_FALSE(CpuHasShaExtensions());
  EXPECT_FALSE(CpuHasAesExtensions());
  EXPECT_FALSE(CpuHasSse41());
  EXPECT_FALSE(CpuHasMulxAdx());
  ForcePortable(false);
#if defined(__x86_64__)
  EXPECT_EQ(CpuHasSse41(), CpuinfoHasFlag("sse4_1"));
#endif
}

TEST(MessageBox, WithoutASinkTheDefaultAnswerComesBack) {
  MessageRequest r;
  r.caption = u"Title";
  r.text = u"Text";
  r.buttons = MessageButtons::YesNo;
  r.defaultAnswer = MessageAnswer::No;
  // With no sink installed, ShowMessage gives back the request's default answer.
  EXPECT_EQ(ShowMessage(r), MessageAnswer::No);
}

TEST(MessageBox, RecordingSinkRecordsFromAnyThread) {
  RecordingMessageSink sink;
  {
    // The sink is installed for this block only; leaving the brace restores the previous state.
    ScopedMessageSink use(sink);
    MessageRequest r;
    r.text = u"\u00C4rger";
    r.defaultAnswer = MessageAnswer::Retry;
    // Before AnswerWith is called the sink still answers with the request's default.
    EXPECT_EQ(ShowMessage(r), MessageAnswer::Retry);
    sink.AnswerWith(MessageAnswer::Cancel);
    std::vector<std::thread> threads;
    // Four threads call at once and each must get the set answer; with the call above that makes 5
    // records.
    for (int i = 0; i < 4; ++i) threads.emplace_back([&] { EXPECT_EQ(ShowMessage(r), MessageAnswer::Cancel); });
    for (std::thread& t : threads) t.join();
  }
  EXPECT_EQ(sink.Shown().size(), 5u);
  EXPECT_EQ(sink.shown[0].text, u"\u00C4rger");
  MessageRequest after;
  after.defaultAnswer = MessageAnswer::Yes;
  EXPECT_EQ(ShowMessage(after), MessageAnswer::Yes);  // restored: not recorded any more
  EXPECT_EQ(sink.Shown().size(), 5u);
}

TEST(Random, SystemBytesVaryAndAnInstalledSourceIsUsed) {
  std::vector<uint8_t> a(4096), b(4096);
  RandomBytes(a.data(), a.size());
  RandomBytes(b.data(), b.size());
  EXPECT_NE(a, b);
  std::set<uint8_t> distinct(a.begin(), a.end());
  // Loose check only, so that a real random source never fails it.
  EXPECT_GT(distinct.size(), 200u);  // 4096 random bytes miss almost no value

  struct Counting : RandomSource {
    void Fill(uint8_t* out, size_t size) override {
      // Counting fills 0, 1, 2, … so the bytes show exactly which source produced them.
      for (size_t i = 0; i < size; ++i) out[i] = next++;
    }
    uint8_t next = 0;
  } source;
  InstallRandomSource(&source);
  uint8_t three[3];
  RandomBytes(three, 3);
  // The system source is restored before the checks, so later calls no longer see the counter.
  InstallRandomSource(nullptr);
  EXPECT_EQ(three[0], 0);
  EXPECT_EQ(three[2], 2);
  RandomBytes(nullptr, 10);  // nothing to fill, nothing happens
}

TEST(Bitmap, RowsArePaddedLikeADib) {
  struct Case {
    int width, bpp, stride;
  } cases[] = {{1, 1, 4}, {32, 1, 4}, {33, 1, 8}, {1, 24, 4}, {3, 24, 12}, {5, 24, 16}, {1, 32, 4}, {7, 32, 28}};
  for (const Case& c : cases) {
    TBitmap bmp(c.width, 3, c.bpp);
    EXPECT_EQ(bmp.Stride(), c.stride) << c.width << "x" << c.bpp;
    // Row 2 begins exactly two strides after row 0, so rows lie back to back.
    EXPECT_EQ(bmp.Row(2) - bmp.Row(0), 2 * c.stride);
  }
  // Zero or negative width gives an empty bitmap instead of an exception.
  EXPECT_TRUE(TBitmap(0, 5, 24).Empty());
  EXPECT_TRUE(TBitmap(-3, 5, 1).Empty());
  EXPECT_TRUE(TBitmap().Empty());
  // 8 bpp is refused as an argument, while a size too large to allocate gives length_error.
  EXPECT_THROW(TBitmap(4, 4, 8), std::invalid_argument);
  EXPECT_THROW(TBitmap(100000, 100000, 32), std::length_error);
}

TEST(Bitmap, PixelLayouts) {
  TBitmap rgb(2, 2, 24);
  rgb.SetPixel(1, 1, 0x00112233);  // COLORREF: red 0x33, green 0x22, blue 0x11
  // At 24 bpp a pixel is 3 bytes, so x = 1 starts at offset 3.
  const uint8_t* p = rgb.Row(1) + 3;
  EXPECT_EQ(p[0], 0x11);  // B, G, R in memory
  EXPECT_EQ(p[1], 0x22);
  EXPECT_EQ(p[2], 0x33);
  EXPECT_EQ(rgb.Pixel(1, 1), 0x00112233u);
  EXPECT_EQ(rgb.Pixel(0, 1), 0u);

  TBitmap argb(1, 1, 32);
  // The fourth byte is set beforehand; SetPixel must leave it unchanged and write only the three
  // colour bytes.
  argb.Row(0)[3] = 0x7F;
  argb.SetPixel(0, 0, 0x00ABCDEF);
  EXPECT_EQ(argb.Pixel(0, 0), 0x00ABCDEFu);
  EXPECT_EQ(argb.Row(0)[3], 0x7F);

  TBitmap mono(10, 1, 1);
  mono.SetPixel(0, 0, 0x00FFFFFF);
  mono.SetPixel(9, 0, 0x00C0C0C0);  // light grey is nearer white
  mono.SetPixel(8, 0, 0x00404040);  // dark grey is nearer black
  // Monochrome bits run from the top bit: pixel 0 is 0x80 of byte 0 and pixel 9 is 0x40 of byte 1,
  // while pixel 8 (dark) stays clear.
  EXPECT_EQ(mono.Row(0)[0], 0x80);
  EXPECT_EQ(mono.Row(0)[1], 0x40);
  EXPECT_EQ(mono.Pixel(0, 0), 0x00FFFFFFu);
  EXPECT_EQ(mono.Pixel(1, 0), 0u);
  mono.SetPixel(0, 0, 0);
  EXPECT_EQ(mono.Row(0)[0], 0x00);

  // Outside the picture nothing is read or written.
  rgb.SetPixel(2, 0, 0xFFFFFF);
  rgb.SetPixel(-1, 0, 0xFFFFFF);
  rgb.SetPixel(0, 2, 0xFFFFFF);
  EXPECT_EQ(rgb.Pixel(2, 0), 0u);
  EXPECT_EQ(rgb.Pixel(0, -1), 0u);
  // Row 0, padding included, is still all zero after the writes at x = 2 and x = -1.
  EXPECT_TRUE(std::all_of(rgb.Row(0), rgb.Row(0) + rgb.Stride(), [](uint8_t b) { return b == 0; }));
}

}  // namespace
}  // namespace pvpad::platform
