#pragma once
// Capture control: opening the configured device for a capture and closing it
// again, the frame flush and the clearing of the captured data. The exported
// capture and read-out functions call these on the host's thread.
#include <cstdint>

namespace pvpad {

struct DriverGlobals;

// The routing flags startCapture takes from the options.
struct TStartRouting {
  bool EmulateSecurity = false;
  bool ForceEmulation = false;
};

// The body of a capture start (startCapture, startRead): admission, device
// key, emulation, the detectors re-armed, the device opened. A second start
// while a capture runs is refused, as is one the admission refuses; neither
// changes the running capture's routing or sign mode. `routing` (startCapture)
// replaces the flags once the start is admitted. Throws after the message box.
bool StartReadFoo(const TStartRouting* routing = nullptr);
// A start past the running-capture check drops the last signature before
// any of its checks, so that a refused one hands out nothing of it: the
// record's frames, identity and time stamp, the blocks, the picture and the
// traced frames (the trace thread ends). Nothing while a capture runs.
void DropLastSignature();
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
// A capture's end ends its security routing (stopCapture and a shut-down
// that stops the capture): the next document is the pad's again.
void EndSecurityRouting(DriverGlobals& g);
bool CaptureRunning();

// clearBioData and ClearBioDataFrames: the record (or only its frames), the
// read cursor, the frame blocks handed out and the emulation's copy. Throw
// after the message box.
void ClearBioData();
void ClearBioDataFrames();

// Waits up to 2 s for a serial pad's identity; clears the captured frames.
bool GetPIDold(uint8_t (&pid)[5]);

}  // namespace pvpad
