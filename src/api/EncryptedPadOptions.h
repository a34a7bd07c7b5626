#pragma once
// The driver values and device information read from or sent to an
// encrypted HID pad through a scoped opener: each opens the configured pad
// when nobody has it open and closes it again.
#include <PVPad.h>

#include <cstdint>
#include <string>

namespace pvpad {

struct DriverGlobals;

// GetDriverLong 30 (status), 39 (bitmap parameters), 42 (status record); 0 without a pad.
intptr_t EncryptedPadLong(DriverGlobals& g, uint32_t id);
// SetDriverLong 44: the display's brightness.
void SetPadBrightness(intptr_t value);
// Driver string 6: the firmware text; empty without a pad.
std::string PadFirmwareText();
bool ReadPadFirmwareVersion(THidInputVGEncryptedFirmwareVersion& version);
bool ReadPadClock(PVSystemTime& time);
// Writes the clock only for the access code whose MD5 matches the build's digest.
void WritePadClock(const std::string& accessCode, const PVSystemTime& time);

}  // namespace pvpad
