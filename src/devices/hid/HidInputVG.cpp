/*
 * Implements the command protocol shared by the pads: a command is built in the member buffer cmd
 * under FCommandLock, spaced from the previous one by PrepareCommand, written as a feature report
 * by SendFeatureCmd, and answered by polling GetReport through WaitForReport until ParseReport
 * yields the awaited kind. Serial-number and clock answers are kept in FReceivedSerial and
 * FReceivedTime, which ReadSerialNumber and ReadTime copy out once the wait has succeeded.
 * Subclasses supply the report size, the validity check and the clock parse, and they can extend
 * ParseReport with further commands.
 */
#include "devices/hid/HidInputVG.h"

#include <algorithm>
#include <cstdio>

#include "base/FileLog.h"
#include "base/PvPadFileLog.h"
#include "platform/Time.h"

namespace pvpad {

namespace {
// The pause between two feature reads while WaitForReport polls.
constexpr uint32_t kPollMs = 1;
}

// Both clocks start at construction, so even the first command after it is held to the command
// spacing.
THidInputVG::THidInputVG(uint32_t VID, uint32_t PID, std::string Serial)
    : THidInputBase(VID, PID, std::move(Serial)),
      SendCommandTime(platform::TickCount()),
      SendCommandCounter(platform::PerformanceCounter()) {}

THidInputVG::THidInputVG(uint32_t VID, uint32_t PID, std::string Serial, TPvPadCom& padCom)
    : THidInputBase(VID, PID, std::move(Serial), padCom),
      SendCommandTime(platform::TickCount()),
      SendCommandCounter(platform::PerformanceCounter()) {}

void THidInputVG::PrepareCommand() {
  // Measured with the high-resolution counter: whole ticks could cut the gap to 9 ms.
  const int64_t frequency = platform::PerformanceFrequency();
  // Example: with a 10 MHz counter the spacing is 10,000,000 * 10 / 1000 = 100,000 counts; if
  // 40,000 have passed, rest is 60,000 and the sleep is (60,000 * 1000 + 9,999,999) / 10,000,000 =
  // 6 ms, rounded up so that the gap is never cut short.
  const int64_t spacing = frequency * kCommandSpacingMs / 1000;
  const int64_t elapsed = platform::PerformanceCounter() - SendCommandCounter;
  // A negative elapsed value, a counter behind the stored one, skips the wait.
  if (elapsed >= 0 && elapsed < spacing) {
    const int64_t rest = spacing - elapsed;
    platform::Sleep(static_cast<uint32_t>((rest * 1000 + frequency - 1) / frequency));
  }
  // Only the bytes the pad's report uses are cleared, capped by the buffer size, so each command
  // starts from zeros over its whole length.
  const std::size_t size = std::min<std::size_t>(GetFeatureReportSize(), THIDInReport::kSize);
  std::fill(cmd.Bytes.begin(), cmd.Bytes.begin() + static_cast<std::ptrdiff_t>(size), 0);
}

bool THidInputVG::SendCmd(uint8_t command, uint8_t param) {
  std::scoped_lock step(FCommandLock);
  // The open and gone checks come before PrepareCommand, so no spacing wait is spent on a pad that
  // cannot take the command.
  if (!IsOpened() || Gone()) return false;
  PrepareCommand();
  cmd.Command() = command;
  cmd.CmdParam() = param;
  return SendFeatureCmd();
}

bool THidInputVG::SendFeatureCmd() {
  std::scoped_lock step(FCommandLock);
  bool ok = false;
  // A pad that went away was logged once, when the library first called its handle invalid.
  if (!Gone()) {
    try {
      const uint32_t size = std::min<uint32_t>(GetFeatureReportSize(), THIDInReport::kSize);
      PadCom().SetFeature(FDevice, 0, cmd.Bytes.data(), size);
      ok = true;
    } catch (const EPvException& e) {
      NoteFailure(e);
      GetFileLog().AddLine(std::string("THidInputVG.SendFeatureCmd: exception. ") + e.what());
    }
  }
  // Both timestamps move even when the write failed or was skipped, so the next command still
  // waits the full spacing.
  SendCommandTime = platform::TickCount();
  SendCommandCounter = platform::PerformanceCounter();
  return ok;
}

THidInReportKind THidInputVG::GetReport() {
  std::scoped_lock step(FCommandLock);
  if (!IsOpened() || Gone()) return horkNone;
  try {
    THIDInReport report;
    // A zero return from GetFeature counts as no report, which WaitForReport treats as a miss and
    // polls again.
    if (PadCom().GetFeature(FDevice, 0, report.Bytes.data(), THIDInReport::kSize) == 0) return horkNone;
    TPvPadFileLog& log = GetPadFileLog();
    // The hex line is built only when the pad data log is enabled and has a file; MaskSecrets
    // works on a copy, so ParseReport still gets the bytes as received.
    if (log.Enabled() && !log.PadDataFile().empty()) {
      THIDInReport copy = report;
      const std::size_t size = std::min<std::size_t>(GetFeatureReportSize(), THIDInReport::kSize);
      MaskSecrets(copy.Bytes.data(), size);
      std::string line = "Feature report received. Command = " + std::to_string(report.Command()) +
                         ", CmdParam = " + std::to_string(report.CmdParam()) + ", Data:";
      char hex[4];
      for (std::size_t i = 0; i < size; ++i) {
        std::snprintf(hex, sizeof hex, " %02X", copy.Bytes[i]);
        line += hex;
      }
      log.AddPadDataLine(line + "\r\n");
    }
    return ParseReport(report);
  } catch (const EPvException& e) {
    // NoteFailure may mark the object gone, which ends WaitForReport's loop at its next check.
    NoteFailure(e);
    GetFileLog().AddLine(std::string("THidInputVG.GetReport: exception. ") + e.what());
    return horkNone;
  }
}

bool THidInputVG::WaitForReport(THidInReportKind kind, uint32_t timeout) {
  std::scoped_lock step(FCommandLock);
  const uint32_t start = platform::TickCount();
  // A pad that went away answers nothing more: no use waiting.
  while (!Gone() && platform::TickCount() - start < timeout) {
    // Any other answer, including a late answer to an earlier command, is discarded and polling
    // continues until the timeout.
    if (GetReport() == kind) return true;
    platform::Sleep(kPollMs);
  }
  return false;
}

THidInReportKind THidInputVG::ParseReport(const THIDInReport& Report) {
  switch (Report.Command()) {
    case 1: return horkModeSet;
    case 11: return horkClockSent;
    // Clock and serial answers count only when the parse accepts them; a refused answer reads as
    // no report, so the wait goes on.
    case 12: return ParseClockReport(Report) ? horkClockReceived : horkNone;
    case 16: return ParseSerialReport(Report) ? horkSerialReceived : horkNone;
    default: return horkNone;
  }
}

bool THidInputVG::ParseSerialReport(const THIDInReport& Report) {
  if (Report.Command() != 16 || !IsReportValid(Report)) return false;
  const uint8_t* serial = Report.Payload();
  // An all-zero serial number is refused; otherwise the nine bytes are stored as they are, any
  // zero bytes among them included.
  if (std::all_of(serial, serial + 9, [](uint8_t b) { return b == 0; })) return false;
  FReceivedSerial.assign(reinterpret_cast<const char*>(serial), 9);
  return true;
}

bool THidInputVG::ParseClockReportNoCheck(const THIDInReport& Report) {
  const uint8_t* b = Report.Payload();
  // All seven bytes zero is taken as no clock at all.
  if (std::all_of(b, b + 7, [](uint8_t v) { return v == 0; })) return false;
  // Packed decimal: a nibble above 9 is no digit, and a value out of its range
  // is no time; either way the answer is refused, never stored.
  if (std::any_of(b, b + 7, [](uint8_t v) { return (v >> 4) > 9 || (v & 0x0F) > 9; })) {
    GetFileLog().AddLine("THIDInputVG.ParseClockReportNoCheck: not a packed decimal date/time, ignored.");
    return false;
  }
  // Each byte holds two decimal digits: 0x59 gives 5 * 10 + 9 = 59, and the year byte gets 2000
  // added.
  auto value = [](uint8_t v) { return static_cast<uint16_t>((v >> 4) * 10 + (v & 0x0F)); };
  TSystemTime t;
  t.wSecond = value(b[0]);
  t.wMinute = value(b[1]);
  t.wHour = value(b[2]);
  t.wDayOfWeek = value(b[3]);
  t.wDay = value(b[4]);
  t.wMonth = value(b[5]);
  t.wYear = static_cast<uint16_t>(value(b[6]) + 2000);
  t.wMilliseconds = 0;
  // A refused time leaves FReceivedTime at its earlier value, so ReadTime does not succeed on this
  // answer.
  if (t.wMonth < 1 || t.wMonth > 12 || t.wDay < 1 || t.wDay > 31 || t.wHour > 23 || t.wMinute > 59 ||
      t.wSecond > 59) {
    char bad[120];
    std::snprintf(bad, sizeof bad, "THIDInputVG.ParseClockReportNoCheck: date/time out of range, ignored: %d.%d.%d %d:%d:%d",
                  t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute, t.wSecond);
    GetFileLog().AddLine(bad);
    return false;
  }
  FReceivedTime = t;
  char line[120];
  std::snprintf(line, sizeof line, "THIDInputVG.ParseClockReportNoCheck: date/time = %d.%d.%d (%d) %d:%d:%d.%d",
                t.wYear, t.wMonth, t.wDay, t.wDayOfWeek, t.wHour, t.wMinute, t.wSecond, t.wMilliseconds);
  GetFileLog().AddLine(line);
  return true;
}

bool THidInputVG::SetMode(THidMode Mode) {
  switch (Mode) {
    case hmStandBy: return SendCmd(1, 1);
    case hmCalibrate: return SendCmd(3, 0);
    default: return false;
  }
}

bool THidInputVG::EnablePenDrawing(bool Enable) { return SendCmd(2, Enable ? 1 : 0); }
bool THidInputVG::Calibrate() { return SendCmd(3, 0); }

bool THidInputVG::TurnDisplay(int Degrees) {
  // Only 0 and 180 degrees have a parameter; any other angle sends nothing and returns false.
  if (Degrees == 0) return SendCmd(4, 0);
  if (Degrees == 180) return SendCmd(4, 1);
  return false;
}

bool THidInputVG::EnableRotationButton(bool Enable) { return SendCmd(13, Enable ? 2 : 0); }
bool THidInputVG::SetBatteryState(bool BatteryOk) { return SendCmd(14, BatteryOk ? 1 : 0); }

void THidInputVG::Reset() { SendCmd(252, 0); }

bool THidInputVG::WriteBitmap(uint8_t x, uint8_t yPage, const uint8_t* Bitmap, uint16_t Size, uint8_t DrawMode) {
  std::scoped_lock step(FCommandLock);
  if (!IsOpened()) return false;
  PrepareCommand();
  // The payload is capped at 32 bytes, so a larger Size sends only its first 32 bytes.
  const uint16_t size = std::min<uint16_t>(Size, 32);
  cmd.Command() = 10;
  // The value 4 is always set in the parameter in addition to DrawMode.
  cmd.CmdParam() = static_cast<uint8_t>(DrawMode | 4);
  cmd.Bytes[3] = x;
  cmd.Bytes[4] = yPage;
  cmd.SetLength(size);
  if (Bitmap != nullptr) std::copy(Bitmap, Bitmap + size, cmd.Payload());
  return SendFeatureCmd();
}

bool THidInputVG::LcdWriteColumns(uint16_t column, uint16_t page, const uint8_t* data, uint16_t size,
                                  uint8_t drawMode) {
  // The command addresses a byte's worth of columns and pages.
  if (column > 0xFF || page > 0xFF || size > kMaxColumnBytes) return false;
  return WriteBitmap(uint8_t(column), uint8_t(page), data, size, drawMode);
}

bool THidInputVG::ReadTime(uint32_t Timeout, TSystemTime& Time) {
  std::scoped_lock step(FCommandLock);
  // The lock is held from the request until the answer is copied, so no other thread's command can
  // take the clock answer or overwrite FReceivedTime in between.
  if (!SendCmd(12, 0)) return false;
  if (WaitForReport(horkClockReceived, Timeout)) {
    Time = FReceivedTime;
    return true;
  }
  GetFileLog().AddLine("THidInputVG.ReadTime: timed out.");
  return false;
}

bool THidInputVG::ReadSerialNumber(uint32_t Timeout, unsigned char* Dest, uint8_t MaxLen) {
  std::scoped_lock step(FCommandLock);
  if (!SendCmd(16, 0) || !WaitForReport(horkSerialReceived, Timeout)) return false;
  if (Dest != nullptr) {
    // Dest gets a length byte followed by at most MaxLen characters, so it needs room for MaxLen +
    // 1 bytes.
    const std::size_t n = std::min<std::size_t>(FReceivedSerial.size(), MaxLen);
    Dest[0] = static_cast<unsigned char>(n);
    std::copy(FReceivedSerial.begin(), FReceivedSerial.begin() + static_cast<std::ptrdiff_t>(n), Dest + 1);
  }
  return true;
}

}  // namespace pvpad
