#include "VirtualHidPad.h"

#include <algorithm>
#include <ctime>

#include "Errors.h"
#include "PadComApi.h"

namespace padcom {

namespace {

uint8_t ToBcd(int value) { return static_cast<uint8_t>(((value / 10) << 4) | (value % 10)); }
int FromBcd(uint8_t value) { return (value >> 4) * 10 + (value & 0x0F); }

// Days since 1970-01-01 of a civil date, and back (proleptic Gregorian).
int64_t DaysFromCivil(int64_t y, unsigned m, unsigned d) {
  y -= m <= 2;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

void CivilFromDays(int64_t z, int64_t& y, unsigned& m, unsigned& d) {
  z += 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  y = static_cast<int64_t>(yoe) + era * 400;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  d = doy - (153 * mp + 2) / 5 + 1;
  m = mp < 10 ? mp + 3 : mp - 9;
  y += m <= 2;
}

const int64_t kEpoch2000Days = DaysFromCivil(2000, 1, 1);

}  // namespace

TVirtualHidPad::TVirtualHidPad(uint32_t handle, const TVirtualPadConfig& config)
    : TDevice(handle, config.VendorId, config.Serial, config.VendorName, config.Release,
              [&config] {
                std::vector<TEndPointInfo> endPoints;
                for (const std::string& name : config.ProductNames) endPoints.push_back({config.ProductId, name});
                return endPoints;
              }()),
      m_config(config),
      m_serial(config.Serial),
      m_delayMs(config.AnswerDelayMs) {
  m_clockBase = static_cast<int64_t>(std::time(nullptr)) - (kEpoch2000Days * 86400);
  m_clockSetAt = TClock::now();
}

std::string TVirtualHidPad::Serial() const {
  std::scoped_lock lock(m_mutex);
  return m_serial;
}

void TVirtualHidPad::SetSerial(std::string serial) {
  std::scoped_lock lock(m_mutex);
  m_serial = std::move(serial);
}

void TVirtualHidPad::SetAnswerDelay(uint32_t milliseconds) {
  std::scoped_lock lock(m_mutex);
  m_delayMs = milliseconds;
}

void TVirtualHidPad::InjectFault(uint32_t kind, uint32_t count) {
  std::scoped_lock lock(m_mutex);
  switch (kind) {
    case PVV_DROP_ANSWER: m_dropAnswers = count; break;
    case PVV_DUPLICATE_ANSWER: m_duplicateAnswers = count; break;
    case PVV_FAIL_CALL: m_failCalls = count; break;
    case PVV_UNDESCRIBABLE: m_undescribableCalls = count; break;
    default: Fail(kErrInvalidParameter, "unknown fault kind " + std::to_string(kind));
  }
}

void TVirtualHidPad::SetClock(int64_t secondsSince2000, bool none) {
  std::scoped_lock lock(m_mutex);
  m_noClock = none;
  m_clockBase = secondsSince2000;
  m_clockSetAt = TClock::now();
}

int64_t TVirtualHidPad::ClockNow() const {
  return m_clockBase + std::chrono::duration_cast<std::chrono::seconds>(TClock::now() - m_clockSetAt).count();
}

std::vector<uint8_t> TVirtualHidPad::ClockBytes(int64_t secondsSince2000) {
  const int64_t days = kEpoch2000Days + (secondsSince2000 >= 0 ? secondsSince2000 / 86400
                                                               : (secondsSince2000 - 86399) / 86400);
  const int64_t secs = secondsSince2000 - (days - kEpoch2000Days) * 86400;
  int64_t y = 0;
  unsigned m = 0, d = 0;
  CivilFromDays(days, y, m, d);
  const int weekday = static_cast<int>(((days % 7) + 11) % 7);  // 1970-01-01 was a Thursday
  return {ToBcd(static_cast<int>(secs % 60)), ToBcd(static_cast<int>(secs / 60 % 60)),
          ToBcd(static_cast<int>(secs / 3600)), ToBcd(weekday), ToBcd(static_cast<int>(d)),
          ToBcd(static_cast<int>(m)), ToBcd(static_cast<int>(((y % 100) + 100) % 100))};
}

int64_t TVirtualHidPad::ClockSeconds(const uint8_t* bcd) {
  const int64_t days = DaysFromCivil(2000 + FromBcd(bcd[6]), static_cast<unsigned>(FromBcd(bcd[5])),
                                     static_cast<unsigned>(FromBcd(bcd[4])));
  return (days - kEpoch2000Days) * 86400 + FromBcd(bcd[2]) * 3600 + FromBcd(bcd[1]) * 60 + FromBcd(bcd[0]);
}

std::size_t TVirtualHidPad::CommandCount() const {
  std::scoped_lock lock(m_mutex);
  return m_commands.size();
}

bool TVirtualHidPad::Command(std::size_t index, std::vector<uint8_t>& data, uint64_t& stampMicros) const {
  std::scoped_lock lock(m_mutex);
  if (index >= m_commands.size()) return false;
  data = m_commands[index].Bytes;
  stampMicros = m_commands[index].StampMicros;
  return true;
}

void TVirtualHidPad::BeforeCall() {
  std::scoped_lock lock(m_mutex);
  if (m_undescribableCalls > 0) {
    --m_undescribableCalls;
    throw TPcUndescribable();
  }
  if (m_failCalls > 0) {
    --m_failCalls;
    Fail(kErrInjected, "injected failure");
  }
}

void TVirtualHidPad::QueueAnswer(std::vector<uint8_t> answer) {
  answer.resize(kReportSize, 0);
  if (m_dropAnswers > 0) {
    --m_dropAnswers;
    return;
  }
  const TClock::time_point ready = TClock::now() + std::chrono::milliseconds(m_delayMs);
  if (m_duplicateAnswers > 0) {
    --m_duplicateAnswers;
    m_answers.push_back({answer, ready});
  }
  m_answers.push_back({std::move(answer), ready});
}

void TVirtualHidPad::SetFeature(uint32_t endPoint, const uint8_t* data, uint32_t length) {
  EndPoint(endPoint);
  if (length < 2) Fail(kErrInvalidParameter, "feature report too short");
  std::vector<uint8_t> report(data, data + std::min<std::size_t>(length, kReportSize));
  report.resize(kReportSize, 0);
  std::scoped_lock lock(m_mutex);
  if (m_commands.size() < kMaxRecorded) {
    const auto stamp = std::chrono::duration_cast<std::chrono::microseconds>(TClock::now().time_since_epoch());
    m_commands.push_back({report, static_cast<uint64_t>(stamp.count())});
  }
  if (endPoint != 0) return;  // commands go to interface 0
  const uint8_t command = report[1];
  const uint8_t param = report[2];
  std::vector<uint8_t> answer(kReportSize, 0);
  answer[1] = command;
  switch (command) {
    case 1:  // mode
      m_mode = param;
      answer[2] = param;
      QueueAnswer(std::move(answer));
      break;
    case 2: m_penDrawing = param != 0; break;
    case 3: m_mode = 2; break;  // calibrate
    case 4: m_turned = param; break;
    case 11:  // clock write: the same seven bytes as the clock answer
      m_noClock = false;
      m_clockBase = ClockSeconds(&report[7]);
      m_clockSetAt = TClock::now();
      QueueAnswer(std::move(answer));
      break;
    case 12: {
      if (!m_noClock) {
        const std::vector<uint8_t> clock = ClockBytes(ClockNow());
        std::copy(clock.begin(), clock.end(), answer.begin() + 7);
      }
      QueueAnswer(std::move(answer));
      break;
    }
    case 13: m_rotationButton = param; break;
    case 14: m_batteryOk = param; break;
    case 16: {
      const std::string serial = m_serial.substr(0, 9);
      std::copy(serial.begin(), serial.end(), answer.begin() + 7);
      QueueAnswer(std::move(answer));
      break;
    }
    case 252:
      ++m_resets;
      m_answers.clear();
      m_mode = 0;
      break;
    default: break;  // commands of later models are not modelled yet
  }
}

bool TVirtualHidPad::GetFeature(uint32_t endPoint, uint8_t* data, uint32_t length) {
  EndPoint(endPoint);
  std::scoped_lock lock(m_mutex);
  if (m_answers.empty() || m_answers.front().ReadyAt > TClock::now()) return false;
  const std::vector<uint8_t>& answer = m_answers.front().Bytes;
  const std::size_t n = std::min<std::size_t>(length, answer.size());
  std::copy(answer.begin(), answer.begin() + static_cast<std::ptrdiff_t>(n), data);
  std::fill(data + n, data + length, 0);
  m_answers.pop_front();
  return true;
}

bool TVirtualHidPad::WriteOutput(uint32_t endPoint, const uint8_t* data, uint32_t length) {
  EndPoint(endPoint);
  if (length == 0 || data == nullptr) return false;
  std::scoped_lock lock(m_mutex);
  if (m_commands.size() < kMaxRecorded) {
    const auto stamp = std::chrono::duration_cast<std::chrono::microseconds>(TClock::now().time_since_epoch());
    m_commands.push_back({std::vector<uint8_t>(data, data + length), static_cast<uint64_t>(stamp.count())});
  }
  return true;
}

}  // namespace padcom
