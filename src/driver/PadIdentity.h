#pragma once
// The pad identity: getPID's work and GetDeviceID, which decides for a found
// pad whether its identity must be exchanged and runs the exchange for it.
#include "model/DeviceParams.h"
#include "state/DriverGlobals.h"

namespace pvpad {

// getPID: the identity of the configured pad into `pid`; False when a pad
// with an identity did not confirm it.
bool GetPadIdentity(TPadId& pid);

// For a found pad: True when it needs no exchange or the exchange succeeded.
// The driver's pad type text, display flag, options, port and configured
// device are as before afterwards; globPID keeps the identity exchanged.
bool GetDeviceID(const TDeviceParams& params);

// Whether the HID keys store holds keys for the pad of this serial number.
bool HidPadKeysStored(const std::string& uniqueId);

}  // namespace pvpad
