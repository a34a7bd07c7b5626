#pragma once
// The pad-identity exchanges of getPID and SetAESKey: a worker and its owner
// (TSyncPidTF) over the capture exports.
#include <cstdint>

#include "driver/SyncPidThread.h"

namespace pvpad {

// The capture start, stopRead and the identity wait, as the workers call them.
TPidCaptureOps PadIdCaptureOps();
// getPID with a configured pad that has an identity: True when the pad
// confirmed it; kinds 9 to 17 answer False at once (they confirm nothing).
bool ConfirmPadIdentity();
// SetAESKey after its size check: the key written to the configured
// first-generation pad and, when the pad took it, stored for its UniqueID.
bool WriteHidPadKey(const uint8_t* key, uint8_t size);

}  // namespace pvpad
