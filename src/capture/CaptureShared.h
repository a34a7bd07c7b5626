#pragma once
// What the families' captures share, made by start-up before the families'
// objects and freed after the serial port: the driver's 25 ms timer (the two
// pad buttons, then the end-of-signing tick), the canvas-update thread and
// its registration, and the tablet capture state, which the Wintab capture,
// the digitizers, the serial start and the region export use.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <thread>

#include "capture/TabletState.h"

namespace pvpad {

struct DriverGlobals;
class TButtonHandler;
class TUpdateManager;

class TCaptureShared {
 public:
  static constexpr uint32_t kTimerIntervalMs = 25;

  // On the driver's globals (start-up passes Globals()): the buttons report
  // to its handlers.
  explicit TCaptureShared(DriverGlobals& g);
  // Ends the timer; joins its thread unless called on it (then the thread ends
  // on its own and keeps its state alive until it does). Joins the update thread.
  ~TCaptureShared();
  TCaptureShared(const TCaptureShared&) = delete;
  TCaptureShared& operator=(const TCaptureShared&) = delete;

  // Shut-down's request; with `wait` the destructor logs its wait for the update thread.
  void DestroyUpdaterThread(bool wait);
  // Runs on the timer thread every interval, after the two buttons' ticks
  // (the end-of-signing detector's tick).
  void SetOnTimer(std::function<void()> onTimer);
  uint64_t TimerTicks() const;
  // 0 ring indicator ("big"), 1 carrier detect ("small"); the serial pad's
  // modem lines feed them.
  TButtonHandler& ButtonHandler(int index);
  // Capture start: both buttons drop their pending presses.
  void OnStartRead();

  // The host canvas's change handler is called from the update thread after
  // drawing, instead of from the drawing code.
  void RegisterCanvas(void (*changed)(void* user), void* user);
  void UnRegisterCanvas();
  // After UnRegisterCanvas, with no lock held: returns once the old handler's
  // call in progress has ended (at once from inside that call).
  void WaitForCanvasCall();
  // Wakes the canvas-update thread after a drawing on the host canvas.
  void OnChange();

  TTabletState Tablet;

 private:
  struct TTimerState;
  std::shared_ptr<TTimerState> FTimer;
  std::unique_ptr<TUpdateManager> UpdateManager;
  std::atomic<bool> FWaitForUpdater{false};
  std::thread FTimerThread;
};

// The installed globals' shared capture object, or null before start-up made it.
TCaptureShared* SharedCapture();

}  // namespace pvpad
