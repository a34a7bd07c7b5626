#pragma once
// A signature as inked pixels of the pad's raster, relaxed into smooth
// strokes. Layout: one point record a pixel that was ever inked (found through
// a per-pixel index map), neighbours as indices, and the list of points in the
// order they were found (a point added again by AddPixel appears again).
#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "record/HidReport03.h"
#include "record/SigDecompressor.h"

namespace pvpad {

class TThreadSafeBoolean;
struct DriverGlobals;

struct TPointInfo {
  float xi = 0, yi = 0;  // where the pixel was inked
  float xr = 0, yr = 0;  // relaxed position
  int32_t NeighboursCount = 0;
  std::array<int32_t, 8> Neighbours{};  // indices into the point records
};

class TSmoothData {
 public:
  static constexpr int kDefaultSmoothIterations = 1000;

  TSmoothData(int width, int height);
  TSmoothData(const TSmoothData&) = delete;
  TSmoothData& operator=(const TSmoothData&) = delete;

  int Width() const { return FWidth; }
  int Height() const { return FHeight; }
  void SetSmoothIterations(int passes) { FSmoothIterations = passes; }
  int SmoothIterations() const { return FSmoothIterations; }

  // Every point forgotten, the odd-width fix off (the raster stays).
  void ResetPoints();
  // The raster cleared as well.
  void Reinitialize();
  void ApplyOddWidthFix(bool fixEnabled);
  // Decodes a run-length fragment into the raster; true when a pixel was newly set.
  bool AddFragment(const uint8_t (&data)[TSigDecompressor::kFieldSize], size_t len, uint32_t startPos);
  // The fragment of a pen report 03 (its length, at most the field's 43
  // bytes, and its address); true when a pixel was newly set.
  bool AddFrame(const THIDReport03& report);
  // A pen position: the nearest pixel is inked and becomes a point at (x, y).
  void AddPixel(float x, float y);
  // Links the pixels inked since the last scan into points, in column order.
  void InitPointInfo();
  // Scans; when `completely`, runs the relaxation passes (stopping early when
  // `stop` is set, checked every fifth pass).
  void DrawSmooth(bool completely, const TThreadSafeBoolean* stop);
  // One relaxation pass over the list, in place.
  void RelaxPass();
  // `passes` passes with the results of as many RelaxPass calls, on a layout
  // of their own and, for a large signature, on several threads: points of
  // separate strokes never read each other, and within a stroke two steps of
  // which one reads what the other writes keep their order.
  // With `stop`, every fifth pass asks it; returns the pass after which it
  // was found set, 0 when all passes ran.
  int RelaxPasses(int passes, const TThreadSafeBoolean* stop);

  // The point list as the painter reads it (one thread at a time).
  size_t ListLength() const { return FPointInfoList.size(); }
  const TPointInfo& ListPoint(size_t i) const { return FPoints[size_t(FPointInfoList[i])]; }
  // The raster as one byte a pixel, 1 inked, copied under the raster lock.
  std::vector<uint8_t> RawPixels() const;
  // Changes whenever the raster does (a pixel inked, the raster cleared), so
  // a reader can skip a raster it has seen.
  uint64_t RasterVersion() const { return FRasterVersion.load(); }
  bool PixelAt(int x, int y) const;

  // Held by whoever scans, relaxes or paints the points (a preview thread or
  // a read-out), so the point list has one user at a time; taken before the
  // raster lock.
  std::mutex& PointsLock() const { return FPointsCS; }

 private:
  int32_t Assign(uint32_t pixel, float x, float y);
  void Link(int32_t a, int32_t b);

  int FWidth, FHeight;
  TSigDecompressor FDecompressor;
  mutable std::mutex FPointsCS;
  mutable std::mutex FPBCS;  // guards FPadBitmap between the decoder and the scans
  TPadBitmap FPadBitmap;
  std::atomic<uint64_t> FRasterVersion{0};
  std::vector<int32_t> FCellIndex;    // per pixel: its point record, -1 none
  std::vector<TPointInfo> FPoints;    // point records
  std::vector<int32_t> FPointInfoList;
  size_t FPreviousPointInfoListLength = 0;
  bool FFullScan = true;  // the next scan looks at every pixel (after ResetPoints)
  int FSmoothIterations = kDefaultSmoothIterations;
};

// The smoothing data of a signature on a raster of width x height, made
// ready for a new capture: the driver's current one when it has that size
// (cleared), otherwise a new one that replaces it.
std::shared_ptr<TSmoothData> PrepareSignatureSmoothData(DriverGlobals& g, int width, int height);

}  // namespace pvpad
