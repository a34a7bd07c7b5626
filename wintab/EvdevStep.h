#pragma once
// The pen's evdev events to packets, without a device: one packet for each
// SYN_REPORT while the pen is in proximity (BTN_TOOL_PEN). The events come as
// libevdev gives them: after SYN_DROPPED the resync's delta events and their
// SYN_REPORT, which ends the resync; the changes before it give no packet.
// A line ends only on a packet without tip and pressure, and kernel drivers
// send the lift and the leave in one report: a pen that leaves while its last
// packet touched gets one such packet, at its last position, first.
#include <cstdint>
#include <optional>

#include "Packet.h"

namespace pvwintab {

struct TEvdevPenState {
  int32_t X = 0, Y = 0;
  uint32_t Pressure = 0;
  bool Touch = false, Stylus = false, Stylus2 = false;
  bool InProximity = false;
  bool Resyncing = false;
  bool ReportedProximity = false;
  bool LastPacketTouched = false;  // the last packet had the tip or pressure
  int32_t LastX = 0, LastY = 0;    // of the last packet
  uint32_t TimeMs = 0;  // of the last report
};

struct TEvdevStepResult {
  std::optional<TRawSample> Packet;
  std::optional<bool> Proximity;  // entered (true) or left (false) with this report
};

// type, code, value as in struct input_event; timeMs the event's time.
TEvdevStepResult EvdevStep(TEvdevPenState& state, uint16_t type, uint16_t code, int32_t value, uint32_t timeMs);

}  // namespace pvwintab
