#include "devices/serial/Wrapper.h"

#include <chrono>
#include <condition_variable>
#include <mutex>

#include "base/FileLog.h"
#include "base/Helpers.h"
#include "base/PvPadFileLog.h"
#include "capture/UpdateManager.h"
#include "devices/serial/ButtonHandler.h"
#include "devices/serial/ReceiveParser.h"
#include "devices/serial/SerialPortComponent.h"
#include "platform/Codepage.h"
#include "platform/EndingThreads.h"
#include "platform/ThreadTop.h"
#include "state/DriverGlobals.h"

namespace pvpad {

// What the timer thread uses; shared so that a thread left to end by itself
// keeps it alive.
struct TWrapper::TTimerState {
  TTimerState(DriverGlobals& g) : Buttons{TButtonHandler(&g.BigButtonHandler), TButtonHandler(&g.SmallButtonHandler)} {}
  std::mutex Lock;  // guards Stop, OnTimer and OnData
  std::condition_variable Wake;
  bool Stop = false;
  std::function<void()> OnTimer;
  std::function<void(size_t)> OnData;
  std::atomic<uint64_t> Ticks{0};
  TButtonHandler Buttons[2];  // 0 ring indicator ("big"), 1 carrier detect ("small")
  std::shared_ptr<platform::Event> Ended = std::make_shared<platform::Event>(true, false);  // the top returned
};

TWrapper::TWrapper(DriverGlobals& g)
    : G(g),
      FTimer(std::make_shared<TTimerState>(G)),
      FParser(std::make_unique<TSerialReceiveParser>(G)),
      UpdateManager(std::make_unique<TUpdateManager>()),
      FComm(std::make_unique<TSerialPort>()) {
  FParser->OnCanvasChanged = [this] { OnChange(); };
  FComm->SetReceiveHandler([this](std::string_view text) { VaComm1RxChar(text); });
  FComm->SetModemHandler([this](uint32_t status, uint32_t changed) { OnModemChange(status, changed); });
  FTimerThread = std::thread([state = FTimer] {
    // Nothing may leave a thread's top.
    platform::RunThreadTop("TWrapper.Timer", [&] {
      std::unique_lock lock(state->Lock);
      while (!state->Stop) {
        if (state->Wake.wait_for(lock, std::chrono::milliseconds(kTimerIntervalMs), [&] { return state->Stop; }))
          break;
        state->Ticks.fetch_add(1);
        std::function<void()> onTimer = state->OnTimer;
        lock.unlock();
        // Each tick on its own: a host handler that throws costs that tick only.
        platform::RunThreadTop("TWrapper.Timer", [&] {
          state->Buttons[0].TimerTick();
          state->Buttons[1].TimerTick();
          if (onTimer) onTimer();
        });
        lock.lock();
      }
    });
    state->Ended->Set();
  });
}

TWrapper::~TWrapper() {
  // The port first: its receive thread calls into everything below.
  FComm->Close();
  {
    std::scoped_lock lock(FTimer->Lock);
    FTimer->Stop = true;
  }
  FTimer->Wake.notify_all();
  if (FTimerThread.joinable()) {
    if (FTimerThread.get_id() == std::this_thread::get_id())
      // Shut down from a timer callback: the state outlives us, the unload
      // joins the thread.
      platform::KeepEndingThread(std::move(FTimerThread), FTimer->Ended);
    else
      FTimerThread.join();
  }
  // Lines only on shut-down's request: at process exit the log may be gone.
  const bool log = FWaitForUpdater;
  auto line = [log](const char* text) {
    if (log) GetFileLog().AddLine(text);
  };
  line("TWrapper.Destroy: terminating UpdateManager.");
  UpdateManager->Terminate(log);
  // Joined, but for a shut-down from the host's change handler on that very
  // thread, which is left to end by itself.
  line("TWrapper.Destroy: waiting for UpdateManager termination.");
  line("TWrapper.Destroy: destroying UpdateManager.");
  UpdateManager.reset();
  line("TUpdateManager.Destroy 1");
  line("TUpdateManager.Destroy 2");
  line("TWrapper.Destroy: UpdateManager destroyed.");
}

void TWrapper::DestroyUpdaterThread(bool wait) { FWaitForUpdater = wait; }

void TWrapper::SetOnTimer(std::function<void()> onTimer) {
  std::scoped_lock lock(FTimer->Lock);
  FTimer->OnTimer = std::move(onTimer);
}

void TWrapper::SetOnDataReceived(std::function<void(size_t)> onData) {
  std::scoped_lock lock(FTimer->Lock);
  FTimer->OnData = std::move(onData);
}

uint64_t TWrapper::TimerTicks() const { return FTimer->Ticks.load(); }

TButtonHandler& TWrapper::ButtonHandler(int index) { return FTimer->Buttons[index == 0 ? 0 : 1]; }

void TWrapper::RegisterCanvas(void (*changed)(void* user), void* user) {
  GetFileLog().AddLine("TWrapper.RegisterCanvas: setting OnChange handler.");
  UpdateManager->RegisterOnChange(changed, user);
}

void TWrapper::UnRegisterCanvas() {
  GetFileLog().AddLine("TWrapper.UnRegisterCanvas: removing OnChange handler.");
  UpdateManager->RegisterOnChange(nullptr, nullptr);
}

void TWrapper::WaitForCanvasCall() { UpdateManager->WaitForCallEnd(); }

void TWrapper::OnChange() {
  if (GetPadFileLog().TraceWrapper()) GetFileLog().AddLine("TWrapper.OnChange: firing UpdateManager.Trigger");
  UpdateManager->Trigger();
}

void TWrapper::OnStartRead() {
  FTimer->Buttons[0].OnStartRead();
  FTimer->Buttons[1].OnStartRead();
}

void TWrapper::VaComm1RxChar(std::string_view text) {
  try {
    auto& log = GetPadFileLog();
    if (log.Enabled() && log.TraceWT())
      log.AddLine("Input on " + FComm->PortName() + " (WT) : " + EscapeBytesForLog(text));
    std::function<void(size_t)> onData;
    {
      std::scoped_lock lock(FTimer->Lock);
      onData = FTimer->OnData;
    }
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
  if (changed & platform::kModemRing) FTimer->Buttons[0].SetPhysicalState((status & platform::kModemRing) != 0);
  if (changed & platform::kModemRlsd) FTimer->Buttons[1].SetPhysicalState((status & platform::kModemRlsd) != 0);
}

}  // namespace pvpad
