#pragma once
// The base of the pad-search threads: made suspended, started, waited for and
// freed by their owner. Every event passes through SmartSynchronize: on the
// window thread (the configuration windows) or directly on the search thread.
#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>

#include "base/ThreadSafe.h"
#include "model/DeviceParams.h"
#include "platform/Event.h"

namespace pvpad {

using TOnPortAddNotification = std::function<void(int32_t portNumber)>;
using TOnDeviceFoundNotification = std::function<void(const TDeviceParams& params, int32_t errorCode)>;
using TOnProgressNotification = std::function<void(int32_t max, int32_t position)>;
using TOnFinishNotification = std::function<void()>;

class TSmartSyncThread {
 public:
  TSmartSyncThread(bool synchronizeCallback, std::string threadName);
  // Derived classes call WaitFor in their own destructors, before their members go.
  virtual ~TSmartSyncThread();
  TSmartSyncThread(const TSmartSyncThread&) = delete;
  TSmartSyncThread& operator=(const TSmartSyncThread&) = delete;

  void Start();
  void Terminate() { FTerminated = true; }
  // Ends the search early (the owner's StopSearch); the thread still ends by itself.
  virtual void Stop() { Terminate(); }
  // After a search that began from settings: the settings string of the
  // device it found again (empty when none did) and that device's OEM
  // family. Only the serial search finds one.
  virtual void GetInitialDeviceSettings(uint8_t& /*oemType*/, std::string& /*settings*/) const {}
  bool Terminated() const { return FTerminated.load(); }
  // Joins the thread; on the window thread the wait keeps serving dispatched calls.
  void WaitFor();
  // Set however Execute ends.
  bool Finished() const { return FFinished.Value(); }
  bool SynchronizeCallback() const { return FSynchronizeCallback; }

  // Set before Start.
  TOnPortAddNotification OnPortAdd;
  TOnDeviceFoundNotification OnDeviceFound;
  TOnProgressNotification OnProgress;
  TOnFinishNotification OnFinish;

 protected:
  virtual void Execute() = 0;
  // With the synchronisation the method runs on the window thread and the
  // caller waits; otherwise it runs at once here.
  void SmartSynchronize(const std::function<void()>& method) const;
  void SetFinished() { FFinished.SetValue(true); }

 private:
  const bool FSynchronizeCallback;
  const std::string FThreadName;
  std::atomic<bool> FTerminated{false};
  TThreadSafeBoolean FFinished;
  platform::Event FDone{true, false};
  std::thread FThread;
};

}  // namespace pvpad
