#include "record/BioDataClear.h"

#include <mutex>
#include <stdexcept>

#include "record/BioData.h"
#include "record/BitmapTracer.h"
#include "record/BioDataExport.h"
#include "state/DriverGlobals.h"

namespace pvpad {

void ClearCapturedBioDataLocked(DriverGlobals& g) {
  if (g.globBioData) {
    // While a capture runs the record keeps what its start set and the pad
    // sent once (device, sensor box, output rectangle, 256 levels, identity,
    // time stamp): the frames that follow stay comparable with the earlier ones.
    if (g.CaptureRunning)
      g.globBioData->ClearFrames();
    else
      g.globBioData->Clear();
  }
  g.FrameReadIndex = 0;
  if (g.globBioDataExport) g.globBioDataExport->FreeAll();
  // The traced frames go with the record (a running trace goes on with the
  // pixels inked from now on); TraceLock is a leaf.
  if (g.globBitmapTracer) g.globBitmapTracer->Clear();
  // The host-side emulation keeps its own copy; it clears it with its own code.
}

const char* TakeBioDataStringBuffer(DriverGlobals& g) {
  if (!g.BioDataLock || !g.globBioData) throw std::runtime_error("the biometric record is not there");
  std::scoped_lock hold(*g.BioDataLock);
  g.BioDataStringBuffer = g.globBioData->GetAsString();
  ClearCapturedBioDataLocked(g);
  return g.BioDataStringBuffer->c_str();
}

}  // namespace pvpad
