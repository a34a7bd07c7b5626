#pragma once
// A serial port opened for identification only (pad search, checkCom): opens
// the port, collects the pad's answer in a TDeviceTypeParser and waits for the
// device type and identity.
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "devices/serial/DeviceTypeParser.h"
#include "platform/Event.h"

namespace pvpad {

class TSerialPort;

enum TDeviceWaitResult : uint8_t { dwrOk = 0, dwrTimeout = 1, dwrTerminated = 2 };

// Wait limits of the identification.
inline constexpr uint32_t kWaitForDataMs = 2000;
inline constexpr uint32_t kWaitForIdMs = 3500;
inline constexpr uint32_t kWaitForPidMs = 750;
inline constexpr uint32_t kIdSliceMs = 50;
inline constexpr uint32_t kSilenceAfterFirmwareMs = 500;
inline constexpr uint32_t kOpenSettleMs = 200;

// The close sequence of a serial pad's port: lines off, two pauses, "*", a
// pause, close. `pauses` are SerialClosePause1..3.
void CloseSerialPadPort(TSerialPort& port, const int32_t (&pauses)[3]);

class TSerialDevice {
 public:
  explicit TSerialDevice(int portNumber);
  ~TSerialDevice();
  TSerialDevice(const TSerialDevice&) = delete;
  TSerialDevice& operator=(const TSerialDevice&) = delete;

  void Reset();
  bool Open();
  void Close();
  TDeviceWaitResult WaitForData(platform::Event* stopEvent);
  TDeviceWaitResult WaitForID(platform::Event* stopEvent);

  // The parser's result and verdict, read under its lock.
  TDeviceParams Params() const;
  bool Suspicious() const;
  uint32_t ReceivedBytes() const { return ReceivedBytesCount.load(); }
  TSerialPort& Comm() { return *FComm; }

  int MaxPortOpenTries = 1;

 private:
  void OnReceive(std::string_view text);

  const int FPortNumber;
  const std::string FName;
  platform::Event DataReceived{true, false}, TypeReceived{true, false}, PIDReceived{true, false};
  mutable std::mutex FParserLock;  // the parser: fed on the receive thread, read by the waiter
  TDeviceTypeParser TypeParser;
  std::atomic<bool> DataReceivedFlag{false};
  std::atomic<uint32_t> ReceivedBytesCount{0};
  std::atomic<uint32_t> LastReceivedTime{0};
  std::atomic<bool> InputEnabled{false};
  std::unique_ptr<TSerialPort> FComm;  // last: its thread ends before the rest is freed
};

}  // namespace pvpad
