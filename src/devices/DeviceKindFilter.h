#pragma once
// Restricts the device kinds that may be used.
namespace pvpad {

class TDeviceKindFilter {
 public:
  TDeviceKindFilter() = default;
};

}  // namespace pvpad
