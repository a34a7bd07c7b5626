#pragma once
// Reports the end of signing: once per capture, after more than 1024 bytes of
// pen data and then a silence longer than the time-out, it calls the host's
// callback. It reads the time-out and the callback through references when it
// fires, so later option changes take effect. TimerTick runs on the library's
// timer thread (the serial wrapper's 25 ms tick), and the callback with it.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>

#include "state/DriverGlobals.h"

namespace pvpad {

class TSignFinishedHandler {
 public:
  // More bytes than this since the capture start make an end of signing possible.
  static constexpr uint32_t kMinimumData = 1024;

  TSignFinishedHandler(std::atomic<int32_t>& timeoutMs, std::atomic<THostProc>& handler);
  TSignFinishedHandler(const TSignFinishedHandler&) = delete;
  TSignFinishedHandler& operator=(const TSignFinishedHandler&) = delete;
  int32_t Timeout() const { return FPTimeout.load(); }
  THostProc Handler() const { return FPPHandler.load(); }

  // A capture starts: count from zero, the event may fire again.
  void OnStartRead();
  // Pen data arrived from the pad.
  void DataReceived(uint32_t dataSize);
  // Calls the callback when it is due. Touches no member after calling it, so
  // a callback that shuts the library down (freeing this object) is safe.
  void TimerTick();

 private:
  std::atomic<int32_t>& FPTimeout;
  std::atomic<THostProc>& FPPHandler;
  std::mutex FDataCS;  // guards the three below; a leaf lock
  uint32_t LastDataTime = 0;
  bool FEventFired = true;  // nothing is reported before the first capture
  uint32_t DataCounter = 0;
};

}  // namespace pvpad
