#pragma once
// One pad button on a modem line: a press is reported once per rising edge,
// from the timer thread. Four passive ticks in a row (100 ms) arm it again.
#include <atomic>
#include <cstdint>

#include "state/DriverGlobals.h"

namespace pvpad {

class TButtonHandler {
 public:
  explicit TButtonHandler(std::atomic<THostProc>* handler = nullptr) : Handler(handler) {}

  // Port's receive thread: the line's state now.
  void SetPhysicalState(bool value) {
    if (PassiveLineTime.load() == -1 && value) ActiveStateDetected = true;
    FPhysicalState = value;
  }
  // Timer thread, every 25 ms. A press seen while no callback is registered
  // stays pending and is reported at the first tick after one is.
  void TimerTick() {
    if (ActiveStateDetected && PassiveLineTime.load() == -1 && Handler) {
      if (THostProc proc = Handler->load()) {
        ActiveStateDetected = false;
        proc();
        PassiveLineTime = 0;
      }
    }
    if (FPhysicalState) {
      PassiveLineTime = 0;
    } else if (const int t = PassiveLineTime.load(); t >= 0) {
      PassiveLineTime = t + 1 > 3 ? -1 : t + 1;
    }
  }
  // Capture start: pending presses are dropped; the arming state stays.
  void OnStartRead() {
    FPhysicalState = false;
    ActiveStateDetected = false;
  }

 private:
  std::atomic<THostProc>* Handler;
  std::atomic<bool> FPhysicalState{false};
  std::atomic<bool> ActiveStateDetected{false};
  std::atomic<int32_t> PassiveLineTime{-1};
};

}  // namespace pvpad
