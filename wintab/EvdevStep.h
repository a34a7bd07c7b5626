#pragma once
// The pen's evdev events to packets, without a device: one packet for each
// SYN_REPORT while the pen is in proximity (BTN_TOOL_PEN). The events come as
// libevdev gives them: after SYN_DROPPED the resync's delta events and their
// SYN_REPORT, which ends the resync; the changes before it give no packet.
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
  uint32_t TimeMs = 0;  // of the last report
};

struct TEvdevStepResult {
  std::optional<TRawSample> Packet;
  std::optional<bool> Proximity;  // entered (true) or left (false) with this report
};

// type, code, value as in struct input_event; timeMs the event's time.
TEvdevStepResult EvdevStep(TEvdevPenState& state, uint16_t type, uint16_t code, int32_t value, uint32_t timeMs);

}  // namespace pvwintab
