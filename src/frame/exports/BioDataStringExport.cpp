// GetBioDataString: the whole record as text; reading it consumes the capture.
#include <string>

#include "PVPad.h"
#include "devices/BioData.h"
#include "frame/FileLog.h"
#include "frame/Startup.h"

namespace {

// Until the driver globals hold the record, the export reads its own.
pvpad::TBioData& CurrentBioData() {
  static pvpad::TBioData data;
  return data;
}

}  // namespace

extern "C" PVPAD_API const char* GetBioDataString() {
  try {
    pvpad::InitializeDLL();
    static std::string buffer;
    buffer = pvpad::TakeBioDataString(CurrentBioData());
    return buffer.c_str();
  } catch (const std::exception& e) {
    pvpad::GetFileLog().AddLine(std::string_view(std::string("GetBioDataString: exception. ") + e.what()));
  } catch (...) {
  }
  return nullptr;
}
