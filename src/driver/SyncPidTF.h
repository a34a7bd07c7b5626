#pragma once
// The owner of a pad-identity worker and its pad-ID window. With a display
// the window shows (above an open configuration form, else the host's
// window of option 28) and starts the worker; without one the worker starts
// at once. Either way the calling thread serves the worker's synchronised
// calls while it waits, and a time limit ends a forgotten exchange: the
// worker is asked to terminate and the result is 2.
#include <cstdint>
#include <functional>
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

  // 1 (OK) when the worker reported success, else 2. Refused (2) on the
  // window thread, whose own waits would keep the window from being served.
  int ShowModal();

 private:
  void Finish() noexcept;
  int ShowHeadless();
  // Runs the exchange under the window; false when no window could show.
  bool ShowWithWindow(int& result);
  // Serves until the worker reports, gives up or the time limit passes.
  void Await(const std::function<bool()>& windowGone);
  TSyncDispatcher FDispatcher;
  std::unique_ptr<TSyncPidThreadBase> FThread;
  uint32_t FTimeLimitMs;
};

}  // namespace pvpad
