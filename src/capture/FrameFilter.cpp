/*
 * Holds the frame queue behind every filter, plus the line-end trimming and the turn-on-noise
 * handling. Frames sit in one vector with three indexes guarded by DataCS. InputIndex counts the
 * stored frames, AvailableIndex marks the last released one, and ExtractFrame hands frames out
 * from OutputIndex, so OutputIndex never passes AvailableIndex + 1. The HID filter keeps its
 * newest frames back so that a line end can still trim them, and it drops everything while only
 * corner frames have arrived.
 */
#include "capture/FrameFilter.h"

#include <algorithm>

#include "base/FileLog.h"
#include "model/PadDimension.h"

namespace pvpad {

namespace {
// Turn-on noise of the first-generation pads lies in this corner.
constexpr uint32_t kCornerMinX = 2530;
constexpr uint32_t kCornerMaxY = 520;
bool InTurnOnCorner(const TDataFrameEx& f) { return f.x >= kCornerMinX && f.y <= kCornerMaxY; }
}  // namespace

// True when a frame has been released but not yet handed out; while nothing is released
// AvailableIndex is -1, so the answer is false.
bool TFrameFilterBase::FramesAvailable() const {
  std::scoped_lock lock(DataCS);
  return AvailableIndex >= OutputIndex;
}

bool TFrameFilterBase::ExtractFrame(TDataFrameEx& frame) {
  std::scoped_lock lock(DataCS);
  if (AvailableIndex < OutputIndex) return false;
  frame = Frames[OutputIndex++];
  return true;
}

void TFrameFilterBase::StoreFrameLocked(const TDataFrameEx& frame) {
  // After a trim or a drop the vector is longer than InputIndex, so old slots are overwritten
  // before it grows.
  if (static_cast<size_t>(InputIndex) < Frames.size())
    Frames[InputIndex] = frame;
  else
    Frames.push_back(frame);
  ++InputIndex;
}

void TFrameFilterBase::StoreAndReleaseFrame(const TDataFrameEx& frame) {
  std::scoped_lock lock(DataCS);
  StoreFrameLocked(frame);
  AvailableIndex = InputIndex - 1;
}

void TFrameFilterCLE::OnEndOfLine() {
  std::scoped_lock lock(DataCS);
  CorrectLineEndLocked();
}

void TFrameFilterCLE::CorrectLineEndLocked() {
  const int n = InputIndex;
  if (n <= 4) return;
  const uint32_t line = Frames[n - 1].LineNumber;
  if (line == LastLineFinished) return;
  if (Frames[n - 2].LineNumber != line || Frames[n - 3].LineNumber != line || Frames[n - 4].LineNumber != line)
    return;
  int newInput = n - 3;
  if (AvailableIndex > newInput) GetFileLog().AddLine("TFrameFilter.OnEndOfLine: abnormal internal state.");
  // Frames already handed out cannot be taken back: keep them stored, so the
  // read position stays behind the write position and no later frame is lost.
  newInput = std::max(newInput, OutputIndex);
  InputIndex = newInput;
  AvailableIndex = InputIndex - 1;
  LastLineFinished = line;
}

TFrameFilterHID::TFrameFilterHID(const TDeviceParams& params) : TFrameFilterCLE(params) {
  TPadDimension d;
  GetPadDimensions(dkVireoGlyphV1, 1, d);
  FMaxX = static_cast<uint32_t>(d.Size[2] - 5);
  FMaxY = static_cast<uint32_t>(d.Size[3] - 5);
}

bool TFrameFilterHID::TurnCheckLocked() {
  // True while nothing is released and every stored frame lies in the corner; the first frame
  // outside it ends the check for good. The clamp follows InputIndex down after a trim or a drop.
  if (TurnCheck_Unlocked || AvailableIndex >= 0) return false;
  FCornerChecked = std::min(FCornerChecked, InputIndex);
  for (; FCornerChecked < InputIndex; ++FCornerChecked) {
    if (!InTurnOnCorner(Frames[FCornerChecked])) {
      TurnCheck_Unlocked = true;
      return false;
    }
  }
  return true;
}

void TFrameFilterHID::AddFrame(const TDataFrameEx& frame) {
  if (!Filter_MinMaxX(frame)) return;
  std::scoped_lock lock(DataCS);
  // The previous line has ended: its corner noise is dropped, or its end is trimmed, before the
  // new line's first frame is stored.
  if (InputIndex > 0 && Frames[InputIndex - 1].LineNumber != frame.LineNumber) {
    if (TurnCheckLocked())
      DropAllLocked();
    else
      CorrectLineEndLocked();
  }
  StoreFrameLocked(frame);
  if (frame.LineNumber != LastLineStarted) OnNewLine();
  // Releases all but the newest frames. Example: with 25 stored and AvailableIndex below 5, it
  // becomes 5, so frames 6 to 24 stay held for a possible trim.
  if (!TurnCheckLocked() && AvailableIndex + kReleaseDistance < InputIndex)
    AvailableIndex = InputIndex - kReleaseDistance;
}

void TFrameFilterHID::OnEndOfLine() {
  std::scoped_lock lock(DataCS);
  if (TurnCheckLocked())
    DropAllLocked();  // the turn-on noise goes
  else
    CorrectLineEndLocked();
}

void TFrameFilterHID::DropAllLocked() {
  InputIndex = 0;
  FCornerChecked = 0;
}

void TFrameFilterHID::FinishInput() {
  OnEndOfLine();
  // No frame follows: what the delay still holds back is released, so a short
  // last stroke is not lost.
  std::scoped_lock lock(DataCS);
  if (!TurnCheckLocked()) AvailableIndex = InputIndex - 1;
}

std::unique_ptr<TFrameFilterBase> CreateFrameFilter(const TDeviceParams& params, uint32_t driverOptions) {
  // The transparent option wins over the pad kind.
  if (driverOptions & kOptionTransparentFrameFilter) return std::make_unique<TFrameFilterTransparent>(params);
  if (PadHidKinds.Contains(params.Kind)) return std::make_unique<TFrameFilterHID>(params);
  return std::make_unique<TFrameFilterSimple>(params);
}

}  // namespace pvpad
