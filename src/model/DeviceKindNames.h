#pragma once
// The display names of the device kinds (driver string 0).
#include <string>

namespace pvpad {

// "" for a number outside the kinds.
std::string DeviceKindDisplayName(unsigned kind);

}  // namespace pvpad
