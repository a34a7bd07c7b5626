#pragma once
// Replays a biometric record's output frames as strokes: one-unit steps
// along each move, a point drawn at each step. The smooth drawer collects the
// points in a TSmoothData of its own and paints them as the live preview does.
#include <cstdint>
#include <memory>

#include "model/DeviceTypes.h"

namespace pvpad {

class TBioData;
class TBitmap;
class TSmoothData;
struct TOutputBioDataItem;

class TBioDataDrawerBase {
 public:
  // The record is not owned; it must not change while it is replayed.
  explicit TBioDataDrawerBase(const TBioData& ABioData, uint32_t AColor = 0) : FBioData(ABioData), FColor(AColor) {}
  virtual ~TBioDataDrawerBase() = default;
  TBioDataDrawerBase(const TBioDataDrawerBase&) = delete;
  TBioDataDrawerBase& operator=(const TBioDataDrawerBase&) = delete;

  // From the first frame; in real time each frame waits until its time code
  // has passed since now, otherwise every frame is drawn at once.
  virtual void BeginReplay(bool Realtime);
  // Draws the frames that are due; true while frames remain (call again later).
  bool Tick();

 protected:
  virtual void DrawPoint(int32_t z, float x, float y) = 0;
  uint32_t Color() const { return FColor; }

 private:
  void DrawFrame(const TOutputBioDataItem& frame);
  void DrawStrokeTo(int32_t z, float x, float y);

  const TBioData& FBioData;
  size_t FCurrentFrame = 0;
  uint32_t FStartTime = 0;  // tick count
  bool FRealtime = false, FFirstFrame = true;
  uint32_t FOldLineNumber = 0;
  float FSaveX = 0, FSaveY = 0;
  uint32_t FColor;
};

class TBioDataDrawerSmooth final : public TBioDataDrawerBase {
 public:
  // The raster is OutputRect.Right x OutputRect.Bottom of the record: callers
  // fit the record to a rectangle at 0, 0 first.
  explicit TBioDataDrawerSmooth(const TBioData& ABioData, uint32_t AColor = 0);
  ~TBioDataDrawerSmooth() override;

  // Replays every frame, smooths the points and paints them onto `clip` of
  // `canvas` (clipped to it); Realtime has no effect here.
  void Draw(TBitmap& canvas, const TRect& clip, bool Realtime);
  const TSmoothData& SmoothData() const { return *FSmoothData; }

 protected:
  void DrawPoint(int32_t z, float x, float y) override;

 private:
  std::unique_ptr<TSmoothData> FSmoothData;
};

}  // namespace pvpad
