#pragma once
// Per-device resources (cached pictures) and run-time values.
namespace pvpad {

class TDeviceResourcesHolder {
 public:
  TDeviceResourcesHolder() = default;
  TDeviceResourcesHolder(const TDeviceResourcesHolder&) = delete;
  TDeviceResourcesHolder& operator=(const TDeviceResourcesHolder&) = delete;
};

class TDeviceRuntimeParamsHolder {
 public:
  TDeviceRuntimeParamsHolder() = default;
  TDeviceRuntimeParamsHolder(const TDeviceRuntimeParamsHolder&) = delete;
  TDeviceRuntimeParamsHolder& operator=(const TDeviceRuntimeParamsHolder&) = delete;
};

}  // namespace pvpad
