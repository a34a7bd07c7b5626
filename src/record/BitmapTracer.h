#pragma once
// Frames of an encrypted pad traced from its ink raster: every 50 ms the
// pixels inked since the last look become frames of their own (x and y at
// twice the raster's pixel, pressure 255), in raster order. The frame-by-frame
// read-out and getBioDataArray of an encrypted pad's capture read these.
//
// Locks: TraceLock guards the traced frames and the read cursor; it is a
// leaf (the raster is copied before it is taken).
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "model/DeviceTypes.h"
#include "platform/Event.h"

namespace pvpad {

struct DriverGlobals;
class TSmoothData;

// What one trace thread remembers between rounds: the raster as last seen and
// the counters of the frames it made.
class TBitmapTraceState {
 public:
  // Squared distance (in frame units) above which a new frame starts a new line.
  static constexpr int32_t kNewLineDistance2 = 100;

  // A round on a raster of width x height (one byte a pixel, 1 inked,
  // row-major), `nowMs` on the tick clock: the frames of the newly inked
  // pixels are appended to `out`. The first round, and one on a raster of
  // another size, starts over with `nowMs` as the start time.
  void Round(const std::vector<uint8_t>& raster, int width, int height, uint32_t nowMs,
             std::vector<TDataFrameEx>& out);
  // Starts over on a raster of width x height at `nowMs`.
  void Begin(int width, int height, uint32_t nowMs);
  bool Started() const { return FWidth > 0 && FHeight > 0; }
  int Width() const { return FWidth; }
  int Height() const { return FHeight; }

 private:
  int FWidth = 0, FHeight = 0;
  std::vector<uint8_t> FBitmap;
  uint32_t frameindex = 0;
  uint32_t lineNumber = 0;
  uint32_t FStartTime = 0;
  bool FHavePrevious = false;
  int32_t FPrevX = 0, FPrevY = 0;
};

class TBitmapTracer {
 public:
  static constexpr uint32_t kRoundMs = 50;

  // `g` gives the raster (its smoothing data) and the readiness rule; null:
  // no thread ever runs (rounds are then fed by hand).
  explicit TBitmapTracer(DriverGlobals* g = nullptr) : G(g) {}
  ~TBitmapTracer();
  TBitmapTracer(const TBitmapTracer&) = delete;
  TBitmapTracer& operator=(const TBitmapTracer&) = delete;

  // Empties the frames, cursor 0, and (re)starts the trace thread, which
  // takes the raster size and start time of the capture now starting.
  void Start();
  // Ends and joins the trace thread; the frames stay for the read-out.
  void Stop();
  // Empties the frames and the cursor (the thread goes on).
  void Clear();

  // One round by hand (tests): as the thread does, appended under TraceLock.
  void Round(TBitmapTraceState& state, const std::vector<uint8_t>& raster, int width, int height, uint32_t nowMs);

  size_t FrameCount() const;
  size_t BiodataLength() const { return FrameCount(); }
  bool FramesAvailable() const;
  // Frames the cursor has not passed yet.
  size_t UnreadCount() const;
  // The frame at the cursor, which advances; none when none is left.
  std::optional<TDataFrameEx> NextFrame();
  bool GetFrame(TDataFrame& frame);
  // Throws std::out_of_range "TBitmapTracer.GetIndexedFrame: index %d is out of bounds".
  TDataFrame GetIndexedFrame(int32_t index) const;
  std::vector<TDataFrameEx> Frames() const;

 private:
  void Execute();
  // The raster to trace now, when the readiness rule lets a round run.
  // `seen`: the raster version of the last round, which a round of an
  // unchanged raster skips.
  bool ReadyRaster(TBitmapTraceState& state, std::vector<uint8_t>& raster, int& width, int& height,
                   std::shared_ptr<TSmoothData>& last, uint64_t& seen) const;

  DriverGlobals* G;
  mutable std::mutex TraceLock;  // leaf: the frames and FCurFrameNum
  std::vector<TDataFrameEx> globTracedBiodata;
  size_t FCurFrameNum = 0;

  std::mutex FThreadCS;  // Start and Stop against each other
  platform::Event FStop{true, false};
  std::thread FTraceThread;
};

}  // namespace pvpad
