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
// Driver string 5: upper-case hexadecimal SHA-256 of the pad's public key; empty without one.
std::string PadPublicKeyHash();
// Driver string 6: the firmware text; empty without a pad.
std::string PadFirmwareText();
bool ReadPadFirmwareVersion(THidInputVGEncryptedFirmwareVersion& version);
bool ReadPadClock(PVSystemTime& time);
// Writes the clock only for the access code whose MD5 matches the build's digest.
void WritePadClock(const std::string& accessCode, const PVSystemTime& time);

// SetDriverLong 23, 24, 25, 48, 55 to a pad of the family; nothing without one.
void SetPadLong(uint32_t id, intptr_t value);
// Turns the display by 0 or 180 degrees; other angles send nothing.
void TurnDeviceDisplay(int32_t degrees);
// The pad's serial number, at most maxLength characters (zero-terminated
// text: it ends at a zero byte); false without a pad or answer (1000 ms).
bool ReadPadSerialNumber(uint8_t maxLength, std::string& serial);
// Driver string 2: the release the pad reports ("2.15"); without a pad the
// configured DeviceVersion.
std::string PadProductVersionText();

}  // namespace pvpad
