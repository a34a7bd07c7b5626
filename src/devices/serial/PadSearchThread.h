#pragma once
// Probes one COM port for a serial pad: up to three rounds (a suspicious
// answer asks for another); the port is reported once, as kind 1 with the
// pad's name or as kind 0 "no pad". A port that does not open is not reported.
#include <functional>
#include <memory>

#include "capture/SmartSyncThread.h"

namespace pvpad {

class TSerialDevice;

class TPadSearchThread final : public TSmartSyncThread {
 public:
  // `stopEvent` (the enumerator's) ends every pending identification.
  TPadSearchThread(int portNumber, bool synchronizeCallback, platform::Event& stopEvent, int maxPortOpenTries);
  ~TPadSearchThread() override;

  int PortNumber() const { return FPortNumber; }
  // What the last round identified (kind 1) or "no pad"; read after the thread ended.
  const TDeviceParams& FoundParams() const { return FFound; }

  std::function<void()> OnNoPort;

 protected:
  void Execute() override;

 private:
  void Report(const TDeviceParams& params);

  const int FPortNumber;
  const int FMaxPortOpenTries;
  platform::Event& FStopEvent;
  std::unique_ptr<TSerialDevice> FDevice;
  TDeviceParams FFound;
};

}  // namespace pvpad
