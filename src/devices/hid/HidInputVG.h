#pragma once
// The command protocol all pads of the family share: a command is one
// feature report written to interface 0, at least 10 ms after the previous
// one ended; answers are feature reports polled 1 ms apart and classified as
// a THidInReportKind.
//
// Basic commands (byte 1 command, byte 2 parameter):
//   1 stand-by (param 1)      -> answer 1 (horkModeSet)
//   2 pen drawing on/off      3 calibrate      4 turn (0: 0, 1: 180 degrees)
//   10 bitmap (param DrawMode|4, byte 3 x, 4 yPage, 5-6 size <= 32, 7.. bytes)
//   11 clock write            -> answer 11 (horkClockSent)
//   12 clock read             -> answer 12, bytes 7-13 packed decimal
//   13 rotation button (2 show, 0 hide)   14 battery state (1 good)
//   16 serial number          -> answer 16, bytes 7-15
//   252 reset
#include <cstdint>
#include <mutex>
#include <string>

#include "devices/display/LcdPadPort.h"
#include "devices/hid/HidInputBase.h"
#include "record/BioData.h"

namespace pvpad {

class THidInputVG : public THidInputBase, public TLCDPadPort {
 public:
  static constexpr uint32_t kCommandSpacingMs = 10;

  THidInputVG(uint32_t VID, uint32_t PID, std::string Serial);
  THidInputVG(uint32_t VID, uint32_t PID, std::string Serial, TPvPadCom& padCom);

  virtual uint32_t GetFeatureReportSize() = 0;
  virtual void PrepareCommand();
  virtual bool IsReportValid(const THIDInReport& Report) = 0;
  virtual bool ParseClockReport(const THIDInReport& Report) = 0;
  virtual bool WriteBitmap(uint8_t x, uint8_t yPage, const uint8_t* Bitmap, uint16_t Size, uint8_t DrawMode);
  virtual bool WriteTime(const TSystemTime& Time) = 0;
  virtual THidInReportKind ParseReport(const THIDInReport& Report);
  virtual bool ReadTime(uint32_t Timeout, TSystemTime& Time);
  bool SetMode(THidMode Mode) override;

  bool SendCmd(uint8_t command, uint8_t param);
  bool SendFeatureCmd();
  THidInReportKind GetReport();
  bool WaitForReport(THidInReportKind kind, uint32_t timeout);

  // The display port: command 10 here; no frame buffer, no sign preparation.
  bool LcdWriteColumns(uint16_t column, uint16_t page, const uint8_t* data, uint16_t size,
                       uint8_t drawMode) override;
  bool LcdWriteFrameBuffer(uint16_t, uint16_t, const uint8_t*, uint8_t) override { return false; }
  bool LcdPrepareSignature(bool) override { return false; }

  bool EnablePenDrawing(bool Enable);
  bool Calibrate();
  bool TurnDisplay(int Degrees);
  bool EnableRotationButton(bool Enable);
  bool SetBatteryState(bool BatteryOk);
  // Dest is a length-prefixed string of up to 255 characters.
  bool ReadSerialNumber(uint32_t Timeout, unsigned char* Dest, uint8_t MaxLen);
  void Reset();

  // Held for one command and the wait for its answer, so that users of one
  // object on several threads take turns (re-entrant: commands are built of
  // commands). A pad object's lock: below the factory's, above BioDataLock.
  std::recursive_mutex& CommandLock() { return FCommandLock; }

  const std::string& ReceivedSerial() const { return FReceivedSerial; }
  const TSystemTime& ReceivedTime() const { return FReceivedTime; }

 protected:
  bool ParseSerialReport(const THIDInReport& Report);
  bool ParseClockReportNoCheck(const THIDInReport& Report);

  std::recursive_mutex FCommandLock;
  uint32_t SendCommandTime;
  int64_t SendCommandCounter;  // the same moment on the high-resolution counter
  THIDInReport cmd;
  bool LNIncreased = false;
  std::string FReceivedSerial;
  TSystemTime FReceivedTime;
};

}  // namespace pvpad
