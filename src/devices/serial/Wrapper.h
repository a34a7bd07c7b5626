#pragma once
// The serial pad's wrapper: the serial port component, the driver's 25 ms timer
// (pad buttons, end of signing) and the canvas-update thread.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <thread>

namespace pvpad {

class TWrapper {
 public:
  static constexpr uint32_t kTimerIntervalMs = 25;

  TWrapper();
  // Ends the timer; joins its thread unless called on it (then the thread ends
  // on its own and keeps its state alive until it does).
  ~TWrapper();
  TWrapper(const TWrapper&) = delete;
  TWrapper& operator=(const TWrapper&) = delete;

  // Ends the canvas-update thread: True waits for it, False only signals it.
  void DestroyUpdaterThread(bool wait);
  // Installed by the serial code; runs on the timer thread every interval.
  void SetOnTimer(std::function<void()> onTimer);
  uint64_t TimerTicks() const;

 private:
  struct TTimerState;
  std::shared_ptr<TTimerState> FTimer;
  std::thread FTimerThread;
};

}  // namespace pvpad
