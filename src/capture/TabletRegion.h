#pragma once
// The tablet state's readers that every tablet-like capture shares: the
// display's angle and the screen region of a TabletPC capture.
#include <cstdint>

#include "model/DeviceKind.h"

namespace pvpad {

struct DriverGlobals;

// The kind and version of the configured settings (none before a start-up).
struct TCaptureKind {
  int Kind = dkNoDevice;
  int32_t Version = 0;
};
TCaptureKind ConfiguredCaptureKind(DriverGlobals& g);

// The angle the TabletPC readers turn their points by: 0, 90, 180 or 270.
int32_t GetTabletAngle();

// setWintabTabletPCRegion after its start-up and its all-zero test: keeps the
// region and, for kinds 2 and 8, maps it onto the tablet.
void ApplyTabletRegion(int32_t x1, int32_t y1, int32_t x2, int32_t y2);

// The orientation of the display to the angle: 0 -> 0, 1 -> 270, 2 -> 180, 3 -> 90.
int32_t AngleOfOrientation(int orientation);

}  // namespace pvpad
