#pragma once
// The quick check whether the pad of a settings string is present.
#include <cstdint>
#include <string>

#include "model/DeviceKind.h"

namespace pvpad {

// True when the pad `settings` names is there; may rewrite `settings` (at
// most `capacity` characters) with what it found. `filter` (when not empty)
// limits the kinds looked at.
// TODO(pad search): the search on every port and family with the device ids;
// this stand-in confirms a serial pad on its stored port only (type and
// identity compared) and finds nothing elsewhere.
bool FastFindPad(std::string& settings, int32_t capacity, TDeviceKindSet filter);

}  // namespace pvpad
