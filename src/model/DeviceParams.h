#pragma once
// The parameter record of one device and its description line.
#include <cstdint>
#include <string>
#include <string_view>

#include "model/DeviceKind.h"
#include "model/DeviceTypes.h"

namespace pvpad {

// Port numbers the pad search stores for devices that have no serial port.
inline constexpr int32_t kPortWintabDevice = 0x10000000;
inline constexpr int32_t kPortHidDigitizer = 0x10000001;
inline constexpr int32_t kPortPadLibrary = 0x10000002;

struct TDeviceParams {
  TDeviceKind Kind = dkNoDevice;
  int32_t PortNumber = 1;
  std::string DeviceName;  // 8-bit
  bool HasLCD = false;
  bool HasID = false;
  TPadId DeviceID{};
  int32_t DeviceVersion = 1;
  uint8_t OEMType = 0;  // 255 not detected, 0 unknown, 1 maker firmware, 2 OEM family
  uint32_t HID_VID = 0;
  uint32_t HID_PID = 0;
  uint32_t HID_Usage = 0;
  std::string UniqueID;  // 8-bit

  bool operator==(const TDeviceParams&) const = default;
};

void SetDefaultDeviceParams(TDeviceParams& params);

std::string OEMTypeText(int oemType);
// The description line without the log around it.
std::string DeviceParamsText(std::string_view prefix, const TDeviceParams& params);
// Writes the description line when the log is on.
void LogDeviceParams(std::string_view prefix, const TDeviceParams& params);

}  // namespace pvpad
