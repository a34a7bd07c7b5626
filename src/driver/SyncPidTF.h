#pragma once
// The owner of a pad-identity worker without the pad-ID window: it starts
// the worker at once and serves the worker's synchronised calls on the
// calling thread while it waits. A time limit takes Cancel's place: the
// worker is asked to terminate and the result is 2.
#include <cstdint>
#include <memory>

#include "driver/SyncPidThread.h"

namespace pvpad {

// HKCU, else HKLM "SOFTWARE\Pennavox\Driver" "PadIdTimeLimit" (milliseconds); 30000 without one.
uint32_t PadIdTimeLimitMs();

class TSyncPidTF {
 public:
  explicit TSyncPidTF(std::unique_ptr<TSyncPidThreadBase> AThread, uint32_t timeLimitMs = PadIdTimeLimitMs());
  // Terminates the worker and waits for it, serving its calls meanwhile.
  ~TSyncPidTF();
  TSyncPidTF(const TSyncPidTF&) = delete;
  TSyncPidTF& operator=(const TSyncPidTF&) = delete;

  // 1 (OK) when the worker reported success, else 2.
  int ShowModal();

 private:
  void Finish() noexcept;
  TSyncDispatcher FDispatcher;
  std::unique_ptr<TSyncPidThreadBase> FThread;
  uint32_t FTimeLimitMs;
};

}  // namespace pvpad
