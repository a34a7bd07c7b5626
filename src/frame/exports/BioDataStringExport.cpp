// GetBioDataString: the whole record as text; reading it consumes the capture.
#include "PVPad.h"
#include "devices/BioDataClear.h"
#include "frame/DriverGlobals.h"
#include "frame/Startup.h"
#include "frame/exports/ExportGuard.h"

extern "C" PVPAD_API const char* GetBioDataString(void) {
  return pvpad::Guarded("GetBioDataString", static_cast<const char*>(nullptr), [] {
    pvpad::InitializeDLL();
    return pvpad::TakeBioDataStringBuffer(pvpad::Globals());
  });
}
