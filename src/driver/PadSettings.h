#pragma once
// The chosen pad's settings string, stored per user in the registry under
// "SOFTWARE\Pennavox\Driver", value "PadSettings".
#include <cstdint>
#include <string>
#include <string_view>

namespace pvpad {

struct DriverGlobals;

// setCom's and setPadType's work (the settings string's port and type text).
void SetComPort(DriverGlobals& g, uint8_t port);
void SetPadTypeText(DriverGlobals& g, std::string_view type);

// The stored settings string (8-bit, at most 255 characters), empty when the
// key or value is missing. Logs what it reads; does not start the library.
std::string ReadRegistryPadSettings();
// Stores a settings string; silent, does not start the library. False when
// the registry could not be written.
bool WriteRegistryPadSettings(std::string_view settings);

}  // namespace pvpad
