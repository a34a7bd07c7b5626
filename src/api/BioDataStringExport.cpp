// GetBioDataString: the whole record as text; reading it consumes the capture.
#include <string>

#include "PVPad.h"
#include "api/ExportGuard.h"
#include "driver/Startup.h"
#include "record/BioData.h"
#include "record/BioDataClear.h"
#include "security/encryptors/Emulation.h"
#include "state/DriverGlobals.h"

namespace {

// What a host gets when the library cannot start: the record of an empty
// capture, never null (a host's strlen would crash on it). Made once, kept to
// unload.
const char* EmptyRecordText() {
  static const std::string text = pvpad::TBioData().GetAsString();
  return text.c_str();
}

}  // namespace

extern "C" PVPAD_API const char* GetBioDataString(void) {
  const char* text = pvpad::Guarded("GetBioDataString", static_cast<const char*>(nullptr), [] {
    pvpad::InitializeDLL();
    auto& g = pvpad::Globals();
    const char* record = pvpad::TakeBioDataStringBuffer(g);
    // The record was cleared: the emulation's encrypted frames go with it.
    if (g.globEmulation) g.globEmulation->ClearBioData();
    return record;
  });
  return text ? text : pvpad::Guarded("GetBioDataString", static_cast<const char*>(nullptr), EmptyRecordText);
}
