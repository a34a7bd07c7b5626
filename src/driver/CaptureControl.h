#pragma once
// Capture control: opening the configured device for a capture and closing it
// again, the frame flush and the clearing of the captured data. The exported
// capture and read-out functions call these on the host's thread.
#include <cstdint>

namespace pvpad {

struct DriverGlobals;

// The body of a capture start (startCapture, startRead): admission, device
// key, emulation, the detectors re-armed, the device opened. A second start
// while a capture runs is refused. Throws after the message box.
bool StartReadFoo();
// Resets the capture state and opens the configured device by its kind.
bool StartRead2();

// Closes the device of the running capture by its kind (the part of
// stopCapture before the read-out); `lParam` bit 0 keeps a colour pad in its mode;
// `showLogo` lets a serial pad's display show the after-sign logo first.
void CloseCaptureDevice(int32_t lParam, bool showLogo);
// Tells the frame filter that input ended and moves what it still holds
// into the record.
void FlushFrameFilter();
// Ends a running capture before shut-down frees what it uses; the next start
// begins from a clean capture state. Never throws.
void StopRunningCapture() noexcept;
bool CaptureRunning();

// clearBioData and ClearBioDataFrames: the record (or only its frames), the
// read cursor, the frame blocks handed out and the emulation's copy. Throw
// after the message box.
void ClearBioData();
void ClearBioDataFrames();

// Waits up to 2 s for a serial pad's identity; clears the captured frames.
bool GetPIDold(uint8_t (&pid)[5]);

}  // namespace pvpad
