#include "record/SignFinishedHandler.h"

#include <exception>
#include <string>

#include "base/FileLog.h"
#include "platform/Time.h"

namespace pvpad {

TSignFinishedHandler::TSignFinishedHandler(std::atomic<int32_t>& timeoutMs, std::atomic<THostProc>& handler)
    : FPTimeout(timeoutMs), FPPHandler(handler) {
  GetFileLog().AddLine("TSignFinishedHandler.Create: created.");
}

void TSignFinishedHandler::OnStartRead() {
  {
    std::scoped_lock lock(FDataCS);
    DataCounter = 0;
    FEventFired = false;
  }
  GetFileLog().AddLine("TSignFinishedHandler.OnStartRead.");
}

void TSignFinishedHandler::DataReceived(uint32_t dataSize) {
  const uint32_t now = platform::TickCount();
  std::scoped_lock lock(FDataCS);
  DataCounter += dataSize;
  LastDataTime = now;
}

void TSignFinishedHandler::TimerTick() {
  THostProc callback = nullptr;
  {
    std::scoped_lock lock(FDataCS);
    const uint32_t silence = platform::TickCount() - LastDataTime;  // tick counts wrap
    callback = FPPHandler.load();
    const bool due = !FEventFired && DataCounter > kMinimumData && silence > uint32_t(FPTimeout.load()) && callback;
    if (!due) return;
    // Decided and marked in one hold, so the event fires once however the ticks interleave.
    FEventFired = true;
  }
  // From here on no member is used: the callback may free this object.
  GetFileLog().AddLine("TSignFinishedHandler.TimerTick: about to call event handler.");
  try {
    callback();
  } catch (const std::exception& e) {
    GetFileLog().AddLine(std::string("TSignFinishedHandler.TimerTick: exception in event handler. ") + e.what());
  } catch (...) {
    GetFileLog().AddLine("TSignFinishedHandler.TimerTick: exception in event handler.");
  }
  GetFileLog().AddLine("TSignFinishedHandler.TimerTick: event handler called.");
}

}  // namespace pvpad
