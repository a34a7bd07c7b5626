#pragma once
// A virtual USB HID pad: answers the pads' feature commands through a
// first-in first-out answer queue that GetFeature drains, records every
// command with a time stamp, and takes faults injected by tests.
#include <chrono>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

#include "Device.h"

namespace padcom {

struct TVirtualPadConfig {
  std::string Kind;  // the model table's product name
  uint32_t VendorId = 0;
  uint32_t ProductId = 0;
  std::string Serial;
  std::string VendorName = "Pennavox";
  uint32_t Release = 0x0100;
  std::vector<std::string> ProductNames;  // one per interface
  uint32_t Keys = 0;
  std::string Script;
  uint32_t AnswerDelayMs = 0;
};

class TVirtualHidPad final : public TDevice {
 public:
  using TClock = std::chrono::steady_clock;
  static constexpr std::size_t kReportSize = 65;
  static constexpr std::size_t kMaxRecorded = 100000;

  TVirtualHidPad(uint32_t handle, const TVirtualPadConfig& config);

  std::string Serial() const override;
  void SetSerial(std::string serial);
  void SetAnswerDelay(uint32_t milliseconds);
  void InjectFault(uint32_t kind, uint32_t count);
  // Seconds since 2000-01-01 00:00, or no clock value at all.
  void SetClock(int64_t secondsSince2000, bool none);
  std::size_t CommandCount() const;
  // False when the index is out of range.
  bool Command(std::size_t index, std::vector<uint8_t>& data, uint64_t& stampMicros) const;
  const TVirtualPadConfig& Config() const { return m_config; }

  void BeforeCall() override;
  void SetFeature(uint32_t endPoint, const uint8_t* data, uint32_t length) override;
  bool GetFeature(uint32_t endPoint, uint8_t* data, uint32_t length) override;
  bool WriteOutput(uint32_t endPoint, const uint8_t* data, uint32_t length) override;
  void InputEnabled(uint32_t, bool) override {}

  // Seven packed decimal bytes: second, minute, hour, day of week (0 Sunday),
  // day, month, year within the century.
  static std::vector<uint8_t> ClockBytes(int64_t secondsSince2000);
  static int64_t ClockSeconds(const uint8_t* bcd);

 private:
  struct TAnswer {
    std::vector<uint8_t> Bytes;
    TClock::time_point ReadyAt;
  };
  struct TRecorded {
    std::vector<uint8_t> Bytes;
    uint64_t StampMicros;
  };
  void QueueAnswer(std::vector<uint8_t> answer);  // under m_mutex
  int64_t ClockNow() const;                       // under m_mutex

  const TVirtualPadConfig m_config;
  mutable std::mutex m_mutex;
  std::string m_serial;
  uint32_t m_delayMs;
  std::deque<TAnswer> m_answers;
  std::vector<TRecorded> m_commands;
  uint32_t m_dropAnswers = 0, m_duplicateAnswers = 0, m_failCalls = 0, m_undescribableCalls = 0;
  bool m_noClock = false;
  int64_t m_clockBase = 0;
  TClock::time_point m_clockSetAt;
  // State the basic commands change.
  uint8_t m_mode = 0;
  bool m_penDrawing = false;
  uint8_t m_turned = 0;
  uint8_t m_rotationButton = 0;
  uint8_t m_batteryOk = 1;
  uint32_t m_resets = 0;
};

}  // namespace padcom
