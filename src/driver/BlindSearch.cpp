/*
 * Searches for a pad like the one a settings string describes, keeping either the first acceptable
 * find or every distinct find. Run parses the settings, narrows the kinds to search and hands a
 * TFastPadSearch a callback into OnDeviceFound, then waits for it. While the search runs,
 * PadSearch points at it so that a first find can stop it. Finds can arrive from more than one
 * thread, so DeviceFound, DeviceParams and the list are touched only under plCS. In first-find
 * mode the taken device must then pass GetDeviceID before `settings` is overwritten.
 */
#include "driver/BlindSearch.h"

#include <algorithm>

#include "base/FileLog.h"
#include "driver/PadChoice.h"
#include "driver/PadIdentity.h"
#include "driver/FastPadSearch.h"
#include "model/DeviceKindFilter.h"
#include "model/ParamStr.h"
#include "model/ParamStrParser.h"
#include "platform/Codepage.h"
#include "state/DriverGlobals.h"

namespace pvpad {
namespace {

// A kind passes when no globals are installed, when no filter is set, or when the filter allows
// it.
bool KindAllowed(int kind) {
  const DriverGlobals* g = InstalledGlobals();
  return !g || !g->globDeviceKindFilter || g->globDeviceKindFilter->IsAllowed(kind);
}

}  // namespace

TBlindSearch::TBlindSearch(bool stopOnFirstDevice) : FStopOnFirstDevice(stopOnFirstDevice) {}
TBlindSearch::~TBlindSearch() = default;

bool TBlindSearch::Run(std::string& settings, int32_t capacity, TDeviceKindSet deviceKinds) {
  // The parser must exist before the search starts, because LikeInitialDevice reads it from the
  // callbacks.
  InitialPSP = std::make_unique<TParamStrParser>();
  InitialPSP->Parse(settings);
  {
    std::scoped_lock hold(plCS);
    // This reset keeps a previous run's finds from being reported again.
    DeviceFound = false;
    FDeviceParamsList.clear();
  }
  const int initialKind = InitialPSP->Params.Kind;
  TDeviceKindSet kinds = deviceKinds;
  // Example: with configured kind 5 and deviceKinds {3,5} the search gets {5}; with deviceKinds
  // {3} the intersection is empty and only dkNoDevice is searched; with empty deviceKinds it gets
  // {5}.
  if (initialKind != dkNoDevice) {
    kinds = TDeviceKindSet{initialKind};
    if (!deviceKinds.Empty()) kinds = kinds * deviceKinds;
    if (kinds.Empty()) kinds = TDeviceKindSet{dkNoDevice};
  }
  {
    TFastPadSearch search(false);
    search.OnDeviceFound = [this](const TDeviceParams& p, int32_t code) { OnDeviceFound(p, code); };
    if (const DriverGlobals* g = InstalledGlobals()) {
      search.EnableWintabDevices = g->UseWintabDevices;
      search.EnableTabletPC = g->UseTabletPCDevices;
    }
    {
      std::scoped_lock hold(plCS);
      // The pointer is published under the lock and cleared after Wait while `search` is still
      // alive, so OnDeviceFound never stops a destroyed search.
      PadSearch = &search;
    }
    search.Search(kinds);
    search.Wait();
    std::scoped_lock hold(plCS);
    PadSearch = nullptr;
  }
  if (!FStopOnFirstDevice) {
    std::scoped_lock hold(plCS);
    return !FDeviceParamsList.empty();
  }
  TDeviceParams taken;
  {
    std::scoped_lock hold(plCS);
    if (!DeviceFound) return false;
    taken = DeviceParams;
  }
  // GetDeviceID runs outside the lock, and its answer replaces DeviceFound.
  const bool confirmed = GetDeviceID(taken);
  {
    std::scoped_lock hold(plCS);
    DeviceFound = confirmed;
  }
  if (confirmed) settings = WithinCapacity(DeviceParamsToParamStr(taken), capacity);
  return confirmed;
}

std::vector<std::string> TBlindSearch::DeviceParamsList() const {
  std::scoped_lock hold(plCS);
  return FDeviceParamsList;
}

bool TBlindSearch::LikeInitialDevice(const TDeviceParams& params) const {
  const TDeviceParams& initial = InitialPSP->Params;
  if (initial.Kind == dkNoDevice) return true;
  if (initial.Kind != params.Kind) return false;
  // For HidKinds the presence of an ID is not compared; other kinds must match the configured one
  // in HasID too.
  return HidKinds.Contains(params.Kind) || initial.HasID == params.HasID;
}

void TBlindSearch::OnDeviceFound(const TDeviceParams& params, int32_t errorCode) {
  if (params.Kind == dkNoDevice || !KindAllowed(params.Kind) || !LikeInitialDevice(params) || errorCode != 0) return;
  if (FStopOnFirstDevice) {
    // The check and the take are one step: finds of two threads never both count.
    std::scoped_lock hold(plCS);
    if (DeviceFound) return;
    DeviceFound = true;
    DeviceParams = params;
    // The first accepted find ends the search early.
    if (PadSearch && !PadSearch->Finished()) PadSearch->StopSearch();
    return;
  }
  const std::string s = DeviceParamsToParamStr(params);
  std::scoped_lock hold(plCS);
  // Empty strings and repeats are skipped, so the list stays distinct and in the order found.
  if (s.empty() || std::find(FDeviceParamsList.begin(), FDeviceParamsList.end(), s) != FDeviceParamsList.end())
    return;
  GetFileLog().AddLine("TBlindSearch.OnDeviceFound: ps = " + platform::AnsiToUtf8(s));
  FDeviceParamsList.push_back(s);
}

}  // namespace pvpad
