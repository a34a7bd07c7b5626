#pragma once
// A USB HID pad reached through hidapi (hidraw). hidapi promises no thread
// safety for one hid_device, so each interface has two: one for commands
// (feature reports, output reports), used under the interface's mutex, and
// one that only its reader thread touches while input is enabled. A pad
// unplugged meanwhile makes every call fail: the reader ends, a command
// raises or answers "nothing read", and a handle whose node is gone is
// dropped so that the next call opens the node afresh.
#include <atomic>
#include <mutex>
#include <set>
#include <thread>

#include "Device.h"

struct hid_device_;

namespace padcom {

class THidapiDevice final : public TDevice {
 public:
  THidapiDevice(uint32_t handle, uint32_t vendorId, std::string serial, std::string vendorName, uint32_t release,
                std::vector<TEndPointInfo> endPoints, std::vector<std::string> paths);
  ~THidapiDevice() override;

  void SetFeature(uint32_t endPoint, const uint8_t* data, uint32_t length) override;
  bool GetFeature(uint32_t endPoint, uint8_t* data, uint32_t length) override;
  bool WriteOutput(uint32_t endPoint, const uint8_t* data, uint32_t length) override;
  void InputEnabled(uint32_t endPoint, bool enabled) override;
  void Shutdown() override;
  // "vid:serial" or the first path: what identifies the pad across enumerations.
  const std::vector<std::string>& Paths() const { return m_paths; }

 private:
  struct TInterface {
    hid_device_* Device = nullptr;  // commands, under Mutex
    std::mutex Mutex;                // one command at a time per interface
    std::mutex ReaderMutex;          // starting and stopping the reader
    hid_device_* ReadDevice = nullptr;  // the reader thread's own
    std::thread Reader;
    std::atomic<bool> Stop{false};
  };
  hid_device_* Open(uint32_t endPoint);  // under the interface's mutex
  // After a failed command: drops the handle when the pad's node went away.
  void CheckGone(uint32_t endPoint);     // under the interface's mutex
  void StopReader(TInterface& i);        // under the interface's reader mutex
  void Read(uint32_t endPoint, hid_device_* device);

  const std::vector<std::string> m_paths;
  std::vector<std::unique_ptr<TInterface>> m_interfaces;
};

// Enumerates the pads of the given vendor ids.
struct THidapiFound {
  uint32_t VendorId = 0;
  std::string Serial, VendorName;
  uint32_t Release = 0;
  std::vector<TEndPointInfo> EndPoints;
  std::vector<std::string> Paths;
};
std::vector<THidapiFound> EnumerateHidapi(const std::set<uint32_t>& vendorIds);
bool HidapiInit();
void HidapiExit();

}  // namespace padcom
