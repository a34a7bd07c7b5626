#pragma once
// The biometric data of the current signature: the samples as delivered, the
// same samples in the host's output rectangle, the pad identity, the time
// stamp and the sensor box. No lock of its own: callers hold BioDataLock.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "model/DeviceKind.h"
#include "model/DeviceTypes.h"

namespace pvpad {

// A sample transformed into output pixels.
struct TOutputBioDataItem {
  double x = 0, y = 0;
  uint32_t z = 0, FrameNumber = 0, LineNumber = 0, TimeCode = 0;
  bool operator==(const TOutputBioDataItem&) const = default;
};

using TFramesEx = std::vector<TDataFrameEx>;

enum TBioDataTransformationMode : uint8_t { tmFit, tmStretch };

// Windows SYSTEMTIME layout.
struct TSystemTime {
  uint16_t wYear = 0, wMonth = 0, wDayOfWeek = 0, wDay = 0;
  uint16_t wHour = 0, wMinute = 0, wSecond = 0, wMilliseconds = 0;
};

class TBioData {
 public:
  TBioData() { Clear(); }

  // Empties everything but the transformation fields and the unparsed tail.
  void Clear();
  void ClearFrames();
  // Takes the sensor box of the kind's pad dimensions.
  void SetInputDevice(TDeviceKind type, int32_t version);
  // Fits the output to the rectangle, less a border where it leaves room.
  void Fit(const TRect& rect, int32_t border);
  void AddInputFrame(const TDataFrameEx& frame, TOutputBioDataItem* transformed = nullptr);
  void AddInputOldFrame(const TDataFrame& frame, TOutputBioDataItem* transformed = nullptr);
  // The input side only; the caller owns the copy.
  std::unique_ptr<TBioData> CloneInput() const;
  void RecalcImageBounds();
  void PrepareTransformationParams();
  TOutputBioDataItem TransformFrame(const TDataFrameEx& frame) const;

  // The text record ("x..y..z..f..l..t..p..g..b d.." and the tail).
  std::string GetAsString() const;
  // Replaces the record's contents from a text record. Throws std::runtime_error
  // with the reader's text on malformed input; the record is then unchanged.
  void Parse(std::u16string_view bd);
  // Same, for text that is already 8-bit.
  void ParseAnsi(std::string_view bd);
  // "x..y..l.." per output frame, then "p".
  std::string GetDrawData() const;
  void GetDeviceTime(TSystemTime& time) const;

  void SetTransformationMode(TBioDataTransformationMode mode) { FTransformationMode = mode; }
  bool HasPadDimension() const { return FBioDataHasPadDimension; }
  int32_t _TransformOffsetX() const { return TransformOffsetX; }
  int32_t _TransformOffsetY() const { return TransformOffsetY; }

  TDeviceKind InputDeviceType = dkNoDevice;
  int32_t InputDeviceVersion = 0;
  int32_t TransformOffsetX = 0, TransformOffsetY = 0;
  int32_t TransformMinX = 0, TransformMinY = 0;
  double TransformZoomX = 0, TransformZoomY = 0;
  TBioDataTransformationMode FTransformationMode = tmFit;
  bool FBioDataHasPadDimension = false;
  TFramesEx InputFrames;
  std::vector<TOutputBioDataItem> OutputFrames;
  TSensorSize SensorSize{};
  TPadId PID{};
  GMTStampType GMTStamp{};
  bool Pad255 = false;  // the pressure of this capture has 256 levels
  TRect ImageBounds;
  TRect OutputRect;
  std::string UnparsedTail;

 private:
  void ExtendImageBounds(int32_t x, int32_t y);
  void RebuildOutputFrames();
};

// Bounds that any point extends.
inline constexpr TRect kEmptyImageBounds{2147483647, 2147483647, -2147483647 - 1, -2147483647 - 1};

// Nearest integer, halves to even.
int64_t RoundHalfEven(double v);

// The text record of the data, then the data cleared: reading the text consumes the capture.
std::string TakeBioDataString(TBioData& data);

}  // namespace pvpad
