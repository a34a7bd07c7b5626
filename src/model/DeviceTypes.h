#pragma once
// Plain records that travel between the devices, the biometric record and the
// exported API. Layouts match the exported C forms.
#include <array>
#include <cstdint>

#include "PVPad.h"

namespace pvpad {

// The pad identity: five bytes; all zero means the device has none. (The
// exported API's PIDType carries the same five bytes.)
using TPadId = std::array<uint8_t, 5>;

// The exported API's records are the driver's own.
using ::GMTStampType;  // years are counted from 2000
using ::TDataFrame;
using ::TDataFrameEx;
using ::TSensorSize;
static_assert(sizeof(GMTStampType) == 6 && sizeof(TSensorSize) == 12);
static_assert(sizeof(TDataFrame) == 20 && sizeof(TDataFrameEx) == 24);

inline TPadId ToPadId(const ::PIDType& pid) {
  TPadId id;
  for (size_t i = 0; i < id.size(); ++i) id[i] = pid.bytes[i];
  return id;
}
inline ::PIDType ToPIDType(const TPadId& id) {
  ::PIDType pid{};
  for (size_t i = 0; i < id.size(); ++i) pid.bytes[i] = id[i];
  return pid;
}

// Edges inclusive where the record says so.
struct TRect {
  int32_t Left = 0, Top = 0, Right = 0, Bottom = 0;
  bool operator==(const TRect&) const = default;
};

}  // namespace pvpad

// Value comparison of the exported records, for the driver and its tests.
inline bool operator==(const GMTStampType& a, const GMTStampType& b) {
  return a.years == b.years && a.months == b.months && a.days == b.days && a.hours == b.hours &&
         a.minutes == b.minutes && a.seconds == b.seconds;
}
inline bool operator==(const TSensorSize& a, const TSensorSize& b) {
  return a.MinX == b.MinX && a.MinY == b.MinY && a.MaxX == b.MaxX && a.MaxY == b.MaxY &&
         a.HorizDPI == b.HorizDPI && a.VertDPI == b.VertDPI;
}
inline bool operator==(const TDataFrameEx& a, const TDataFrameEx& b) {
  return a.x == b.x && a.y == b.y && a.z == b.z && a.FrameNumber == b.FrameNumber &&
         a.LineNumber == b.LineNumber && a.timeCode == b.timeCode;
}
