/*
 * Scoped pad openers: the configured parameters and factory are looked up, a borrowed pad object
 * is opened with a counted use, and at the end the use is closed and the object returned to the
 * factory.
 */
#include "devices/hid/HidOpenHelper.h"

#include <stdexcept>

#include "base/FileLog.h"
#include "model/ParamStrParser.h"
#include "state/DriverGlobals.h"

namespace pvpad {

TDeviceParams ConfiguredPadParams() {
  DriverGlobals& g = Globals();
  if (!g.globPSP) throw std::runtime_error("THidOpenHelper: no pad parameters");
  // The parameters are copied out inside WithPSP, so later edits do not change the opener's copy.
  return WithPSP(g, [](const TParamStrParser& psp) { return psp.Params; });
}

THidInputFactory& RequiredFactory() {
  THidInputFactory* const factory = DriverFactory();
  if (!factory) throw std::runtime_error("THidOpenHelper: no HID factory");
  return *factory;
}

bool THidOpenHelperBase::OpenBorrowed(const THidInputRef& borrowed) {
  if (!borrowed) return false;
  // Counted, so that a user on another thread (the capture, another opener)
  // keeps the pad open until the last one is done.
  bool opened = false;
  try {
    // OpenUse reports through FNeedClose whether this use did the opening.
    opened = borrowed->OpenUse(false, &FNeedClose);
  } catch (...) {
    m_factory.Release(borrowed);
    throw;
  }
  if (!opened) {
    m_factory.Release(borrowed);
    return false;
  }
  FUse = borrowed;
  return true;
}

void THidOpenHelperBase::Finish() noexcept {
  try {
    const THidInputRef use = FUse;
    // FUse is cleared before closing, so a second Finish finds nothing and does nothing.
    FUse = nullptr;
    if (!use) return;
    try {
      use->CloseUse();
    } catch (...) {
      // The object goes back to the factory even when CloseUse throws.
      m_factory.Release(use);
      throw;
    }
    m_factory.Release(use);
  } catch (const std::exception& e) {
    try {
      GetFileLog().AddLine(std::string("THidOpenHelperBase.Destroy: exception. ") + e.what());
    } catch (...) {
    }
  }
}

}  // namespace pvpad
