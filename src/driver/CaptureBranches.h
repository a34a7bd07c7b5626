#pragma once
// The device branches of a capture's start and stop, one per device family;
// capture control picks the branch by the configured kind.
#include <cstdint>

namespace pvpad {

struct DriverGlobals;
struct TDeviceParams;
struct TPadDimension;

// Each answers whether the device is open and capturing.
bool StartSerialCapture(DriverGlobals& g, const TDeviceParams& params, const TPadDimension& dimension);
bool StartWintabCapture(DriverGlobals& g);
bool StartHidCapture(DriverGlobals& g, const TDeviceParams& params, const TPadDimension& dimension);

// A serial pad with a display gets TLCDHLV2 over TLCDV2 on globComm, others the placeholders.
void InstallSerialDisplay(DriverGlobals& g, const TPadDimension& dimension);
// A serial pad's end: the display's after-sign logo (with `showLogo`), then CloseP.
void CloseSerialCapture(DriverGlobals& g, bool showLogo);
// A HID pad's end: logo mode, close, the object back to the factory.
void CloseHidCapture(DriverGlobals& g, int kind, int32_t lParam);

}  // namespace pvpad
