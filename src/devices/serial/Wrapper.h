#pragma once
// The serial pad's wrapper, the one owner of the capture port (globComm): it
// hands received data to the capture parser, turns ring indicator and carrier
// detect into the pad's two buttons, ticks the driver's 25 ms timer (buttons,
// end of signing) on a thread of its own and runs the canvas-update thread.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>
#include <thread>

struct PVCanvas;

namespace pvpad {

struct DriverGlobals;
class TSerialPort;
class TSerialReceiveParser;
class TUpdateManager;
class TButtonHandler;

class TWrapper {
 public:
  static constexpr uint32_t kTimerIntervalMs = 25;

  // On the driver's globals (start-up passes Globals()).
  explicit TWrapper(DriverGlobals& g);
  // Ends the timer; joins its thread unless called on it (then the thread ends
  // on its own and keeps its state alive until it does). Joins the update thread.
  ~TWrapper();
  TWrapper(const TWrapper&) = delete;
  TWrapper& operator=(const TWrapper&) = delete;

  // Shut-down's request; with `wait` the destructor logs its wait for the update thread.
  void DestroyUpdaterThread(bool wait);
  // Runs on the timer thread every interval, after the two buttons' ticks
  // (the end-of-signing detector's tick).
  void SetOnTimer(std::function<void()> onTimer);
  // Runs on the port's receive thread with the size of every chunk (the
  // end-of-signing detector's data count).
  void SetOnDataReceived(std::function<void(size_t)> onData);
  uint64_t TimerTicks() const;

  TSerialPort& Comm() { return *FComm; }
  TSerialReceiveParser& ReceiveParser() { return *FParser; }
  TButtonHandler& ButtonHandler(int index);

  // The host canvas's change handler is called from the update thread after
  // drawing, instead of from the drawing code.
  void RegisterCanvas(void (*changed)(void* user), void* user);
  void UnRegisterCanvas();
  // After UnRegisterCanvas, with no lock held: returns once the old handler's
  // call in progress has ended (at once from inside that call).
  void WaitForCanvasCall();
  void OnChange();
  // Capture start: both buttons drop their pending presses.
  void OnStartRead();

  // The port's events (receive thread).
  void VaComm1RxChar(std::string_view text);
  void OnModemChange(uint32_t status, uint32_t changed);

 private:
  struct TTimerState;
  DriverGlobals& G;
  std::shared_ptr<TTimerState> FTimer;
  std::unique_ptr<TSerialReceiveParser> FParser;
  std::unique_ptr<TUpdateManager> UpdateManager;
  std::unique_ptr<TSerialPort> FComm;  // made last, freed first: its thread uses the rest
  std::atomic<bool> FWaitForUpdater{false};
  std::thread FTimerThread;
};

}  // namespace pvpad
