/*
 * Lists the COM ports, probes each chosen one on its own TPadSearchThread, waits for them all and
 * then runs OnFinish. Port threads call LocalOnDeviceFound and OnNoPort concurrently. These adjust
 * two thread-safe counters and deliver progress one report at a time through SmartSynchronize.
 * Every port thread shares StopEvent, so Stop ends all probes. SetInitialDevice, called before
 * Start, gets the configured port probed first with three open tries. A find that matches it stops
 * the search, and GetInitialDeviceSettings reads that thread's results afterwards.
 */
#include "devices/serial/ComEnumeratorThread.h"

#include <algorithm>

#include "base/Log.h"
#include "base/FileLog.h"
#include "devices/serial/PortProbe.h"
#include "devices/serial/PadSearchThread.h"
#include "model/ParamStr.h"
#include "platform/Codepage.h"
#include "platform/ComPortList.h"

namespace pvpad {
namespace {

// Converts 8-bit names to UTF-8 for the log only.
std::string Ansi(std::string_view text) { return platform::AnsiToUtf8(text); }
std::string Com(int number) { return "COM" + std::to_string(number); }

}  // namespace

TComEnumeratorThread::TComEnumeratorThread(bool synchronizeCallback, TSerialPortTypeSet types)
    : TSmartSyncThread(synchronizeCallback, "TComEnumeratorThread"), FSerialPortTypes(types) {}

// WaitFor comes first because port threads call back into this object; each cleared thread then
// waits for itself.
TComEnumeratorThread::~TComEnumeratorThread() {
  WaitFor();
  SearchThreads.clear();  // each waits for its thread
}

void TComEnumeratorThread::SetInitialDevice(const TPadId& pid, int port, const std::string& deviceType) {
  FInitialParamsSet = true;
  FInitialPID = pid;
  FInitialPort = port;
  FInitialDeviceType = deviceType;
}

// Terminate alone would stop only this loop; setting the shared StopEvent ends every port thread's
// probe too.
void TComEnumeratorThread::Stop() {
  Terminate();
  StopEvent.Set();
}

void TComEnumeratorThread::EnumPorts() {
  std::vector<std::string> prolific;
  // The list holds port numbers as decimal text; they are compared with
  // std::to_string(port.Number).
  ListUsbSerialPorts(prolific);
  for (platform::ComPortInfo& port : platform::ListComPorts()) {
    std::string name = platform::Utf8ToAnsi(port.FriendlyName);
    // The USB ids tell a Prolific adapter whatever its product text says.
    if (std::find(prolific.begin(), prolific.end(), std::to_string(port.Number)) != prolific.end() &&
        platform::AnsiLowerCase(name).find("prolific") == std::string::npos)
      name = "Prolific " + name;
    Log("TComEnumeratorThread.EnumPorts_SetupAPI: found port " + Com(port.Number) + " <" + Ansi(name) + ">");
    // Execute picks the port type from this stored name, so the "Prolific " prefix makes an
    // adapter found by its USB ids count as sptProlific.
    SerialPorts.push_back({port.Number, name});
  }
}

// A linear scan is enough here; it keeps the initial port from getting a second thread.
bool TComEnumeratorThread::HasPortThread(int port) const {
  return std::any_of(SearchThreads.begin(), SearchThreads.end(),
                     [port](const auto& t) { return t->PortNumber() == port; });
}

void TComEnumeratorThread::AddPortThread(int port, int maxOpenTries) {
  // Each thread gets the same StopEvent, which is how one find or Stop ends them all.
  auto thread = std::make_unique<TPadSearchThread>(port, SynchronizeCallback(), StopEvent, maxOpenTries);
  thread->OnDeviceFound = [this](const TDeviceParams& p, int32_t code) { LocalOnDeviceFound(p, code); };
  // OnPortAdd is taken as it stands when the thread is added, so it has to be set before Start.
  thread->OnPortAdd = OnPortAdd;
  thread->OnNoPort = [this] { OnNoPort(); };
  // The progress maximum counts the ports probed; a port that does not open lowers it.
  FPortsCount.Inc();
  SearchThreads.push_back(std::move(thread));
  // The thread starts only after the vector owns it, so Execute's later index walk sees it.
  SearchThreads.back()->Start();
}

void TComEnumeratorThread::Execute() {
  // Drops any threads left from an earlier run before new ones are made.
  SearchThreads.clear();
  if (Terminated()) return;
  EnumPorts();
  // The initial port comes first with three tries; the loop below skips it through HasPortThread,
  // so it keeps those tries.
  if (FInitialParamsSet) AddPortThread(FInitialPort, 3);
  for (const TPortSearch_ResultStruct& port : SerialPorts) {
    if (Terminated()) break;
    // The type is read from the friendly name, case-insensitively.
    const bool prolific = platform::AnsiLowerCase(port.FriendlyName).find("prolific") != std::string::npos;
    if (FSerialPortTypes.Contains(prolific ? sptProlific : sptNonProlific) && !HasPortThread(port.PortNumber))
      AddPortThread(port.PortNumber, 1);
  }
  Log("TComEnumeratorThread.Execute: threads started.");
  // The count is taken once, after all threads have been started; none are added later.
  const size_t count = SearchThreads.size();
  for (size_t i = 0; i < count; ++i) {
    const std::string com = Com(SearchThreads[i]->PortNumber());
    Log("TComEnumeratorThread.Execute: waiting for search thread " + std::to_string(i + 1) + "/" +
        std::to_string(count) + " on " + com);
    // Threads are awaited in start order, so OnFinish runs only after the slowest port ends; with
    // ports 3 and 5, 3 is awaited first, then 5.
    SearchThreads[i]->WaitFor();
    Log("TComEnumeratorThread.Execute: Search thread on " + com + " terminated.");
  }
  SetFinished();
  if (OnFinish) {
    Log("TComEnumeratorThread.Execute: running OnFinish.");
    SmartSynchronize(OnFinish);
    Log("TComEnumeratorThread.Execute: OnFinish executed.");
  }
  Log("TComEnumeratorThread.Execute: exiting");
}

void TComEnumeratorThread::LocalOnDeviceFound(const TDeviceParams& params, int32_t /*errorCode*/) {
  Log("TComEnumeratorThread.LocalOnDeviceFound: entering.");
  Log("TComEnumeratorThread.LocalOnDeviceFound: step 1.");
  // The match compares name and ID but not the port, so the configured pad found on another port
  // also stops the search.
  if (FInitialParamsSet && params.DeviceName == FInitialDeviceType && params.DeviceID == FInitialPID) {
    Log("TComEnumeratorThread.LocalOnDeviceFound: initial device found on " + Com(params.PortNumber));
    Stop();
  }
  Log("TComEnumeratorThread.LocalOnDeviceFound: step 2.");
  // Example: four ports probed, one fails to open and one reports a find, giving progress 3 ports
  // and 1 completed.
  FPortsCompleted.Inc();
  Log("TComEnumeratorThread.LocalOnDeviceFound: step 3.");
  ReportProgress();
  Log("TComEnumeratorThread.LocalOnDeviceFound: step 4.");
  if (OnDeviceFound) {
    // A copy per find: port threads report at the same time.
    const TDeviceParams localDeviceFoundParams = params;
    // The port thread's error code is not passed on; listeners always get 0.
    SmartSynchronize([&] { OnDeviceFound(localDeviceFoundParams, 0); });
  }
  Log("TComEnumeratorThread.LocalOnDeviceFound: step 5.");
  Log("TComEnumeratorThread.LocalOnDeviceFound: exiting.");
}

void TComEnumeratorThread::OnNoPort() {
  FPortsCount.Dec();
  ReportProgress();
}

// Port threads report at the same time: one report at a time, each with the
// counts as they are when it is delivered, so the last report is the latest.
void TComEnumeratorThread::ReportProgress() {
  // Without a progress listener, neither the lock nor a synchronize is used.
  if (!OnProgress) return;
  SmartSynchronize([this] {
    // Counts are read under the lock at delivery time; the lock is recursive because a nested
    // report may arrive on the same thread.
    std::scoped_lock lock(FProgressLock);
    OnProgress(FPortsCount.Value(), FPortsCompleted.Value());
  });
}

bool TComEnumeratorThread::IsInitialDevice(const TPadSearchThread* thread) const {
  const std::string prefix = "TComEnumeratorThread.IsInitialDevice: ";
  Log(prefix + "InitialParamsSet = " + (FInitialParamsSet ? "true" : "false"));
  if (!FInitialParamsSet || !thread) return false;
  const TDeviceParams& found = thread->FoundParams();
  // Stricter than LocalOnDeviceFound: the find must also be of kind dkPennavox.
  const bool sameType = found.Kind == dkPennavox && found.DeviceName == FInitialDeviceType;
  Log(prefix + "DeviceName = " + Ansi(found.DeviceName) + (sameType ? ", equal" : ", different"));
  const bool sameId = found.DeviceID == FInitialPID;
  Log(prefix + "DeviceID " + (sameId ? "equal" : "different"));
  return sameType && sameId;
}

// When no thread matches, settings stay empty and oemType is left unchanged. Threads are checked
// in start order, so the initial port's thread is checked first.
void TComEnumeratorThread::GetInitialDeviceSettings(uint8_t& oemType, std::string& settings) const {
  settings.clear();
  for (const auto& thread : SearchThreads) {
    const TDeviceParams& found = thread->FoundParams();
    Log("TComEnumeratorThread.GetInitialDeviceSettings: checking " + Com(thread->PortNumber()) + ", " +
        Ansi(found.DeviceName));
    if (!IsInitialDevice(thread.get())) continue;
    Log("TComEnumeratorThread.GetInitialDeviceSettings: IsInitialDevice = true");
    settings = DeviceParamsToParamStr(found);
    oemType = found.OEMType;
    Log("TComEnumeratorThread.GetInitialDeviceSettings: PortNumber = " + std::to_string(found.PortNumber));
    Log("TComEnumeratorThread.GetInitialDeviceSettings: PadType = " + Ansi(found.DeviceName));
    Log("TComEnumeratorThread.GetInitialDeviceSettings: Result = " + Ansi(settings));
    return;
  }
}

}  // namespace pvpad
