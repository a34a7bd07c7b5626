#include "devices/hid/HidOpenHelper.h"

#include <stdexcept>

#include "base/FileLog.h"
#include "model/ParamStrParser.h"
#include "state/DriverGlobals.h"

namespace pvpad {

const TDeviceParams& ConfiguredPadParams() {
  DriverGlobals& g = Globals();
  if (!g.globPSP) throw std::runtime_error("THidOpenHelper: no pad parameters");
  return g.globPSP->Params;
}

THidInputFactory& DriverFactory() {
  DriverGlobals& g = Globals();
  if (!g.globHIF) throw std::runtime_error("THidOpenHelper: no HID factory");
  return *g.globHIF;
}

THidInputBase* THidOpenHelperBase::OpenBorrowed(THidInputBase* borrowed) {
  if (borrowed == nullptr || borrowed->IsOpened()) return borrowed;
  bool opened = false;
  try {
    opened = borrowed->Open();
  } catch (...) {
    m_factory.Release(borrowed);
    throw;
  }
  if (!opened) {
    m_factory.Release(borrowed);
    return nullptr;
  }
  FNeedClose = true;
  return borrowed;
}

void THidOpenHelperBase::Finish() noexcept {
  try {
    THidInputBase* instance = GetInstance();
    if (instance == nullptr) return;
    if (FNeedClose) instance->Close();
    m_factory.Release(instance);
  } catch (const std::exception& e) {
    try {
      GetFileLog().AddLine(std::string("THidOpenHelperBase.Destroy: exception. ") + e.what());
    } catch (...) {
    }
  }
}

}  // namespace pvpad
