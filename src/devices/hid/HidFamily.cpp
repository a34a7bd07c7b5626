#include "devices/hid/HidFamily.h"

#include "base/Log.h"
#include "devices/hid/PvPadComSearchThread.h"
#include "model/ParamStrParser.h"
#include "state/DriverGlobals.h"

namespace pvpad {

bool THidFamily::Present(const TParamStrParser& parsed, const std::string& /*settings*/) {
  // The digitizers are there when the reader finds the configured one.
  if (DigitizerKinds.Contains(parsed.Params.Kind))
    return FServices.DigitizerPresent && FServices.DigitizerPresent(parsed.Params);
  auto& g = Globals();
  const THidInputRef hid = g.globHIF ? g.globHIF->Get(parsed.Params) : THidInputRef();
  if (!hid) {
    Log("isRedorAvailable: HI is null.");
    return false;
  }
  bool present = false;
  try {
    present = hid->IsAvailable(parsed.Params.UniqueID);
  } catch (...) {
    g.globHIF->Release(hid);
    throw;
  }
  g.globHIF->Release(hid);
  // A first-generation pad that is there also confirms its identity.
  if (present && FirstGenerationKinds.Contains(parsed.Params.Kind))
    present = FServices.GetDeviceID && FServices.GetDeviceID(parsed.Params);
  return present;
}

std::unique_ptr<TSmartSyncThread> THidFamily::MakeSearch(const TFamilySearchRequest& request) {
  if ((request.Kinds * HidKinds).Empty()) return nullptr;
  DriverGlobals* g = InstalledGlobals();
  if (!g || !g->globPadCom) return nullptr;
  auto admission = FServices.IsPadAllowed;
  if (!admission) admission = [](const TDeviceParams&) { return int32_t{0}; };
  return std::make_unique<TPvPadComSearchThread>(request.SynchronizeCallback, *g->globPadCom, std::move(admission));
}

std::unique_ptr<TSmartSyncThread> THidFamily::MakeDigitizerSearch(const TFamilySearchRequest& request) {
  if ((request.Kinds * HidKinds).Empty() || !FServices.MakeDigitizerSearch) return nullptr;
  return FServices.MakeDigitizerSearch(request);
}

}  // namespace pvpad
