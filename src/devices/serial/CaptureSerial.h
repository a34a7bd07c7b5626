#pragma once
// The serial pads' capture: the wrapper's capture port opened for a capture
// and closed with the pad's close sequence.
#include <cstdint>

namespace pvpad {

struct DriverGlobals;
struct TDeviceParams;
struct TPadDimension;
struct TSerialFamilyServices;
class TSerialPort;
class TWrapper;

// Answers whether the port is open and capturing.
bool StartSerialCapture(DriverGlobals& g, TWrapper* wrapper, const TDeviceParams& params, const TPadDimension& dimension);
// A serial pad with a display gets TLCDHLV2 over TLCDV2 on the capture port, others the placeholders.
void InstallSerialDisplay(DriverGlobals& g, TSerialPort* port, const TPadDimension& dimension);
// A serial pad's end: the display's after-sign logo (with `showLogo`), then CloseP.
void CloseSerialCapture(DriverGlobals& g, TWrapper* wrapper, const TSerialFamilyServices& services, bool showLogo);
// The close sequence of a serial pad's capture port. Throws after the message box.
void CloseP(TSerialPort* port, const TSerialFamilyServices& services);

}  // namespace pvpad
