/*
 * Answers whether the pad a settings string names is present, choosing the check by the family of
 * the string's device part. A Wintab device part always answers true and a HID one asks
 * IsRedorAvailable. Any other device part runs SearchSerialPad, which runs a TFastPadSearch to its
 * end on this thread and takes the settings the serial search thread found.
 */
#include "driver/FastFindPad.h"

#include <string_view>

#include "base/Log.h"
#include "base/FileLog.h"
#include "base/Profiler.h"
#include "base/ShortString.h"
#include "driver/DeviceFamilies.h"
#include "driver/PadChoice.h"
#include "driver/PadPresence.h"
#include "driver/FastPadSearch.h"
#include "model/ParamStrParser.h"
#include "platform/Codepage.h"
#include "state/DriverGlobals.h"

namespace pvpad {
namespace {

std::string SearchSerialPad(const std::string& settings, TDeviceKindSet kinds) {
  ProfilerScope profile("FastFindPad");
  TParamStrParser parsed;
  parsed.Parse(settings);
  // Example: a parsed kind of 3 with kinds {5, 6} gives an empty intersection and so {dkNoDevice}.
  // A parsed dkNoDevice takes kinds as they are; if kinds is empty, Search then uses every allowed
  // kind.
  TDeviceKindSet searchKinds{parsed.Params.Kind};
  if (!kinds.Empty()) searchKinds = searchKinds * kinds;
  if (searchKinds.Empty()) searchKinds = TDeviceKindSet{dkNoDevice};
  if (parsed.Params.Kind == dkNoDevice) searchKinds = kinds;
  std::string found;
  {
    // The block ends before the next log, so the search's destructor stops, waits for and frees
    // its threads first; found is filled before that.
    TFastPadSearch search(false);
    search.InitialSettings = settings.substr(0, kShortStringMax);
    search.Search(searchKinds);
    search.Wait();
    Log("FastFindPad: pad search finished.");
    if (TSmartSyncThread* enumerator = search.SerialSearch()) {
      DriverGlobals* g = InstalledGlobals();
      // Without installed globals the OEM type starts at 0 and the value the enumerator writes is
      // dropped.
      uint8_t oemType = g ? g->OEMType.load() : 0;
      enumerator->GetInitialDeviceSettings(oemType, found);
      if (g) g->OEMType = oemType;
    }
  }
  Log("FastFindPad: TFastPadSearch instance destroyed.");
  return found;
}

}  // namespace

bool FastFindPad(std::string& settings, int32_t capacity, TDeviceKindSet kinds) {
  Log("FastFindPad: Entering");
  Log("FastFindPad: PadSettings = " + platform::AnsiToUtf8(settings));
  const TFamilyId family = FamilyOfDevicePart(settings);
  if (family == TFamilyId::Wintab) {
    Log("FastFindPad: Using wintab device. Result = true");
    return true;
  }
  if (family == TFamilyId::Hid) {
    const bool result = IsRedorAvailable(settings);
    Log(std::string("FastFindPad: Using HID device. Result = ") + BoolText(result));
    return result;
  }
  const std::string found = SearchSerialPad(settings, kinds);
  const bool result = !found.empty();
  if (result) {
    settings = WithinCapacity(found, capacity);
    Log("FastFindPad succeeded.");
  } else {
    // An empty result leaves settings unchanged and answers false.
    Log("FastFindPad: blank settings string.");
  }
  Log(std::string("FastFindPad: Exiting. Result = ") + BoolText(result));
  return result;
}

}  // namespace pvpad
