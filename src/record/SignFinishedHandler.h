#pragma once
// Reports the end of signing after a silence: it reads the time-out and the
// host's callback through references when it fires, so later option changes
// take effect.
#include <atomic>
#include <cstdint>

#include "state/DriverGlobals.h"

namespace pvpad {

class TSignFinishedHandler {
 public:
  TSignFinishedHandler(std::atomic<int32_t>& timeoutMs, std::atomic<THostProc>& handler)
      : FPTimeout(timeoutMs), FPPHandler(handler) {}
  TSignFinishedHandler(const TSignFinishedHandler&) = delete;
  TSignFinishedHandler& operator=(const TSignFinishedHandler&) = delete;
  int32_t Timeout() const { return FPTimeout.load(); }
  THostProc Handler() const { return FPPHandler.load(); }

 private:
  std::atomic<int32_t>& FPTimeout;
  std::atomic<THostProc>& FPPHandler;
};

}  // namespace pvpad
