// GetBioDataString: the whole record as text; reading it consumes the capture.
#include "PVPad.h"
#include "api/ExportGuard.h"
#include "driver/Startup.h"
#include "record/BioDataClear.h"
#include "state/DriverGlobals.h"

extern "C" PVPAD_API const char* GetBioDataString(void) {
  return pvpad::Guarded("GetBioDataString", static_cast<const char*>(nullptr), [] {
    pvpad::InitializeDLL();
    return pvpad::TakeBioDataStringBuffer(pvpad::Globals());
  });
}
