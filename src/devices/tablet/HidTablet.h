#pragma once
// The HID digitizer the driver reads as a pad.
#include "model/DeviceTypes.h"

namespace pvpad {

// TODO(HID digitizers): the digitizer reader; until then no digitizer is found.
class THIDTablet {
 public:
  THIDTablet() = default;
  THIDTablet(const THIDTablet&) = delete;
  THIDTablet& operator=(const THIDTablet&) = delete;

  // Prepares the reader for a capture.
  void Init() {}
  bool FindDigitizer() { return false; }
  void StartCapture() {}
  void StopCapture() {}
  TSensorSize SensorSize() const { return {}; }
};

}  // namespace pvpad
