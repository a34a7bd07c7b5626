#include "driver/FastPadSearch.h"

#include "base/FileLog.h"
#include "driver/PadChoice.h"
#include "driver/PvPadComSearchThread.h"
#include "model/DeviceKindFilter.h"
#include "model/ParamStrParser.h"
#include "platform/Codepage.h"
#include "state/DriverGlobals.h"

namespace pvpad {
namespace {

void Log(const std::string& text) { GetFileLog().AddLine(text); }

TDeviceKindSet AllowedKinds() {
  const DriverGlobals* g = InstalledGlobals();
  return g && g->globDeviceKindFilter ? g->globDeviceKindFilter->GetAllowedKinds() : AllDeviceKinds;
}

bool KindAllowed(int kind) { return AllowedKinds().Contains(kind); }

}  // namespace

TFastPadSearch::TFastPadSearch(bool synchronizeCallback, TSerialPortTypeSet serialPortTypes)
    : FSynchronizeCallback(synchronizeCallback), FSerialPortTypes(serialPortTypes) {
  Log("TFastPadSearch invoked");
}

TFastPadSearch::~TFastPadSearch() {
  StopSearch();
  Wait();
  Log("TFastPadSearch terminated");
  FPvPadComSearch.reset();
  FComEnumerator.reset();
}

void TFastPadSearch::Connect(TSmartSyncThread& thread, TSearchSlot slot) {
  thread.OnPortAdd = OnPortAdd;
  thread.OnDeviceFound = [this](const TDeviceParams& p, int32_t code) { DeviceFilter(p, code); };
  thread.OnProgress = [this, slot](int32_t max, int32_t position) { ProgressForwarder(slot, max, position); };
  thread.OnFinish = [this] { FinishCheck(); };
}

void TFastPadSearch::Search(TDeviceKindSet deviceKinds) {
  const TDeviceKindSet allowed = AllowedKinds();
  TDeviceKindSet kinds = deviceKinds.Empty() ? allowed : deviceKinds * allowed;
  if (kinds.Empty()) kinds = TDeviceKindSet{dkNoDevice};
  if (kinds.Contains(dkPennavox)) {
    FComEnumerator = std::make_unique<TComEnumeratorThread>(FSynchronizeCallback, FSerialPortTypes);
    if (!InitialSettings.empty()) {
      Log("TFastPadSearch.Search: InitialSettings = " + platform::AnsiToUtf8(InitialSettings));
      TParamStrParser parser;
      if (parser.Parse(InitialSettings) && parser.Params.Kind == dkPennavox)
        FComEnumerator->SetInitialDevice(parser.Params.DeviceID, parser.Params.PortNumber, parser.DeviceTypeStr);
      else
        Log("TFastPadSearch.Search: Unable to parse InitialSettings.");
    }
    Connect(*FComEnumerator, ssCom);
  }
  // TODO(wintab): the Wintab search (kinds 2 to 5) when a Wintab enable is
  // set and no initial settings are given; TODO(hid digitizers): the HID
  // digitizer search beside the pad-library search.
  if (!(kinds * HidKinds).Empty()) {
    DriverGlobals* g = InstalledGlobals();
    if (g && g->globPadCom) {
      FPvPadComSearch = std::make_unique<TPvPadComSearchThread>(FSynchronizeCallback, *g->globPadCom,
                                                                [](const TDeviceParams& p) { return IsPadAllowed(p); });
      Connect(*FPvPadComSearch, ssPvPadCom);
    }
  }
  if (FComEnumerator) FComEnumerator->Start();
  if (FPvPadComSearch) FPvPadComSearch->Start();
  if (!FComEnumerator && !FPvPadComSearch) FinishCheck();
}

void TFastPadSearch::DeviceFilter(const TDeviceParams& params, int32_t errorCode) {
  if (KindAllowed(params.Kind) && OnDeviceFound) OnDeviceFound(params, errorCode);
}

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
  return (!FComEnumerator || FComEnumerator->Finished()) && (!FPvPadComSearch || FPvPadComSearch->Finished());
}

void TFastPadSearch::FinishCheck() {
  // Threads that end together each run the check; OnFinish runs once.
  if (!Finished() || !OnFinish || FFinishReported.exchange(true)) return;
  Log("TFastPadSearch.Execute: running OnFinish");
  OnFinish();
}

void TFastPadSearch::Wait() {
  if (FComEnumerator) {
    Log("TFastPadSearch.Wait: waiting for ComEnumerator");
    FComEnumerator->WaitFor();
  }
  if (FPvPadComSearch) {
    Log("TFastPadSearch.Wait: waiting for PvPadComSearch");
    FPvPadComSearch->WaitFor();
  }
  Log("TFastPadSearch.Wait: exiting");
}

void TFastPadSearch::StopSearch() {
  if (FComEnumerator) FComEnumerator->Stop();
  if (FPvPadComSearch) FPvPadComSearch->Stop();
}

}  // namespace pvpad
