#pragma once
// What the options and the capture start ask of the colour pads (kinds 11,
// 12, 14, 15) through the scoped opener of the configured pad.
#include <cstdint>

#include "platform/Bitmap.h"

namespace pvpad {

struct DriverGlobals;
struct TDeviceParams;

// The free transfer RAM of the configured colour pad, cached per kind and
// serial number (0: no answer); logs "GetDeviceFreeSpace: Result = %u".
uint32_t GetDeviceFreeSpace();
// 180 when the configured colour pad is turned, else 0.
int32_t GetDeviceDisplayOrientation();
// The configured colour pad was opened by another program.
bool ConfiguredPadWasOpened();
// Get id 40: the pad's "SignInfoBg.img" (from the pad through its cache, or
// without a pad from the cache), decoded; it becomes SignInfoBackground.
// False (and SignInfoBackground freed) when there is none.
bool LoadSignInfoBackground(DriverGlobals& g, TBitmap& copy);
// IsPadAllowed's check: a colour pad, reached through the scoped opener,
// that another program has open (an error reaching it is logged: not in use).
bool ColourPadInUse(const TDeviceParams& params);
// ResetDevice's command: the reset (252) to the configured HID pad through
// its scoped opener, which is closed again on return. False without such a pad.
bool ResetConfiguredPad();

}  // namespace pvpad
