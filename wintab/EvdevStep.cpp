/*
 * Folds a stream of evdev events into TEvdevPenState and turns each SYN_REPORT into at most one
 * packet and one proximity change. EvdevStep keeps the axes and button bits until a report;
 * SYN_DROPPED marks a resync, which the next SYN_REPORT ends.
 */
#include "EvdevStep.h"

#include <linux/input-event-codes.h>

namespace pvwintab {

TEvdevStepResult EvdevStep(TEvdevPenState& s, uint16_t type, uint16_t code, int32_t value, uint32_t timeMs) {
  TEvdevStepResult r;
  if (type == EV_ABS) {
    if (code == ABS_X) s.X = value;
    if (code == ABS_Y) s.Y = value;
    // A negative pressure value is stored as 0.
    if (code == ABS_PRESSURE) s.Pressure = value < 0 ? 0 : static_cast<uint32_t>(value);
  } else if (type == EV_KEY) {
    const bool on = value != 0;
    if (code == BTN_TOUCH) s.Touch = on;
    if (code == BTN_STYLUS) s.Stylus = on;
    if (code == BTN_STYLUS2) s.Stylus2 = on;
    if (code == BTN_TOOL_PEN) s.InProximity = on;
  } else if (type == EV_SYN && code == SYN_DROPPED) {
    s.Resyncing = true;
  } else if (type == EV_SYN && code == SYN_REPORT) {
    s.Resyncing = false;
    s.TimeMs = timeMs;
    // ReportedProximity remembers what the last report announced, so a change in proximity is
    // reported once.
    if (s.InProximity != s.ReportedProximity) {
      s.ReportedProximity = s.InProximity;
      r.Proximity = s.InProximity;
    }
    if (s.InProximity) {
      TRawSample p;
      p.X = s.X;
      p.Y = s.Y;
      p.Pressure = s.Pressure;
      p.Buttons = (s.Touch ? 1u : 0u) | (s.Stylus ? 2u : 0u) | (s.Stylus2 ? 4u : 0u);
      p.TimeMs = timeMs;
      r.Packet = p;
    } else if (r.Proximity && s.LastPacketTouched) {
      TRawSample lifted;
      lifted.X = s.LastX;
      lifted.Y = s.LastY;
      lifted.TimeMs = timeMs;
      r.Packet = lifted;
    }
    if (r.Packet) {
      // Updated only when a packet is produced, so the lift packet itself clears
      // LastPacketTouched.
      s.LastPacketTouched = (r.Packet->Buttons & 1u) != 0 || r.Packet->Pressure > 0;
      s.LastX = r.Packet->X;
      s.LastY = r.Packet->Y;
    }
  }
  return r;
}

}  // namespace pvwintab
