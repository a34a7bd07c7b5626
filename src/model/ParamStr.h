#pragma once
// The settings string: one line of 8-bit text that carries a TDeviceParams
// between runs, hosts and the library's parts.
//   1-15   DeviceID, five fields of three decimal digits
//   16-18  port field
//   19-    device part: "Wintab: " name, "HID: " name " (VID/PID/Usage/UniqueID)", or the serial type string
//   ";filter=k1,k2..."  optional kind list, written by hosts only
#include <string>
#include <string_view>

#include "model/DeviceParams.h"

namespace pvpad {

// Where the device part begins (0-based): after the identity and the port field.
inline constexpr size_t kParamStrDevicePart = 18;

inline constexpr std::string_view NoPadSettings = "000000000000000001no pad";

// Stands for the characters that would split a settings string when read back.
inline constexpr char kSettingsReplacementChar = '_';

// Device-reported text (names, serial numbers) as it is stored in a settings
// string: ";" and "(" become kSettingsReplacementChar.
std::string SettingsSafeText(std::string_view text);
// A UniqueID (a HID serial number) as it is stored: SettingsSafeText, and the
// reader's kind keywords "wintab" and "tabletpc" broken by a "-". The HID code
// applies it to a device's serial number before comparing it with a stored one.
std::string SettingsSafeUniqueID(std::string_view text);
// Whether two HID serial numbers name the same pad: compared as they are
// stored, so a pad found again by its stored UniqueID matches its raw serial.
bool SameUniqueID(std::string_view a, std::string_view b);

// The settings string of a device; empty when the record cannot be written
// (a serial port number outside 0..999).
std::string DeviceParamsToParamStr(const TDeviceParams& params);

}  // namespace pvpad
