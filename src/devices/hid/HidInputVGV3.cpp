#include "devices/hid/HidInputVGV3.h"

#include <exception>
#include <mutex>
#include <string>

#include "base/Log.h"
#include "devices/hid/HidClassTable.h"
#include "model/ModelTable.h"

namespace pvpad {

namespace {
uint32_t V3ProductId() {
  const auto row = FindModelByKind(dkVireoGlyphV3);
  return row ? row->ProductId : 0;
}
uint32_t V3VendorId() {
  const auto row = FindModelByKind(dkVireoGlyphV3);
  return row ? row->DefaultVid : 0;
}
}  // namespace

THidInputVGV3::THidInputVGV3(std::string Serial)
    : THidInputVGEncrypted(V3VendorId(), V3ProductId(), std::move(Serial)) {}

THidInputVGV3::THidInputVGV3(std::string Serial, TPvPadCom& padCom)
    : THidInputVGEncrypted(V3VendorId(), V3ProductId(), std::move(Serial), padCom) {}

bool THidInputVGV3::Open() {
  if (!THidInputVGEncrypted::Open()) return false;
  InstallPenDataHandler(0, false);
  return true;
}

void THidInputVGV3::Close() {
  if (IsOpened()) RemovePenDataHandlers();
}

bool THidInputVGV3::SetMode(THidMode Mode) {
  std::scoped_lock step(FCommandLock);
  // A close keeps the handle but drops the handler, and a use begun while
  // another user holds the pad reopens nothing: the sign mode brings it back.
  if (Mode == hmSign && IsOpened() && !Gone()) {
    try {
      InstallPenDataHandler(0, false);
    } catch (const std::exception& e) {
      Log(std::string("THidInputVGV3.SetMode: exception. ") + e.what());
    }
  }
  return THidInputVGEncrypted::SetMode(Mode);
}

std::unique_ptr<THidInputBase> MakeHidInputVGV3(uint32_t, const std::string& Serial, const THidV1KeyServices&) {
  return std::make_unique<THidInputVGV3>(Serial);
}

}  // namespace pvpad
