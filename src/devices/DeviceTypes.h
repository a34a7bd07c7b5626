#pragma once
// Plain records that travel between the devices, the biometric record and the
// exported API. Layouts match the exported C forms.
#include <array>
#include <cstdint>

namespace pvpad {

// The pad identity: five bytes; all zero means the device has none.
using PIDType = std::array<uint8_t, 5>;

// Time stamp of a signature; years are counted from 2000.
struct GMTStampType {
  uint8_t years = 0, months = 0, days = 0, hours = 0, minutes = 0, seconds = 0;
  bool operator==(const GMTStampType&) const = default;
};
static_assert(sizeof(GMTStampType) == 6);

// Sensor box and resolution of an input device.
struct TSensorSize {
  uint16_t MinX = 0, MinY = 0, MaxX = 0, MaxY = 0;
  uint16_t HorizDPI = 0, VertDPI = 0;
  bool operator==(const TSensorSize&) const = default;
};
static_assert(sizeof(TSensorSize) == 12);

// A pen sample in the host's 20-byte form.
struct TDataFrame {
  int16_t x = 0;
  int16_t y = 0;
  uint8_t z = 0;
  uint8_t fill1[3] = {};
  uint32_t FrameNumber = 0;
  uint8_t LineNumber = 0;
  uint8_t fill2[3] = {};
  uint32_t timeCode = 0;
};
static_assert(sizeof(TDataFrame) == 20);

// A pen sample as delivered by a producer (24 bytes).
struct TDataFrameEx {
  uint32_t x = 0, y = 0, z = 0, FrameNumber = 0, LineNumber = 0, timeCode = 0;
  bool operator==(const TDataFrameEx&) const = default;
};
static_assert(sizeof(TDataFrameEx) == 24);

// Edges inclusive where the record says so.
struct TRect {
  int32_t Left = 0, Top = 0, Right = 0, Bottom = 0;
  bool operator==(const TRect&) const = default;
};

}  // namespace pvpad
