#include "record/BioDataClear.h"

#include <mutex>
#include <stdexcept>

#include "record/BioData.h"
#include "record/BioDataExport.h"
#include "state/DriverGlobals.h"

namespace pvpad {

void ClearCapturedBioDataLocked(DriverGlobals& g) {
  if (g.globBioData) g.globBioData->Clear();
  g.FrameReadIndex = 0;
  if (g.globBioDataExport) g.globBioDataExport->FreeAll();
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
