// The bitmap tracer: frames from newly inked raster pixels, their lines and
// times, the read cursor, and the thread's readiness rule.
#include <gtest/gtest.h>

#include <PVPad.h>

#include <chrono>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "base/ThreadSafe.h"
#include "record/BitmapTracer.h"
#include "record/SmoothData.h"
#include "state/DriverGlobals.h"

namespace pvpad {
namespace {

std::vector<uint8_t> Raster(int width, int height, const std::vector<int>& inked) {
  std::vector<uint8_t> r(size_t(width) * size_t(height), 0);
  for (int i : inked) r[size_t(i)] = 1;
  return r;
}

TEST(BitmapTrace, NewPixelsBecomeFramesAtTwiceTheirPosition) {
  TBitmapTracer tracer;
  TBitmapTraceState state;
  tracer.Round(state, Raster(320, 10, {1000}), 320, 10, 5000);
  ASSERT_EQ(tracer.FrameCount(), 1u);
  const TDataFrame f = tracer.GetIndexedFrame(0);
  EXPECT_EQ(f.x, 80);  // 2 x (1000 mod 320)
  EXPECT_EQ(f.y, 6);   // 2 x (1000 div 320)
  EXPECT_EQ(f.z, 255);
  EXPECT_EQ(f.FrameNumber, 0u);
  EXPECT_EQ(f.LineNumber, 0);
  EXPECT_EQ(f.timeCode, 0u);
  // The same pixel again is nothing new; a new one carries the time since the start.
  tracer.Round(state, Raster(320, 10, {1000, 1001}), 320, 10, 5075);
  ASSERT_EQ(tracer.FrameCount(), 2u);
  EXPECT_EQ(tracer.GetIndexedFrame(1).x, 82);
  EXPECT_EQ(tracer.GetIndexedFrame(1).FrameNumber, 1u);
  EXPECT_EQ(tracer.GetIndexedFrame(1).timeCode, 75u);
  // A shorter raster than the state's is read as far as it goes; bytes other than 1 are no ink.
  tracer.Round(state, std::vector<uint8_t>{0, 2, 2}, 320, 10, 5100);
  EXPECT_EQ(tracer.FrameCount(), 2u);
}

TEST(BitmapTrace, ANewLineBeginsPastSquaredDistance100) {
  TBitmapTracer tracer;
  TBitmapTraceState state;
  // Frames (0, 0), (10, 0): squared distance 100, the same line; (22, 0): 144, a new one.
  tracer.Round(state, Raster(40, 2, {0, 5, 11}), 40, 2, 0);
  const std::vector<TDataFrameEx> frames = tracer.Frames();
  ASSERT_EQ(frames.size(), 3u);
  EXPECT_EQ(frames[0].LineNumber, 0u);
  EXPECT_EQ(frames[1].LineNumber, 0u);
  EXPECT_EQ(frames[2].LineNumber, 1u);
  // Across rounds the previous frame is the last one traced.
  tracer.Round(state, Raster(40, 2, {0, 5, 11, 12}), 40, 2, 50);
  EXPECT_EQ(tracer.Frames().back().LineNumber, 1u);
  tracer.Round(state, Raster(40, 2, {0, 5, 11, 12, 40}), 40, 2, 100);  // (0, 2) from (24, 0)
  EXPECT_EQ(tracer.Frames().back().LineNumber, 2u);
}

TEST(BitmapTrace, CursorAndIndexedFrames) {
  TBitmapTracer tracer;
  TBitmapTraceState state;
  EXPECT_FALSE(tracer.FramesAvailable());
  TDataFrame f{};
  f.x = 7;
  EXPECT_FALSE(tracer.GetFrame(f));
  EXPECT_EQ(f.x, 7) << "nothing copied when none is left";
  tracer.Round(state, Raster(8, 1, {1, 2}), 8, 1, 0);
  EXPECT_TRUE(tracer.GetFrame(f));
  EXPECT_EQ(f.x, 2);
  EXPECT_TRUE(tracer.FramesAvailable());
  EXPECT_TRUE(tracer.NextFrame().has_value());
  EXPECT_FALSE(tracer.FramesAvailable());
  EXPECT_EQ(tracer.BiodataLength(), 2u);
  for (const int index : {-1, 2, 1 << 30}) {
    try {
      (void)tracer.GetIndexedFrame(index);
      ADD_FAILURE() << index;
    } catch (const std::out_of_range& e) {
      EXPECT_EQ(std::string(e.what()),
                "TBitmapTracer.GetIndexedFrame: index " + std::to_string(index) + " is out of bounds");
    }
  }
  tracer.Clear();
  EXPECT_EQ(tracer.FrameCount(), 0u);
  EXPECT_FALSE(tracer.FramesAvailable());
}

bool WaitFrames(const TBitmapTracer& tracer, size_t n, int ms) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (tracer.FrameCount() < n) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

TEST(BitmapTraceThread, TracesTheSmoothingRasterUnderTheReadinessRule) {
  DriverGlobals g;
  g.globDataReady = std::make_unique<TThreadSafeBoolean>(false);
  g.DriverOptions = PVPAD_OPT_WAIT_FOR_BITMAP;
  auto data = std::make_shared<TSmoothData>(32, 8);
  data->AddPixel(3, 2);
  g.ReplaceSignatureSmoothData(data);
  TBitmapTracer tracer(&g);
  tracer.Start();
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_EQ(tracer.FrameCount(), 0u) << "with the wait option, none before the raster is ready";
  g.globDataReady->Set(true);
  g.globSE.Mode = 1;
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_EQ(tracer.FrameCount(), 0u) << "none while the display shows an image";
  g.globSE.Mode = 0;
  ASSERT_TRUE(WaitFrames(tracer, 1, 3000));
  EXPECT_EQ(tracer.GetIndexedFrame(0).x, 6);
  EXPECT_EQ(tracer.GetIndexedFrame(0).y, 4);
  tracer.Stop();
  data->AddPixel(5, 2);
  std::this_thread::sleep_for(std::chrono::milliseconds(150));
  EXPECT_EQ(tracer.FrameCount(), 1u) << "a stopped tracer traces nothing; its frames stay";
  // A new start empties the frames and traces the raster afresh.
  tracer.Start();
  EXPECT_EQ(tracer.FrameCount(), 0u);
  ASSERT_TRUE(WaitFrames(tracer, 2, 3000));
  tracer.Stop();
}

}  // namespace
}  // namespace pvpad
