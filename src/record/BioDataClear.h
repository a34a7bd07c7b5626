#pragma once
// Emptying the captured data, as clearBioData and GetBioDataString do.
#include <string>

namespace pvpad {

struct DriverGlobals;

// The caller holds BioDataLock: the record cleared, the read cursor at 0,
// every frame block still handed out freed.
void ClearCapturedBioDataLocked(DriverGlobals& g);

// Under BioDataLock: the text record of the current capture, then the capture
// cleared; the text stays in BioDataStringBuffer until the next call.
const char* TakeBioDataStringBuffer(DriverGlobals& g);

}  // namespace pvpad
