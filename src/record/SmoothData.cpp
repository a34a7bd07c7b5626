/*
 * Collects a signature's inked pixels into a raster guarded by the raster lock, either from
 * run-length pad fragments or from pen positions. A scan then gives new pixels point records
 * linked to their inked 8-neighbours, and relaxation moves those points towards smooth strokes.
 * The scan must run before relaxation. The raster version rises with every raster change, so
 * readers can skip a copy they have seen.
 */
#include "record/SmoothData.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <string>

#include "base/FileLog.h"
#include "base/ThreadSafe.h"
#include "state/DriverGlobals.h"

namespace pvpad {
namespace {

constexpr float kMaxMove = 1.5f;  // a point stays this close to where it was inked

// The default rounding: halves to even. A point far off any raster (or no
// number at all) lands at the int range's edge, never in undefined behaviour.
int RoundEven(float v) {
  const float r = std::nearbyint(v);
  if (std::isnan(r)) return 0;
  if (r >= 2147483648.0f) return INT_MAX;
  if (r < -2147483648.0f) return INT_MIN;
  return int(r);
}

}  // namespace

TSmoothData::TSmoothData(int width, int height)
    : FWidth(std::max(width, 0)),
      FHeight(std::max(height, 0)),
      FDecompressor(FWidth, FHeight),
      FPadBitmap(FWidth, FHeight) {
  ResetPoints();
}

void TSmoothData::ResetPoints() {
  // The index map has one entry per raster pixel, all -1 (no point record).
  FCellIndex.assign(size_t(FWidth) * size_t(FHeight), -1);
  FPoints.clear();
  FPointInfoList.clear();
  FPreviousPointInfoListLength = 0;
  std::scoped_lock lock(FPBCS);
  FDecompressor.ApplyOddWidthFix(false);
  FFullScan = true;
}

void TSmoothData::Reinitialize() {
  {
    std::scoped_lock lock(FPBCS);
    FPadBitmap.Clear();
    ++FRasterVersion;
  }
  ResetPoints();
}

void TSmoothData::ApplyOddWidthFix(bool fixEnabled) {
  std::scoped_lock lock(FPBCS);
  FDecompressor.ApplyOddWidthFix(fixEnabled);
}

bool TSmoothData::AddFragment(const uint8_t (&data)[TSigDecompressor::kFieldSize], size_t len, uint32_t startPos) {
  std::scoped_lock lock(FPBCS);
  const bool fresh = FDecompressor.ParseDataRLE(data, FPadBitmap, len, startPos);
  if (fresh) ++FRasterVersion;
  return fresh;
}

bool TSmoothData::AddFrame(const THIDReport03& report) {
  return AddFragment(report.BitmapData, report.BitmapDataLen, report.AddrOfBitmap);
}

int32_t TSmoothData::Assign(uint32_t pixel, float x, float y) {
  // A pixel that already has a record keeps its index, has its positions reset, and is appended to
  // the list again.
  int32_t& index = FCellIndex[pixel];
  if (index < 0) {
    index = int32_t(FPoints.size());
    FPoints.emplace_back();
  }
  TPointInfo& p = FPoints[size_t(index)];
  p.xi = p.xr = x;
  p.yi = p.yr = y;
  FPointInfoList.push_back(index);
  return index;
}

void TSmoothData::AddPixel(float x, float y) {
  // Rounding halves to even, so (3.5, 2.5) lands on pixel (4, 2). A NaN or infinite coordinate is
  // rejected by the check after RoundEven has kept it defined.
  const int rx = RoundEven(x), ry = RoundEven(y);
  if (!(std::isfinite(x) && std::isfinite(y)) || rx < 0 || ry < 0 || rx >= FWidth || ry >= FHeight) return;
  {
    std::scoped_lock lock(FPBCS);
    FPadBitmap.Ink(rx, ry);
    ++FRasterVersion;
  }
  Assign(uint32_t(ry) * uint32_t(FWidth) + uint32_t(rx), x, y);
}

void TSmoothData::Link(int32_t a, int32_t b) {
  auto add = [](TPointInfo& p, int32_t other) {
    const auto end = p.Neighbours.begin() + p.NeighboursCount;
    if (std::find(p.Neighbours.begin(), end, other) != end) return;
    // A link already present is ignored, and no more than eight are kept.
    if (p.NeighboursCount < int32_t(p.Neighbours.size())) p.Neighbours[size_t(p.NeighboursCount++)] = other;
  };
  add(FPoints[size_t(a)], b);
  add(FPoints[size_t(b)], a);
}

void TSmoothData::InitPointInfo() {
  // The list length is remembered first, so the linking loop below visits only points this scan
  // adds.
  FPreviousPointInfoListLength = FPointInfoList.size();
  {
    std::scoped_lock lock(FPBCS);
    std::vector<uint32_t> fresh = FPadBitmap.TakeNewPixels();
    const std::vector<uint8_t>& raw = FPadBitmap.RawData();
    if (FFullScan) {
      FFullScan = false;
      // A full scan ignores the new-pixel list and walks the whole raster column by column, so
      // inked pixels from before a reset get points again.
      fresh.clear();
      for (int x = 0; x < FWidth; ++x)
        for (int y = 0; y < FHeight; ++y)
          if (raw[size_t(y) * size_t(FWidth) + size_t(x)]) fresh.push_back(uint32_t(y) * uint32_t(FWidth) + uint32_t(x));
    } else {
      // The full scan's order: by column, then row.
      const uint32_t w = uint32_t(FWidth);
      std::sort(fresh.begin(), fresh.end(), [w](uint32_t a, uint32_t b) {
        return a % w != b % w ? a % w < b % w : a / w < b / w;
      });
    }
    // A pixel that already has a record gets no new one, so a position from AddPixel keeps its
    // fractional coordinates.
    for (uint32_t pixel : fresh)
      if (FCellIndex[pixel] < 0) Assign(pixel, float(pixel % uint32_t(FWidth)), float(pixel / uint32_t(FWidth)));
  }
  for (size_t i = FPreviousPointInfoListLength; i < FPointInfoList.size(); ++i) {
    const int32_t self = FPointInfoList[i];
    const TPointInfo& p = FPoints[size_t(self)];
    const int cx = RoundEven(p.xi), cy = RoundEven(p.yi);
    // Each new point is linked both ways to every inked pixel in the 3x3 block around its rounded
    // position, clipped at the raster edge, so older points gain links to new ones.
    for (int x = std::max(cx - 1, 0); x <= std::min(cx + 1, FWidth - 1); ++x)
      for (int y = std::max(cy - 1, 0); y <= std::min(cy + 1, FHeight - 1); ++y) {
        const int32_t other = FCellIndex[size_t(y) * size_t(FWidth) + size_t(x)];
        if (other >= 0 && other != self) Link(self, other);
      }
  }
}

void TSmoothData::RelaxPass() {
  for (int32_t index : FPointInfoList) {
    TPointInfo& p = FPoints[size_t(index)];
    if (p.NeighboursCount < 2) continue;
    // The point itself weighs 0.2 and each neighbour 1, so two neighbours give 2.2 before the
    // chain term.
    float sx = 0.2f * p.xr, sy = 0.2f * p.yr, weight = 0.2f;
    for (int32_t k = 0; k < p.NeighboursCount; ++k) {
      const TPointInfo& q = FPoints[size_t(p.Neighbours[size_t(k)])];
      sx += q.xr;
      sy += q.yr;
      weight += 1.0f;
    }
    if (p.NeighboursCount == 2) {
      const TPointInfo& q0 = FPoints[size_t(p.Neighbours[0])];
      const TPointInfo& q1 = FPoints[size_t(p.Neighbours[1])];
      if (q0.NeighboursCount == 2 && q1.NeighboursCount == 2) {
        // A chain: pull onto the line through the neighbours' continuations.
        for (const TPointInfo* q : {&q0, &q1}) {
          const int32_t o = q->Neighbours[0] == index ? q->Neighbours[1] : q->Neighbours[0];
          const TPointInfo& other = FPoints[size_t(o)];
          // 2q - other is where a straight stroke through other and q would put this point; for
          // example, other at x 0 and q at x 1 give x 2.
          sx += 0.5f * (2.0f * q->xr - other.xr);
          sy += 0.5f * (2.0f * q->yr - other.yr);
          weight += 0.5f;
        }
      }
    }
    // The update is in place, so later points of the same pass read neighbours already moved; the
    // clamp keeps each point within 1.5 of where it was inked.
    p.xr = std::clamp(sx / weight, p.xi - kMaxMove, p.xi + kMaxMove);
    p.yr = std::clamp(sy / weight, p.yi - kMaxMove, p.yi + kMaxMove);
  }
}

void TSmoothData::DrawSmooth(bool completely, const TThreadSafeBoolean* stop) {
  InitPointInfo();
  // An incremental call only scans and links; relaxation runs only on a complete call.
  if (!completely) return;
  if (const int pass = RelaxPasses(FSmoothIterations, stop); pass > 0)
    GetFileLog().AddLine("TSmoothData.DrawSmooth: Stop is raised, exiting on iteration " + std::to_string(pass) + ".");
}

std::vector<uint8_t> TSmoothData::RawPixels() const {
  std::scoped_lock lock(FPBCS);
  return FPadBitmap.RawData();
}

bool TSmoothData::PixelAt(int x, int y) const {
  std::scoped_lock lock(FPBCS);
  return FPadBitmap.GetAt(x, y);
}

std::shared_ptr<TSmoothData> PrepareSignatureSmoothData(DriverGlobals& g, int width, int height) {
  if (std::shared_ptr<TSmoothData> current = g.SignatureSmoothData();
      current && current->Width() == width && current->Height() == height) {
    // A read-out may be drawing it: the points have one user at a time.
    std::scoped_lock hold(current->PointsLock());
    current->Reinitialize();
    return current;
  }
  auto made = std::make_shared<TSmoothData>(width, height);
  // A new object of the requested size replaces the driver's one; shared pointers to the old one
  // still keep it alive.
  g.ReplaceSignatureSmoothData(made);
  return made;
}

}  // namespace pvpad
