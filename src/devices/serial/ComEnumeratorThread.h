#pragma once
// Lists the COM ports and probes them all at once, one TPadSearchThread per
// port; a configured pad's own port is probed first and with three open
// tries, and finding that pad ends every other probe.
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "capture/DeviceFamily.h"
#include "capture/SmartSyncThread.h"

namespace pvpad {

class TPadSearchThread;

struct TPortSearch_ResultStruct {
  int PortNumber = 0;
  std::string FriendlyName;  // 8-bit
};

class TComEnumeratorThread final : public TSmartSyncThread {
 public:
  TComEnumeratorThread(bool synchronizeCallback, TSerialPortTypeSet types);
  ~TComEnumeratorThread() override;

  // The configured pad, looked for first (set before Start).
  void SetInitialDevice(const TPadId& pid, int port, const std::string& deviceType);
  // Ends the search: every pending identification ends as terminated.
  void Stop() override;

  // After the search: the settings string of the port thread that found the
  // initial device (empty when none did) and that device's OEM family.
  void GetInitialDeviceSettings(uint8_t& oemType, std::string& settings) const override;

  int32_t PortsCount() const { return FPortsCount.Value(); }
  int32_t PortsCompleted() const { return FPortsCompleted.Value(); }

 protected:
  void Execute() override;

 private:
  void EnumPorts();
  void AddPortThread(int port, int maxOpenTries);
  bool HasPortThread(int port) const;
  bool IsInitialDevice(const TPadSearchThread* thread) const;
  void LocalOnDeviceFound(const TDeviceParams& params, int32_t errorCode);
  void OnNoPort();
  void ReportProgress();

  const TSerialPortTypeSet FSerialPortTypes;
  std::vector<std::unique_ptr<TPadSearchThread>> SearchThreads;  // written by Execute only
  std::vector<TPortSearch_ResultStruct> SerialPorts;
  TThreadSafeInteger FPortsCount, FPortsCompleted;
  std::recursive_mutex FProgressLock;  // a wait on the window thread may serve a nested report
  platform::Event StopEvent{true, false};
  bool FInitialParamsSet = false;
  TPadId FInitialPID{};
  int FInitialPort = 0;
  std::string FInitialDeviceType;
};

}  // namespace pvpad
