#pragma once
// The HID digitizer the driver reads as a pad.
namespace pvpad {

class THIDTablet {
 public:
  THIDTablet() = default;
  THIDTablet(const THIDTablet&) = delete;
  THIDTablet& operator=(const THIDTablet&) = delete;
};

}  // namespace pvpad
