#pragma once
// A one-pass search of one device family, with progress (1, 0) at its start
// and (1, 1) at its end.
#include <atomic>

#include "capture/SmartSyncThread.h"

namespace pvpad {

class TSmartSyncProgressThread : public TSmartSyncThread {
 public:
  using TSmartSyncThread::TSmartSyncThread;

  // Ends the pass early (the owner's StopSearch).
  void Stop() override {
    Terminate();
    StopEvent.Set();
  }

 protected:
  // Stores both values and reports them.
  void SetProgress(int32_t max, int32_t position);
  // Delivers one find through SmartSynchronize.
  void ReportDevice(const TDeviceParams& params, int32_t errorCode);
  void ReportPortAdd(int32_t portNumber);

  platform::Event StopEvent{true, false};
  std::atomic<int32_t> ProgressPos{0}, ProgressMax{0};
};

}  // namespace pvpad
