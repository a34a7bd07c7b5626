/*
 * Holds a signature's samples as two parallel arrays: the frames as the pad delivered them, and
 * the same frames mapped into OutputRect. SetInputDevice and Fit recompute the zoom, offsets and
 * source minimums through PrepareTransformationParams. Fit also rebuilds every output frame, while
 * AddInputFrame transforms only the new frame with the parameters already in place. In tmFit mode
 * the source box is the sensor box; otherwise it is ImageBounds. The text produced for drawing
 * rounds output coordinates half to even.
 */
#include "record/BioData.h"

#include <cmath>

#include "model/PadDimension.h"

namespace pvpad {

// Only exact halves take the special path: 2.5 becomes 2*round(1.25) = 2, 3.5 becomes
// 2*round(1.75) = 4, and -2.5 becomes -2; every other value uses std::round.
int64_t RoundHalfEven(double v) {
  const double r = std::round(v);  // halves away from zero
  if (std::fabs(v - std::trunc(v)) == 0.5) return static_cast<int64_t>(2.0 * std::round(v / 2.0));
  return static_cast<int64_t>(r);
}

// The zoom, offsets and minimums are left alone, so frames added after Clear are transformed with
// the last parameters until SetInputDevice or Fit runs.
void TBioData::Clear() {
  ClearFrames();
  InputDeviceType = dkNoDevice;
  InputDeviceVersion = 0;
  Pad255 = false;
  FTransformationMode = tmFit;
  FBioDataHasPadDimension = false;
  ImageBounds = {};
  OutputRect = {};
  PID = {};
  GMTStamp = {};
  SensorSize = {};
}

void TBioData::ClearFrames() {
  InputFrames.clear();
  OutputFrames.clear();
}

// Frames already stored keep their old output coordinates; only Fit rebuilds them.
void TBioData::SetInputDevice(TDeviceKind type, int32_t version) {
  InputDeviceType = type;
  InputDeviceVersion = version;
  TPadDimension d;
  GetPadDimensions(type, version, d);
  PadDimensionToSensorSize(d, SensorSize);
  PrepareTransformationParams();
}

// Edges are inclusive and the sizes are computed in 64 bits. With rect 0..99 and border 10, twice
// the border is 20 < 100, so OutputRect becomes 10..89. With border 60, 120 is not below 100, so
// the whole rectangle is kept.
void TBioData::Fit(const TRect& rect, int32_t border) {
  const int64_t width = int64_t{rect.Right} - rect.Left + 1;
  const int64_t height = int64_t{rect.Bottom} - rect.Top + 1;
  const int64_t twice = 2 * int64_t{border};
  OutputRect = rect;
  if (twice < width && twice < height) {
    OutputRect.Left += border;
    OutputRect.Top += border;
    OutputRect.Right -= border;
    OutputRect.Bottom -= border;
  }
  PrepareTransformationParams();
  RebuildOutputFrames();
}

void TBioData::RebuildOutputFrames() {
  // Resizing first keeps OutputFrames exactly as long as InputFrames, index for index.
  OutputFrames.resize(InputFrames.size());
  for (size_t i = 0; i < InputFrames.size(); ++i) OutputFrames[i] = TransformFrame(InputFrames[i]);
}

void TBioData::AddInputFrame(const TDataFrameEx& frame, TOutputBioDataItem* transformed) {
  InputFrames.push_back(frame);
  OutputFrames.push_back(TransformFrame(frame));
  if (transformed) *transformed = OutputFrames.back();
}

void TBioData::AddInputOldFrame(const TDataFrame& f, TOutputBioDataItem* transformed) {
  TDataFrameEx e{};
  // Passing through int32_t keeps a negative coordinate as the same 32-bit pattern, which
  // TransformFrame's signed difference then reads back as negative.
  e.x = static_cast<uint32_t>(int32_t{f.x});
  e.y = static_cast<uint32_t>(int32_t{f.y});
  e.z = f.z;
  e.FrameNumber = f.FrameNumber;
  e.LineNumber = f.LineNumber;
  e.timeCode = f.timeCode;
  AddInputFrame(e, transformed);
}

// OutputRect, the mode and the transformation fields stay at a fresh record's values.
std::unique_ptr<TBioData> TBioData::CloneInput() const {
  auto c = std::make_unique<TBioData>();
  c->ImageBounds = ImageBounds;
  c->InputDeviceType = InputDeviceType;
  c->InputDeviceVersion = InputDeviceVersion;
  c->PID = PID;
  c->GMTStamp = GMTStamp;
  c->Pad255 = Pad255;
  c->FBioDataHasPadDimension = FBioDataHasPadDimension;
  c->SensorSize = SensorSize;
  c->InputFrames = InputFrames;
  // Output side of a fresh record: one untransformed item per frame keeps the two arrays in step.
  c->RebuildOutputFrames();
  return c;
}

void TBioData::ExtendImageBounds(int32_t x, int32_t y) {
  if (x < ImageBounds.Left) ImageBounds.Left = x;
  if (y < ImageBounds.Top) ImageBounds.Top = y;
  if (x > ImageBounds.Right) ImageBounds.Right = x;
  if (y > ImageBounds.Bottom) ImageBounds.Bottom = y;
}

void TBioData::RecalcImageBounds() {
  ImageBounds = kEmptyImageBounds;
  // Starting from inverted bounds lets the first point set all four sides. With no frames, the
  // bounds stay inverted, with Left greater than Right.
  for (const TDataFrameEx& f : InputFrames) ExtendImageBounds(static_cast<int32_t>(f.x), static_cast<int32_t>(f.y));
}

// Example: a sensor of 0..9999 by 0..5999 at 1000 DPI each way is 10 by 6 inches, and an output of
// 0..499 square gives ratios of 83.3 for height and 50 for width. Width limits, so zoomX = zoomY =
// 0.05, offsetX = 0, and offsetY = RoundHalfEven(500 - 300) / 2 = 100, which centres the image
// vertically.
void TBioData::PrepareTransformationParams() {
  const double outW = double(int64_t{OutputRect.Right} - OutputRect.Left + 1);
  const double outH = double(int64_t{OutputRect.Bottom} - OutputRect.Top + 1);
  double srcW, srcH;
  if (FTransformationMode == tmFit) {
    srcW = double(int64_t{SensorSize.MaxX} - SensorSize.MinX + 1);
    srcH = double(int64_t{SensorSize.MaxY} - SensorSize.MinY + 1);
    TransformMinX = SensorSize.MinX;
    TransformMinY = SensorSize.MinY;
  } else {
    srcW = double(int64_t{ImageBounds.Right} - ImageBounds.Left + 1);
    srcH = double(int64_t{ImageBounds.Bottom} - ImageBounds.Top + 1);
    TransformMinX = ImageBounds.Left;
    TransformMinY = ImageBounds.Top;
  }
  double aspect = 1, physW = 0, physH = 0;
  if (SensorSize.HorizDPI > 0 && SensorSize.VertDPI > 0) {
    aspect = double(SensorSize.HorizDPI) / SensorSize.VertDPI;
    physW = srcW / SensorSize.HorizDPI;
    physH = srcH / SensorSize.VertDPI;
  }
  // Missing or non-positive DPI, or an empty or NaN source size, sets zoom and offsets to zero,
  // which maps every frame to 0, 0.
  if (!(physW > 0) || !(physH > 0)) {
    TransformZoomX = TransformZoomY = 0;
    TransformOffsetX = TransformOffsetY = 0;
    return;
  }
  // The axis with the smaller output-per-inch ratio limits the scale. The other zoom is derived
  // through the DPI aspect, so physical proportions are kept and the spare space is split evenly
  // on both sides.
  if (outH / physH >= outW / physW) {
    TransformZoomX = outW / srcW;
    TransformZoomY = TransformZoomX * aspect;
    TransformOffsetX = OutputRect.Left;
    TransformOffsetY = static_cast<int32_t>(RoundHalfEven(outH - srcH * TransformZoomY) / 2 + OutputRect.Top);
  } else {
    TransformZoomY = outH / srcH;
    TransformZoomX = TransformZoomY / aspect;
    TransformOffsetY = OutputRect.Top;
    TransformOffsetX = static_cast<int32_t>(RoundHalfEven(outW - srcW * TransformZoomX) / 2 + OutputRect.Left);
  }
}

TOutputBioDataItem TBioData::TransformFrame(const TDataFrameEx& in) const {
  TOutputBioDataItem out;
  // Differences as 32-bit signed values, as the pads' coordinates wrap.
  const auto dx = static_cast<int32_t>(in.x - static_cast<uint32_t>(TransformMinX));
  const auto dy = static_cast<int32_t>(in.y - static_cast<uint32_t>(TransformMinY));
  // For example, x = 5 with TransformMinX = 10 wraps to 0xFFFFFFFB, reads back as -5, and lands 5
  // zoomed units left of the offset.
  out.x = dx * TransformZoomX + TransformOffsetX;
  out.y = dy * TransformZoomY + TransformOffsetY;
  out.z = in.z;
  out.FrameNumber = in.FrameNumber;
  out.LineNumber = in.LineNumber;
  out.TimeCode = in.timeCode;
  return out;
}

// Two frames give text like "x12y40l1x13y41l1p"; an empty record gives "p".
std::string TBioData::GetDrawData() const {
  std::string s;
  for (const TOutputBioDataItem& o : OutputFrames) {
    s += 'x';
    s += std::to_string(RoundHalfEven(o.x));
    s += 'y';
    s += std::to_string(RoundHalfEven(o.y));
    s += 'l';
    s += std::to_string(o.LineNumber);
  }
  s += 'p';
  return s;
}

void TBioData::GetDeviceTime(TSystemTime& t) const {
  t = {};
  // The stamp's year counts from 2000; the day of week and the milliseconds stay zero.
  t.wYear = static_cast<uint16_t>(GMTStamp.years + 2000);
  t.wMonth = GMTStamp.months;
  t.wDay = GMTStamp.days;
  t.wHour = GMTStamp.hours;
  t.wMinute = GMTStamp.minutes;
  t.wSecond = GMTStamp.seconds;
}

std::string TakeBioDataString(TBioData& data) {
  // The text is taken before Clear, which then empties the whole record, including the device,
  // identity and stamp.
  std::string text = data.GetAsString();
  data.Clear();
  return text;
}

}  // namespace pvpad
