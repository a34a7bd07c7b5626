#pragma once
// Pen area, resolution and display size per device group. The table is
// process-wide: the Wintab start records the tablet area it set up in it.
#include <array>
#include <cstdint>

#include "model/DeviceKind.h"
#include "model/DeviceTypes.h"
#include "model/PadDimensionRows.h"

namespace pvpad {

// The HID digitizer's pen area and resolution (kinds 7 and 8); the digitizer
// code installs it. Without one the row reads all zero.
struct TDigitizerDimension {
  int32_t MaxX = 0, MaxY = 0;
  uint16_t XDPI = 0, YDPI = 0;
};
using TDigitizerDimensionSource = TDigitizerDimension (*)();
void SetDigitizerDimensionSource(TDigitizerDimensionSource source);

void GetPadDimensions(int kind, int32_t version, TPadDimension& dimension);
void SetPadDimensions(int kind, int32_t version, const TSensorSize& sensorSize);
// Smallest minima and largest maxima of the rows as they stand, DPI 1, no display.
TPadDimension UnionPadDimension();
void PadDimensionToSensorSize(const TPadDimension& dimension, TSensorSize& sensorSize);
void SwapSensorAxes(TSensorSize& sensorSize);
// Back to the rows every process starts with; for tests.
void ResetPadDimensions();

}  // namespace pvpad
