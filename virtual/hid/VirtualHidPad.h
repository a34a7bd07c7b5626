#pragma once
// A virtual USB HID pad, the transport core: a first-in first-out answer
// queue that GetFeature drains, a recorder of every feature and output
// report (true length, interface, route, time stamp), faults injected by
// tests, and the player of stroke scripts as pen reports. What the pad
// answers is its generation's (PadGeneration.h), chosen by its model.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "Device.h"
#include "PadGeneration.h"
#include "PenPlayer.h"
#include "VirtualPadModels.h"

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
  std::vector<uint8_t> AesKey;  // the first generation's `aeskey`
  std::string Script;      // the file's `script`: a stroke script file
  std::string ScriptText;  // its text, read when the pads file is
  uint32_t AnswerDelayMs = 0;
  bool InterfacesGiven = false;  // else the model's interfaces stand
};

class TVirtualHidPad final : public TDevice, private TPadContext {
 public:
  using TClock = std::chrono::steady_clock;
  static constexpr std::size_t kReportSize = 65;
  static constexpr std::size_t kMaxRecorded = 100000;
  static constexpr uint32_t kMaxStuckMs = 10000;

  TVirtualHidPad(uint32_t handle, const TVirtualPadConfig& config);
  ~TVirtualHidPad() override;

  std::string Serial() const override;
  void SetSerial(std::string serial);
  void SetAnswerDelay(uint32_t milliseconds);
  void InjectFault(uint32_t kind, uint32_t count);
  // Seconds since 2000-01-01 00:00, or no clock value at all.
  void SetClock(int64_t secondsSince2000, bool none);
  std::size_t CommandCount() const;
  // False when the index is out of range.
  bool Command(std::size_t index, std::vector<uint8_t>& data, uint64_t& stampMicros) const;
  bool CommandRoute(std::size_t index, uint32_t& endPoint, uint32_t& route) const;
  void SetValue(uint32_t key, int64_t value);
  void SetData(uint32_t key, const std::vector<uint8_t>& data);
  std::vector<uint8_t> GetData(uint32_t key) const;
  void SetFile(const std::string& name, uint32_t id, const std::vector<uint8_t>& data);
  void GetNamedBitmap(const std::string& name, uint32_t& width, uint32_t& height, std::vector<uint16_t>& codes) const;
  void QueueRawAnswer(const uint8_t* data, std::size_t length);
  void StickInterface(uint32_t endPoint, uint32_t milliseconds);
  bool WaitPlayback(uint32_t timeoutMs);
  bool WaitHolds(uint32_t count, uint32_t timeoutMs);
  const TVirtualPadConfig& Config() const { return m_config; }
  const TVirtualModel* Model() const { return m_model; }

  void BeforeCall() override;
  void SetFeature(uint32_t endPoint, const uint8_t* data, uint32_t length) override;
  bool GetFeature(uint32_t endPoint, uint8_t* data, uint32_t length) override;
  bool WriteOutput(uint32_t endPoint, const uint8_t* data, uint32_t length) override;
  void InputEnabled(uint32_t, bool) override {}
  void Shutdown() override;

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
    uint32_t EndPoint;
    uint32_t Route;
  };
  void Record(const uint8_t* data, std::size_t length, uint32_t endPoint, uint32_t route);  // under m_mutex
  // TPadContext, all under m_mutex.
  void Answer(std::vector<uint8_t> answer, uint32_t extraDelayMs) override;
  void DropAnswers() override { m_answers.clear(); }
  std::string SerialNumber() const override { return m_serial; }
  bool ClockNow(int64_t& seconds) const override;
  void SetClockSeconds(int64_t seconds) override;
  void StartPlayback() override;
  void StopPlayback() override;
  bool TakeFault(uint32_t kind) override;
  bool TakeStall(uint32_t& bytes) override;
  uint64_t NowMs() const override;
  std::string InterfaceName(uint32_t endPoint) const override;
  TInkRaster Raster() const override;
  bool ScriptPressMs(uint32_t& ms) const override;

  const TVirtualPadConfig m_config;
  const TVirtualModel* const m_model;
  mutable std::mutex m_mutex;
  std::condition_variable m_shutdownWake;
  bool m_shutdown = false;
  std::string m_serial;
  uint32_t m_delayMs;
  std::deque<TAnswer> m_answers;
  std::vector<TRecorded> m_commands;
  uint32_t m_dropAnswers = 0, m_duplicateAnswers = 0, m_failCalls = 0, m_undescribableCalls = 0;
  uint32_t m_refuseWrites = 0;
  uint8_t m_holdCommand = 0;  // PVV_VALUE_HOLD_COMMAND, until reached
  uint32_t m_shortFiles = 0;
  bool m_stallPending = false;
  uint32_t m_stallBytes = 0;
  std::vector<uint32_t> m_stuckMs;
  bool m_noClock = false;
  int64_t m_clockBase = 0;
  TClock::time_point m_clockSetAt;
  uint32_t m_speed = 0;
  uint32_t m_reportMs = TPenReports::kReportMs;  // the gap at speed 1
  static constexpr int64_t kMaxIdleCycles = 1000;
  static constexpr int64_t kMaxReportMs = 1000;
  uint32_t m_idleCycles = TPenReportSource::kDefaultIdleCycles;
  std::string m_script;
  std::unique_ptr<TPadGeneration> m_generation;
  std::unique_ptr<TPenPlayer> m_player;  // the modelled generations' 
};

}  // namespace padcom
