/*
 * Probes one COM port on a worker thread. Each round opens the device, waits for its
 * identification and either reports the result through OnDeviceFound or, if the answer is
 * suspicious, closes and tries again. The rounds stop early when the thread is terminated or the
 * shared stop event is set. FFound keeps the last round's parameters for FoundParams. Report runs
 * the callback through SmartSynchronize and logs any exception it throws.
 */
#include "devices/serial/PadSearchThread.h"

#include <exception>
#include <string>

#include "base/FileLog.h"
#include "devices/serial/SerialDevice.h"
#include "platform/Codepage.h"

namespace pvpad {
namespace {

constexpr int kRounds = 3;

}  // namespace

TPadSearchThread::TPadSearchThread(int portNumber, bool synchronizeCallback, platform::Event& stopEvent,
                                   int maxPortOpenTries)
    : TSmartSyncThread(synchronizeCallback, "TPadSearchThread"),
      FPortNumber(portNumber),
      FMaxPortOpenTries(maxPortOpenTries),
      FStopEvent(stopEvent),
      FDevice(std::make_unique<TSerialDevice>(portNumber)) {
  FFound.PortNumber = portNumber;
}

TPadSearchThread::~TPadSearchThread() { WaitFor(); }

void TPadSearchThread::Report(const TDeviceParams& params) {
  if (!OnDeviceFound) return;
  const std::string prefix = "TPadSearchThread.Execute (COM" + std::to_string(FPortNumber) + ")";
  auto& log = GetFileLog();
  log.AddLine(prefix + ": before OnDeviceFound.");
  try {
    // Every receiver gets a record of its own.
    const TDeviceParams copy = params;
    // The copy stays in scope for the whole synchronized call, and an exception from the handler
    // is only logged, so the search still closes the port.
    SmartSynchronize([&] { OnDeviceFound(copy, 0); });
  } catch (const std::exception& e) {
    log.AddLine(prefix + ": OnDeviceFound failed: " + e.what());
  }
  log.AddLine(prefix + ": after OnDeviceFound.");
}

void TPadSearchThread::Execute() {
  const std::string number = std::to_string(FPortNumber);
  const std::string prefix = "TPadSearchThread.Execute (COM" + number + ")";
  auto& log = GetFileLog();
  log.AddLine("TPadSearchThread.Execute(COM" + number + "): entering.");
  FDevice->MaxPortOpenTries = FMaxPortOpenTries;
  int rounds = kRounds;
  bool again = true, suspicious = false;
  // Only a suspicious answer sets `again`. A clean identification, a timeout or a port that fails
  // to open therefore ends the search after one round.
  while (again && rounds > 0 && !Terminated() && !FStopEvent.IsSet()) {
    again = false;
    if (FDevice->Open()) {
      if (OnPortAdd) SmartSynchronize([&] { OnPortAdd(FPortNumber); });
      const TDeviceWaitResult r = FDevice->WaitForID(&FStopEvent);
      log.AddLine(prefix + ": wait result = " + std::to_string(int(r)));
      TDeviceParams params = FDevice->Params();
      // The reported record always names the probed port, whatever the parser holds.
      params.PortNumber = FPortNumber;
      suspicious = false;
      if (r == dwrOk) {
        suspicious = FDevice->Suspicious();
        again = suspicious;
        params.Kind = dkPennavox;
        log.AddLine(prefix + ": device type = " + platform::AnsiToUtf8(params.DeviceName));
      }
      // A timeout, a terminated wait and a suspicious answer all become kind dkNoDevice named "no
      // pad".
      if (r != dwrOk || suspicious) {
        params.Kind = dkNoDevice;
        params.DeviceName = "no pad";
      }
      FFound = params;
      if (suspicious) {
        // Open clears the parser for the next round.
        log.AddLine(prefix + ": suspicious device type.");
      } else if (r != dwrTerminated) {
        Report(params);
      }
      log.AddLine(prefix + ": closing device.");
      FDevice->Close();
      log.AddLine(prefix + ": device closed.");
    } else if (OnNoPort) {
      SmartSynchronize(OnNoPort);
    }
    --rounds;
  }
  // Three suspicious answers: the port is reported once, as no pad.
  if (suspicious && !FStopEvent.IsSet()) Report(FFound);
  log.AddLine(prefix + ": exiting.");
}

}  // namespace pvpad
