#pragma once
// The chosen pad's settings string, stored per user in the registry under
// "SOFTWARE\Pennavox\Driver", value "PadSettings".
#include <string>
#include <string_view>

namespace pvpad {

// The stored settings string (8-bit, at most 255 characters), empty when the
// key or value is missing. Logs what it reads; does not start the library.
std::string ReadRegistryPadSettings();
// Stores a settings string; silent, does not start the library. False when
// the registry could not be written.
bool WriteRegistryPadSettings(std::string_view settings);

}  // namespace pvpad
