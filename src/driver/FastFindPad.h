#pragma once
// The quick check whether the pad of a settings string is present.
#include <cstdint>
#include <string>

#include "model/DeviceKind.h"

namespace pvpad {

// True when the pad `settings` names is there: a Wintab device always, a HID
// pad when it answers, a serial pad when a pad of its type and identity
// answers on any port (its stored port is probed first). A serial pad found
// rewrites `settings` (at most `capacity` characters) and sets the driver's
// OEM family. `kinds` (when not empty) limits the kinds looked at.
bool FastFindPad(std::string& settings, int32_t capacity, TDeviceKindSet kinds);

}  // namespace pvpad
