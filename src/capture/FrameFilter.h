#pragma once
// Frame filters: between a pen-data parser and the biometric record for the
// serial and first-generation HID pads. The parser adds raw frames; a filter
// queues them, may hold some back or drop some, and releases the rest in order.
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "PVPad.h"
#include "model/DeviceParams.h"
#include "model/DeviceTypes.h"

namespace pvpad {

// Driver option bit that passes every frame through unchanged.
inline constexpr uint32_t kOptionTransparentFrameFilter = PVPAD_OPT_TRANSPARENT_FILTER;

class TFrameFilterBase {
 public:
  explicit TFrameFilterBase(const TDeviceParams& params) : DeviceParams(params) {}
  virtual ~TFrameFilterBase() = default;
  TFrameFilterBase(const TFrameFilterBase&) = delete;
  TFrameFilterBase& operator=(const TFrameFilterBase&) = delete;

  virtual uint32_t GetMinX() const { return 0; }
  virtual uint32_t GetMinY() const { return 0; }
  virtual uint32_t GetMaxX() const { return 3094; }
  virtual uint32_t GetMaxY() const { return 821; }
  virtual void AddFrame(const TDataFrameEx& frame) = 0;
  virtual void OnEndOfLine() {}
  virtual void FinishInput() {}

  bool FramesAvailable() const;
  bool ExtractFrame(TDataFrameEx& frame);
  bool Filter_MinMaxX(const TDataFrameEx& frame) const { return GetMinX() <= frame.x && frame.x <= GetMaxX(); }
  bool Filter_MinMaxY(const TDataFrameEx& frame) const { return GetMinY() <= frame.y && frame.y <= GetMaxY(); }

  const TDeviceParams DeviceParams;

 protected:
  void StoreAndReleaseFrame(const TDataFrameEx& frame);
  void StoreFrameLocked(const TDataFrameEx& frame);

  // Guards the queue and the indexes.
  mutable std::mutex DataCS;
  // Entries from InputIndex on are free; the vector grows amortised and never shrinks.
  std::vector<TDataFrameEx> Frames;
  int InputIndex = 0;       // frames stored
  int AvailableIndex = -1;  // last released frame
  int OutputIndex = 0;      // next frame to hand out
};

// Line-end correction: the last three frames of a line are pen-lift noise.
class TFrameFilterCLE : public TFrameFilterBase {
 public:
  using TFrameFilterBase::TFrameFilterBase;
  void OnEndOfLine() override;
  virtual void OnNewLine() {}

 protected:
  void CorrectLineEndLocked();
  uint32_t LastLineStarted = 0xFFFFFFFF;
  uint32_t LastLineFinished = 0xFFFFFFFF;
};

// Releases every frame at once; corrects line ends when asked.
class TFrameFilterSimple final : public TFrameFilterCLE {
 public:
  using TFrameFilterCLE::TFrameFilterCLE;
  void AddFrame(const TDataFrameEx& frame) override { StoreAndReleaseFrame(frame); }
};

// First-generation HID pads: x range check, the turn-on noise in the corner
// dropped, frames released 20 behind the newest.
class TFrameFilterHID final : public TFrameFilterCLE {
 public:
  explicit TFrameFilterHID(const TDeviceParams& params);
  uint32_t GetMaxX() const override { return FMaxX; }
  uint32_t GetMaxY() const override { return FMaxY; }
  void AddFrame(const TDataFrameEx& frame) override;
  void OnEndOfLine() override;
  void FinishInput() override;

 private:
  static constexpr int kReleaseDistance = 20;
  bool TurnCheckLocked();
  void DropAllLocked();
  bool TurnCheck_Unlocked = false;
  int FCornerChecked = 0;  // stored frames known to lie in the turn-on corner
  uint32_t FMaxX, FMaxY;
};

// Releases every frame at once, no correction.
class TFrameFilterTransparent final : public TFrameFilterBase {
 public:
  using TFrameFilterBase::TFrameFilterBase;
  void AddFrame(const TDataFrameEx& frame) override { StoreAndReleaseFrame(frame); }
};

// The filter for a capture with the given device and driver options.
std::unique_ptr<TFrameFilterBase> CreateFrameFilter(const TDeviceParams& params, uint32_t driverOptions);

}  // namespace pvpad
