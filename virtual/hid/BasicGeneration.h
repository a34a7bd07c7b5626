#pragma once
// The commands every pad of the family shares (byte 1 command, 2 parameter):
//   1 mode (answer repeats the parameter)  2 pen drawing  3 calibrate  4 turn
//   11 clock write (answer 11)  12 clock read (answer bytes 7-13 packed decimal)
//   13 rotation button  14 battery  16 serial number (answer bytes 7-15)
//   252 reset (drops queued answers)
// Only interface 0 takes commands.
#include "PadGeneration.h"

namespace padcom {

class TBasicGeneration : public TPadGeneration {
 public:
  void OnFeature(TPadContext& pad, uint32_t endPoint, const std::vector<uint8_t>& report) override;
  bool OnWrite(TPadContext&, uint32_t, const std::vector<uint8_t>&) override { return true; }
  bool SetValue(uint32_t key, int64_t value) override;
  bool SetData(uint32_t, const std::vector<uint8_t>&) override { return false; }
  bool GetData(uint32_t, std::vector<uint8_t>&) const override { return false; }

  static std::vector<uint8_t> ClockBytes(int64_t secondsSince2000);
  static int64_t ClockSeconds(const uint8_t* bcd);

 protected:
  // The extra delay of a command's answer (PVV_VALUE_COMMAND_DELAY + command).
  uint32_t DelayOf(uint8_t command) const { return m_commandDelay[command]; }
  // True when the command was one of the basic ones.
  bool Basic(TPadContext& pad, const std::vector<uint8_t>& report);
  virtual void ModeSet(TPadContext& pad, uint8_t param);
  // Queues an answer of the basic commands (byte 1 its command), after that command's delay.
  virtual void Reply(TPadContext& pad, std::vector<uint8_t> answer, uint32_t extraDelayMs = 0);

  uint8_t m_mode = 0;
  bool m_penDrawing = false;
  uint8_t m_turned = 0;
  uint8_t m_rotationButton = 0;
  uint8_t m_batteryOk = 1;
  uint32_t m_resets = 0;
  uint32_t m_commandDelay[256]{};
};

}  // namespace padcom
