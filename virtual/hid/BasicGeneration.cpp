/*
 * Handles the commands every pad of the family shares, which arrive as feature reports on
 * interface 0 with the command in byte 1 and its parameter in byte 2. Basic switches on the
 * command. Some commands only change state, and others queue a 65-byte answer through Reply, which
 * delays it by that command's delay as set with SetValue. The clock commands convert between
 * seconds since 2000-01-01 and seven packed-decimal bytes by way of day counts since 1970.
 */
#include "BasicGeneration.h"

#include <algorithm>

#include "PadComApi.h"

namespace padcom {

namespace {

// Packs a value 0..99 as two decimal digits, e.g. 59 becomes 0x59; FromBcd reverses it.
uint8_t ToBcd(int value) { return static_cast<uint8_t>(((value / 10) << 4) | (value % 10)); }
int FromBcd(uint8_t value) { return (value >> 4) * 10 + (value & 0x0F); }

// Days since 1970-01-01 of a civil date, and back (proleptic Gregorian).
int64_t DaysFromCivil(int64_t y, unsigned m, unsigned d) {
  // Counts years from March so the leap day ends the year; e.g. 2000-01-01 gives year 1999, day of
  // year 306, era 4, and 10957 days.
  y -= m <= 2;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

// The inverse of DaysFromCivil; e.g. 10957 gives 2000, 1, 1.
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

std::vector<uint8_t> TBasicGeneration::ClockBytes(int64_t secondsSince2000) {
  // Rounds toward minus infinity so times before 2000 land on the previous day: -1 gives day -1
  // and secs 86399, i.e. 23:59:59.
  const int64_t days = kEpoch2000Days + (secondsSince2000 >= 0 ? secondsSince2000 / 86400
                                                               : (secondsSince2000 - 86399) / 86400);
  const int64_t secs = secondsSince2000 - (days - kEpoch2000Days) * 86400;
  int64_t y = 0;
  unsigned m = 0, d = 0;
  CivilFromDays(days, y, m, d);
  // Sunday is 0; e.g. 2000-01-01, day 10957, gives (2 + 11) % 7 = 6, a Saturday.
  const int weekday = static_cast<int>(((days % 7) + 11) % 7);  // 1970-01-01 was a Thursday
  // Byte order: seconds, minutes, hours, weekday, day, month, two-digit year.
  return {ToBcd(static_cast<int>(secs % 60)), ToBcd(static_cast<int>(secs / 60 % 60)),
          ToBcd(static_cast<int>(secs / 3600)), ToBcd(weekday), ToBcd(static_cast<int>(d)),
          ToBcd(static_cast<int>(m)), ToBcd(static_cast<int>(((y % 100) + 100) % 100))};
}

// The weekday byte 3 is not read, and the year is always taken as 2000 to 2099.
int64_t TBasicGeneration::ClockSeconds(const uint8_t* bcd) {
  const int64_t days = DaysFromCivil(2000 + FromBcd(bcd[6]), static_cast<unsigned>(FromBcd(bcd[5])),
                                     static_cast<unsigned>(FromBcd(bcd[4])));
  return (days - kEpoch2000Days) * 86400 + FromBcd(bcd[2]) * 3600 + FromBcd(bcd[1]) * 60 + FromBcd(bcd[0]);
}

bool TBasicGeneration::SetValue(uint32_t key, int64_t value) {
  if (key >= PVV_VALUE_COMMAND_DELAY && key < PVV_VALUE_COMMAND_DELAY + 256) {
    // Keys from PVV_VALUE_COMMAND_DELAY to PVV_VALUE_COMMAND_DELAY + 255 set one command's delay
    // in ms, clamped to 0..600000, so 700000 becomes 600000 and -5 becomes 0.
    m_commandDelay[key - PVV_VALUE_COMMAND_DELAY] = static_cast<uint32_t>(std::clamp<int64_t>(value, 0, 600000));
    return true;
  }
  return false;
}

void TBasicGeneration::Reply(TPadContext& pad, std::vector<uint8_t> answer, uint32_t extraDelayMs) {
  // The delay is chosen by the answer's byte 1, so an answer must carry its command there.
  const uint8_t command = answer[1];
  pad.Answer(std::move(answer), DelayOf(command) + extraDelayMs);
}

void TBasicGeneration::ModeSet(TPadContext& pad, uint8_t param) {
  m_mode = param;
  std::vector<uint8_t> answer(65, 0);
  answer[1] = 1;
  answer[2] = param;
  Reply(pad, std::move(answer));
}

bool TBasicGeneration::Basic(TPadContext& pad, const std::vector<uint8_t>& report) {
  const uint8_t command = report[1];
  const uint8_t param = report[2];
  std::vector<uint8_t> answer(65, 0);
  answer[1] = command;
  switch (command) {
    case 1: ModeSet(pad, param); return true;
    // Commands 2, 3, 4, 13 and 14 change state only and queue no answer.
    case 2: m_penDrawing = param != 0; return true;
    case 3: m_mode = 2; return true;  // calibrate
    case 4: m_turned = param; return true;
    case 11:  // clock write: the same seven bytes as the clock answer
      // Reads the report's bytes 7 to 13, so the report must hold at least 14 bytes.
      pad.SetClockSeconds(ClockSeconds(&report[7]));
      Reply(pad, std::move(answer));
      return true;
    case 12: {
      int64_t now = 0;
      // When the pad has no clock time, bytes 7 to 13 stay zero but the answer is still queued.
      if (pad.ClockNow(now)) {
        const std::vector<uint8_t> clock = ClockBytes(now);
        std::copy(clock.begin(), clock.end(), answer.begin() + 7);
      }
      Reply(pad, std::move(answer));
      return true;
    }
    case 13: m_rotationButton = param; return true;
    case 14: m_batteryOk = param; return true;
    case 16: {
      // At most 9 characters go into bytes 7 to 15; a shorter serial leaves the rest zero.
      const std::string serial = pad.SerialNumber().substr(0, 9);
      std::copy(serial.begin(), serial.end(), answer.begin() + 7);
      Reply(pad, std::move(answer));
      return true;
    }
    case 252:
      // Reset counts itself, drops queued answers and stops playback before mode returns to 0, and
      // it sends no answer.
      ++m_resets;
      pad.DropAnswers();
      pad.StopPlayback();
      m_mode = 0;
      return true;
    default: return false;
  }
}

void TBasicGeneration::OnFeature(TPadContext& pad, uint32_t endPoint, const std::vector<uint8_t>& report) {
  // Reports on any other interface are ignored without an answer.
  if (endPoint != 0) return;  // commands go to interface 0
  Basic(pad, report);
}

}  // namespace padcom
