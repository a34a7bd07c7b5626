/*
 * Wraps one serial port for pad identification. Open resets the type parser and the events, opens
 * the port with retries and raises DTR and RTS. The receive handler feeds each chunk to the parser
 * under FParserLock and sets DataReceived, TypeReceived and PIDReceived the first time each
 * condition appears. WaitForID waits on these events in slices and can make the parser finish
 * early after a firmware frame. Close lowers the lines, sends "*" and closes, using pauses from
 * the installed driver or the defaults.
 */
#include "devices/serial/SerialDevice.h"

#include "base/Log.h"
#include "base/FileLog.h"
#include "base/Helpers.h"
#include "devices/serial/SerialPortComponent.h"
#include "devices/serial/TryOpenPort.h"
#include "platform/Codepage.h"
#include "platform/Time.h"
#include "state/DriverGlobals.h"

namespace pvpad {
namespace {

// The driver's SerialClosePause1..3 at load; used outside a running driver.
constexpr int32_t kDefaultClosePauseMs = 200;

}  // namespace

// Pauses of zero or less are skipped. The order is both lines down, two pauses, the "*" byte, the
// third pause, then the close.
void CloseSerialPadPort(TSerialPort& port, const int32_t (&pauses)[3]) {
  auto pause = [](int32_t ms) {
    if (ms > 0) platform::Sleep(uint32_t(ms));
  };
  port.SetDtr(false);
  port.SetRts(false);
  pause(pauses[0]);
  pause(pauses[1]);
  // Tells the pad the host is done with it.
  (void)port.Write("*");
  pause(pauses[2]);
  Log("Closing " + port.PortName());
  port.Close();
  Log(port.PortName() + " closed.");
}

TSerialDevice::TSerialDevice(int portNumber)
    : FPortNumber(portNumber), FName(platform::ComPortName(portNumber)), FComm(std::make_unique<TSerialPort>()) {
  Log("Creating TSerialDevice on port COM" + std::to_string(portNumber));
  FComm->SetPortNumber(portNumber);
  FComm->SetReceiveHandler([this](std::string_view text) { OnReceive(text); });
  // Set before Reset because the parser's Clear keeps only Params.PortNumber.
  TypeParser.Params.PortNumber = portNumber;
  Reset();
}

TSerialDevice::~TSerialDevice() {
  FComm->Close();
  Log("Destroying TSerialDevice on port COM" + std::to_string(FPortNumber));
}

void TSerialDevice::Reset() {
  ReceivedBytesCount = 0;
  DataReceivedFlag = false;
  DataReceived.Reset();
  TypeReceived.Reset();
  PIDReceived.Reset();
  // The parser is cleared under the same lock OnReceive holds around AddData.
  std::scoped_lock hold(FParserLock);
  TypeParser.Clear();
}

TDeviceParams TSerialDevice::Params() const {
  std::scoped_lock hold(FParserLock);
  return TypeParser.Params;
}

bool TSerialDevice::Suspicious() const {
  std::scoped_lock hold(FParserLock);
  return TypeParser.Suspicious();
}

bool TSerialDevice::Open() {
  const std::string prefix = "TSerialDevice.Open (" + FName + ")";
  Log(prefix + ": entering");
  Reset();
  Log(prefix + ": step 1.");
  // Enabled before the open so bytes arriving right after it reach the parser; cleared again on
  // every failure path.
  InputEnabled = true;
  bool result = false;
  try {
    const bool opened = TryOpenPort(
        [this](std::string& errorText) {
          // Only SerialPortError counts as a failed try and gives TryOpenPort the error text. Any
          // other exception leaves Open.
          try {
            FComm->Open();
            return true;
          } catch (const platform::SerialPortError& e) {
            errorText = e.what();
            return false;
          }
        },
        FName, MaxPortOpenTries, true, prefix);
    if (opened) {
      Log(prefix + ": step 2.");
      FComm->SetDtr(true);
      Log(prefix + ": step 3.");
      FComm->SetRts(true);
      Log(prefix + ": step 4.");
      // The silence that WaitForID measures starts at the open, not at a reception from before the
      // Reset.
      LastReceivedTime = platform::TickCount();
      platform::Sleep(kOpenSettleMs);
      result = true;
      Log(prefix + ": port opened and initialized.");
    } else {
      InputEnabled = false;
      Log(prefix + ": TryOpenPort failed.");
    }
  } catch (const platform::SerialPortError& e) {
    InputEnabled = false;
    Log("Error while initializing " + FName + ": " + e.what());
  }
  Log(prefix + ": exiting, Result = " + (result ? "True" : "False") + ".");
  return result;
}

void TSerialDevice::OnReceive(std::string_view text) {
  const std::string prefix = "TSerialDevice.OnReceive (" + FName + ")";
  const bool log = GetFileLog().Enabled();
  try {
    if (log) Log(prefix + ": entering.");
    if (!InputEnabled) {
      if (log) Log(prefix + ": cannot read from a closed port.");
    } else {
      // The exchange sets DataReceived only on the first chunk after a Reset.
      if (!DataReceivedFlag.exchange(true)) DataReceived.Set();
      if (log) Log("Input on " + FName + " (SD) : " + EscapeBytesForLog(text));
      LastReceivedTime = platform::TickCount();
      ReceivedBytesCount += uint32_t(text.size());
      bool typeNow = false, pidNow = false;
      std::string name;
      {
        std::scoped_lock hold(FParserLock);
        // Comparing the flags before and after AddData means each event is set only on the chunk
        // that first sets its flag. The events are set after the lock is released.
        const bool hadType = TypeParser.FDataReceived, hadPid = TypeParser.FPIDReceived;
        TypeParser.AddData(text);
        typeNow = !hadType && TypeParser.FDataReceived;
        pidNow = !hadPid && TypeParser.FPIDReceived;
        name = TypeParser.Params.DeviceName;
      }
      if (typeNow) {
        if (log) Log(prefix + ": Found " + platform::AnsiToUtf8(name) + " on " + FName);
        TypeReceived.Set();
      }
      if (pidNow) PIDReceived.Set();
    }
  } catch (const std::exception& e) {
    // Logged and ended here: nothing leaves the port's receive thread.
    Log("Exception in TSerialDevice.OnReceive (" + FName + "): " + e.what());
  } catch (...) {
    Log("Exception in TSerialDevice.OnReceive (" + FName + "): unknown exception");
  }
  if (log) Log(prefix + ": exiting.");
}

TDeviceWaitResult TSerialDevice::WaitForData(platform::Event* stopEvent) {
  Log("TSerialDevice.WaitForData: waiting for data on " + FName);
  // WaitAny returns the index of the signalled event: 0 is data, 1 is the stop event, anything
  // else counts as a timeout.
  const int r = platform::Event::WaitAny({&DataReceived, stopEvent}, kWaitForDataMs);
  return r == 0 ? dwrOk : r == 1 ? dwrTerminated : dwrTimeout;
}

TDeviceWaitResult TSerialDevice::WaitForID(platform::Event* stopEvent) {
  Log("TSerialDevice.WaitForID: waiting for ID on " + FName);
  const uint32_t start = platform::TickCount();
  bool typeReceived = false, terminated = false;
  // The slices bound the wait too, so a clock that stands still cannot hold it.
  for (uint32_t slice = 0;; ++slice) {
    const int r = platform::Event::WaitAny({&TypeReceived, stopEvent}, kIdSliceMs);
    if (r == 0) typeReceived = true;
    if (r == 1) terminated = true;
    // On a quiet slice, a firmware frame combined with silence longer than
    // kSilenceAfterFirmwareMs, or with more than kMaxPidBlockLength bytes received, forces the
    // parser to form its name from what it has. The type then counts as received.
    if (r == platform::kWaitTimeout) {
      // Unsigned subtraction keeps the silence correct when the tick counter wraps.
      const uint32_t silence = platform::TickCount() - LastReceivedTime.load();
      std::scoped_lock hold(FParserLock);
      if (TypeParser.FFirmwareFrameReceived &&
          (silence > kSilenceAfterFirmwareMs || ReceivedBytesCount.load() > TDeviceTypeParser::kMaxPidBlockLength)) {
        TypeParser.Stop();
        TypeReceived.Set();
        typeReceived = true;
      }
    }
    // The loop ends on type, stop, elapsed time over kWaitForIdMs, or after kWaitForIdMs /
    // kIdSliceMs slices.
    if (typeReceived || terminated || platform::TickCount() - start > kWaitForIdMs ||
        slice >= kWaitForIdMs / kIdSliceMs)
      break;
  }
  TDeviceWaitResult result = dwrTimeout;
  if (typeReceived) {
    const TDeviceParams params = Params();
    Log("TSerialDevice.WaitForID: device ID received on " + FName + " (" + platform::AnsiToUtf8(params.DeviceName) + ")");
    // A pad with an identity also needs PIDReceived. If the PID never comes, the result stays
    // dwrTimeout even though the type arrived.
    if (params.HasID) {
      const int r = platform::Event::WaitAny({&PIDReceived, stopEvent}, kWaitForPidMs);
      if (r == 0) {
        Log("TSerialDevice.WaitForID: PID received on " + FName);
        result = dwrOk;
      } else if (r == 1) {
        terminated = true;
      }
    } else {
      result = dwrOk;
    }
  }
  // A stop during either wait overrides any other outcome.
  if (terminated) {
    Log("TSerialDevice.WaitForID (" + FName + "): terminated.");
    result = dwrTerminated;
  } else if (result == dwrTimeout) {
    Log("TSerialDevice.WaitForID (" + FName + "): timed out.");
  }
  return result;
}

void TSerialDevice::Close() {
  InputEnabled = false;
  // These defaults apply when no driver globals are installed.
  int32_t pauses[3] = {kDefaultClosePauseMs, kDefaultClosePauseMs, kDefaultClosePauseMs};
  if (DriverGlobals* g = InstalledGlobals()) {
    pauses[0] = g->SerialClosePause1;
    pauses[1] = g->SerialClosePause2;
    pauses[2] = g->SerialClosePause3;
  }
  CloseSerialPadPort(*FComm, pauses);
}

}  // namespace pvpad
