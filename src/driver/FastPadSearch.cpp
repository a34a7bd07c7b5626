/*
 * Runs one search thread for each device family at once, in four fixed slots. Each found device is
 * checked against the kind filter, the slots' progress is summed into a single report and the
 * finish is reported once. The callbacks capture the search object, so the destructor stops and
 * waits for every thread before freeing them.
 */
#include "driver/FastPadSearch.h"

#include "base/Log.h"
#include "base/FileLog.h"
#include "driver/PadChoice.h"
#include "driver/DeviceFamilies.h"
#include "model/DeviceKindFilter.h"
#include "model/ParamStrParser.h"
#include "platform/Codepage.h"
#include "state/DriverGlobals.h"

namespace pvpad {
namespace {

TDeviceKindSet AllowedKinds() {
  const DriverGlobals* g = InstalledGlobals();
  // No installed globals or no kind filter means every kind is allowed.
  return g && g->globDeviceKindFilter ? g->globDeviceKindFilter->GetAllowedKinds() : AllDeviceKinds;
}

bool SearchKindAllowed(int kind) { return AllowedKinds().Contains(kind); }

// Which family's thread runs in which progress slot, and the name its wait logs.
constexpr const char* kSlotNames[4] = {"ComEnumerator", "WintabSearch", "HIDSearch", "PvPadComSearch"};

}  // namespace

TFastPadSearch::TFastPadSearch(bool synchronizeCallback, TSerialPortTypeSet serialPortTypes)
    : FSynchronizeCallback(synchronizeCallback), FSerialPortTypes(serialPortTypes) {
  Log("TFastPadSearch invoked");
}

TFastPadSearch::~TFastPadSearch() {
  StopSearch();
  Wait();
  Log("TFastPadSearch terminated");
  // Threads are freed in reverse slot order, after all have ended.
  for (size_t i = FThreads.size(); i-- > 0;) FThreads[i].reset();
}

TSmartSyncThread* TFastPadSearch::SerialSearch() const {
  // Null when the serial family made no thread for this search.
  return FThreads[ssCom].get();
}

void TFastPadSearch::Connect(TSmartSyncThread& thread, TSearchSlot slot) {
  // Copied when the thread is connected, so OnPortAdd must be set before Search; the other three
  // events go through this object's forwarders.
  thread.OnPortAdd = OnPortAdd;
  thread.OnDeviceFound = [this](const TDeviceParams& p, int32_t code) { DeviceFilter(p, code); };
  thread.OnProgress = [this, slot](int32_t max, int32_t position) { ProgressForwarder(slot, max, position); };
  thread.OnFinish = [this] { FinishCheck(); };
}

void TFastPadSearch::Search(TDeviceKindSet deviceKinds) {
  const TDeviceKindSet allowed = AllowedKinds();
  // Example: kinds {1, 2} with allowed {2, 3} gives {2}; kinds {1} with allowed {2} gives an empty
  // set, which becomes {dkNoDevice}.
  TDeviceKindSet kinds = deviceKinds.Empty() ? allowed : deviceKinds * allowed;
  if (kinds.Empty()) kinds = TDeviceKindSet{dkNoDevice};
  TFamilySearchRequest request;
  request.SynchronizeCallback = FSynchronizeCallback;
  request.SerialPortTypes = FSerialPortTypes;
  request.InitialSettings = InitialSettings;
  request.Kinds = kinds;
  request.EnableWintabDevices = EnableWintabDevices;
  request.EnableTabletPC = EnableTabletPC;
  DriverGlobals* g = InstalledGlobals();
  // Made once and reused by later Search calls on this object.
  if ((!g || !g->globFamilies) && !FOwnFamilies) FOwnFamilies = MakeDeviceFamilies();
  const TDeviceFamilies& families = FOwnFamilies ? *FOwnFamilies : *g->globFamilies;
  for (const auto& [slot, family] : kSearchFamilies) {
    TDeviceFamily& f = families.Of(family);
    // A family may make no thread; its slot then stays null and is skipped everywhere.
    FThreads[slot] = f.MakeSearch(request);
    if (FThreads[slot]) Connect(*FThreads[slot], slot);
  }
  bool any = false;
  // Every thread is made before any starts, so a thread that ends early cannot find the other
  // slots still empty and report the finish too soon.
  for (auto& thread : FThreads)
    if (thread) {
      thread->Start();
      any = true;
    }
  // With no thread at all the finish is reported at once.
  if (!any) FinishCheck();
}

void TFastPadSearch::DeviceFilter(const TDeviceParams& params, int32_t errorCode) {
  if (SearchKindAllowed(params.Kind) && OnDeviceFound) OnDeviceFound(params, errorCode);
}

// Example: slot 0 at 4 of 10 and slot 2 at 5 of 5 give OnProgress(15, 9). The sums are read
// without a lock, so concurrent updates may mix.
void TFastPadSearch::ProgressForwarder(TSearchSlot slot, int32_t max, int32_t position) {
  FMaxProgress[slot] = max;
  FProgress[slot] = position;
  if (!OnProgress) return;
  int32_t maxSum = 0, positionSum = 0;
  for (size_t i = 0; i < FProgress.size(); ++i) {
    maxSum += FMaxProgress[i].load();
    positionSum += FProgress[i].load();
  }
  OnProgress(maxSum, positionSum);
}

bool TFastPadSearch::Finished() const {
  for (const auto& thread : FThreads)
    if (thread && !thread->Finished()) return false;
  return true;
}

void TFastPadSearch::FinishCheck() {
  // Threads that end together each run the check; OnFinish runs once.
  if (!Finished() || !OnFinish || FFinishReported.exchange(true)) return;
  Log("TFastPadSearch.Execute: running OnFinish");
  OnFinish();
}

void TFastPadSearch::Wait() {
  for (size_t slot = 0; slot < FThreads.size(); ++slot) {
    if (!FThreads[slot]) continue;
    Log(std::string("TFastPadSearch.Wait: waiting for ") + kSlotNames[slot]);
    // Waits in slot order; a finished thread returns at once.
    FThreads[slot]->WaitFor();
  }
  Log("TFastPadSearch.Wait: exiting");
}

void TFastPadSearch::StopSearch() {
  // Only asks the threads to stop; Wait is needed to know they have ended.
  for (auto& thread : FThreads)
    if (thread) thread->Stop();
}

}  // namespace pvpad
