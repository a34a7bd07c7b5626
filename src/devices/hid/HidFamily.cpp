/*
 * Answers presence queries and creates searches for HID pads, and owns the input factory between
 * Startup, which installs the class table before making the factory, and Shutdown, which drops it.
 */
#include "devices/hid/HidFamily.h"

#include "base/Log.h"
#include "devices/hid/HidClassTable.h"
#include "devices/hid/PvPadComSearchThread.h"
#include "model/ParamStrParser.h"
#include "state/DriverGlobals.h"

namespace pvpad {

bool THidFamily::Present(const TParamStrParser& parsed, const std::string& /*settings*/) {
  // Before Startup or after Shutdown there is no factory, so every pad reads as absent.
  const THidInputRef hid = FFactory ? FFactory->Get(parsed.Params) : THidInputRef();
  if (!hid) {
    Log("isRedorAvailable: HI is null.");
    return false;
  }
  bool present = false;
  try {
    present = hid->IsAvailable(parsed.Params.UniqueID);
  } catch (...) {
    FFactory->Release(hid);
    throw;
  }
  FFactory->Release(hid);
  // A first-generation pad that is there also confirms its identity.
  if (present && FirstGenerationKinds.Contains(parsed.Params.Kind))
    present = FServices.GetDeviceID && FServices.GetDeviceID(parsed.Params);
  return present;
}

std::unique_ptr<TSmartSyncThread> THidFamily::MakeSearch(const TFamilySearchRequest& request) {
  // No HID kind among the requested ones, or no pad-communication binding: no search.
  if ((request.Kinds * HidKinds).Empty()) return nullptr;
  DriverGlobals* g = InstalledGlobals();
  if (!g || !g->globPadCom) return nullptr;
  auto admission = FServices.IsPadAllowed;
  // Without an admission service every pad gets the verdict 0.
  if (!admission) admission = [](const TDeviceParams&) { return int32_t{0}; };
  return std::make_unique<TPvPadComSearchThread>(request.SynchronizeCallback, *g->globPadCom, std::move(admission));
}

void THidFamily::Startup(DriverGlobals& /*g*/) {
  InstallHidClasses(FServices.V1Keys);  // the first generation with the keys store's keys
  FFactory = std::make_unique<THidInputFactory>();
}

void THidFamily::Shutdown(DriverGlobals& /*g*/) { FFactory.reset(); }

}  // namespace pvpad
