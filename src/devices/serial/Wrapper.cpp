/*
 * Owns the capture port and the serial receive parser. The port's receive handler logs the input
 * and reports each chunk's size to the data hook. It feeds the parser only while
 * SerialInputEnabled is set. The modem handler turns ring and carrier-detect changes into the
 * physical states of button handlers 0 and 1. Canvas changes from the parser reach the shared
 * object's OnChange.
 */
#include "devices/serial/Wrapper.h"

#include <mutex>

#include "base/FileLog.h"
#include "base/Helpers.h"
#include "base/PvPadFileLog.h"
#include "capture/ButtonHandler.h"
#include "capture/CaptureShared.h"
#include "devices/serial/ReceiveParser.h"
#include "devices/serial/SerialPortComponent.h"
#include "platform/Codepage.h"
#include "state/DriverGlobals.h"

namespace pvpad {

TWrapper::TWrapper(DriverGlobals& g, TCaptureShared& shared)
    : G(g),
      FShared(shared),
      FParser(std::make_unique<TSerialReceiveParser>(G)),
      FComm(std::make_unique<TSerialPort>()) {
  FParser->OnCanvasChanged = [this] { FShared.OnChange(); };
  // These handlers capture `this`; the destructor closes the port first, so they stop before
  // members go.
  FComm->SetReceiveHandler([this](std::string_view text) { VaComm1RxChar(text); });
  FComm->SetModemHandler([this](uint32_t status, uint32_t changed) { OnModemChange(status, changed); });
}

TWrapper::~TWrapper() {
  // The port first: its receive thread calls into everything below.
  FComm->Close();
}

void TWrapper::SetOnDataReceived(std::function<void(size_t)> onData) {
  // Locked because the receive thread reads the hook concurrently.
  std::scoped_lock lock(FDataLock);
  FOnData = std::move(onData);
}

void TWrapper::VaComm1RxChar(std::string_view text) {
  try {
    auto& log = GetPadFileLog();
    if (log.Enabled() && log.TraceWT())
      log.AddLine("Input on " + FComm->PortName() + " (WT) : " + EscapeBytesForLog(text));
    std::function<void(size_t)> onData;
    {
      std::scoped_lock lock(FDataLock);
      onData = FOnData;
    }
    // The size is reported even when serial input is disabled.
    if (onData) onData(text.size());
    if (G.SerialInputEnabled) FParser->Receive(text);
  } catch (const std::exception& e) {
    // Nothing leaves the receive thread; the capture goes on with the next chunk.
    GetFileLog().AddLine(std::string("Unhandled exception in CPReceiveCallBack: ") + e.what());
  } catch (...) {
    GetFileLog().AddLine("Unhandled exception in CPReceiveCallBack: unknown exception");
  }
}

void TWrapper::OnModemChange(uint32_t status, uint32_t changed) {
  // Only lines whose bit is in `changed` act: ring changed and now set presses button 0.
  if (changed & platform::kModemRing) FShared.ButtonHandler(0).SetPhysicalState((status & platform::kModemRing) != 0);
  if (changed & platform::kModemRlsd) FShared.ButtonHandler(1).SetPhysicalState((status & platform::kModemRlsd) != 0);
}

}  // namespace pvpad
