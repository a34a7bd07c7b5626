#pragma once
// One writer thread per usable interface of a multi-interface pad: takes one
// write-RAM command (25) at a time and writes it with WriteFile, so the
// pieces of a RAM block go out over every interface at once. The caller
// fills the command only while CtsEvent is set; the thread reads it only
// between the hand-over and setting CtsEvent again.
//   byte 1 = 25, bytes 3-4 RAM address, 5-6 size, 7.. at most 58 data bytes
#include <atomic>
#include <cstdint>
#include <thread>

#include "bindings/PvPadCom.h"
#include "devices/hid/HidTypes.h"
#include "platform/Event.h"

namespace pvpad {

class THidInputVGTinzelM_DeviceData {
 public:
  static constexpr uint32_t kErrorBusy = 997;

  // Starts the thread at once.
  THidInputVGTinzelM_DeviceData(TPvPadCom& padCom, TDeviceHandle ADevice, uint32_t AEndPoint,
                                uint32_t ADataBlockSize);
  // Stops and joins the thread.
  ~THidInputVGTinzelM_DeviceData();
  THidInputVGTinzelM_DeviceData(const THidInputVGTinzelM_DeviceData&) = delete;
  THidInputVGTinzelM_DeviceData& operator=(const THidInputVGTinzelM_DeviceData&) = delete;

  // False with LastError 997 while the thread still writes, or for a size
  // above the 58 payload bytes.
  bool Write(uint16_t Address, const uint8_t* Data, uint32_t Size);
  // Asks the thread to end; the destructor joins it.
  void Terminate();

  platform::Event& CtsEvent() { return FCtsEvent; }
  uint32_t EndPoint() const { return FEndPoint; }
  bool WriteResult() const { return FWriteResult; }
  // A new transfer does not inherit the last one's failure.
  void ResetWriteResult() { FWriteResult = true; }
  uint32_t LastError() const { return FLastError; }
  uint32_t Time = 0;
  uint32_t UsageCount = 0;

 private:
  void Execute();

  platform::Event FCtsEvent{true, true};
  platform::Event FRtsEvent{false, false};
  platform::Event FTerminateEvent{true, false};
  TPvPadCom& m_padCom;
  const TDeviceHandle FDevice;
  const uint32_t FEndPoint;
  THIDInReport FCommand;
  const uint32_t FDataBlockSize;
  std::atomic<bool> FWriteResult{true};
  std::atomic<uint32_t> FLastError{0};
  std::thread m_thread;
};

}  // namespace pvpad
