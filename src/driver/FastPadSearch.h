#pragma once
// The pad search: every family at once, each in threads of its own (the COM
// ports, the pad-communication library). Configure, Search, then Wait (or
// StopSearch), then free. The events of every thread come through the
// search's forwarders, on the window thread with the synchronisation, else
// on the search threads, concurrently.
#include <array>
#include <atomic>
#include <memory>
#include <string>

#include "driver/ComEnumeratorThread.h"
#include "driver/SmartSyncThread.h"
#include "model/DeviceKind.h"

namespace pvpad {

class TPvPadComSearchThread;

class TFastPadSearch {
 public:
  explicit TFastPadSearch(bool synchronizeCallback, TSerialPortTypeSet serialPortTypes = {});
  ~TFastPadSearch();
  TFastPadSearch(const TFastPadSearch&) = delete;
  TFastPadSearch& operator=(const TFastPadSearch&) = delete;

  void Search(TDeviceKindSet deviceKinds);
  void Wait();
  void StopSearch();
  // Every thread made has set its finished flag.
  bool Finished() const;
  TComEnumeratorThread* ComEnumerator() const { return FComEnumerator.get(); }

  TOnPortAddNotification OnPortAdd;
  TOnDeviceFoundNotification OnDeviceFound;
  TOnProgressNotification OnProgress;
  TOnFinishNotification OnFinish;
  std::string InitialSettings;  // 8-bit, at most 255 characters
  bool EnableWintabDevices = false;
  bool EnableTabletPC = false;

 private:
  enum TSearchSlot { ssCom = 0, ssWintab = 1, ssHid = 2, ssPvPadCom = 3 };
  void Connect(TSmartSyncThread& thread, TSearchSlot slot);
  void DeviceFilter(const TDeviceParams& params, int32_t errorCode);
  void ProgressForwarder(TSearchSlot slot, int32_t max, int32_t position);
  void FinishCheck();

  const bool FSynchronizeCallback;
  const TSerialPortTypeSet FSerialPortTypes;
  std::unique_ptr<TComEnumeratorThread> FComEnumerator;
  std::unique_ptr<TPvPadComSearchThread> FPvPadComSearch;
  // TODO(wintab, hid digitizers): their search threads come with their devices.
  std::array<std::atomic<int32_t>, 4> FProgress{}, FMaxProgress{};
  std::atomic<bool> FFinishReported{false};
};

}  // namespace pvpad
