#pragma once
// Stroke scripts the HID pad tests write from timed pen events, and the
// frames' and logs' read-outs they compare.
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "PVPad.h"

namespace pvpad::e2e {

// A script as timed pen events (absolute ms), in device units.
struct TPenEvent {
  enum { Down, Move, Up } Kind;
  uint32_t Time;
  uint16_t X = 0, Y = 0, P = 0;
};

// The script ends this long after its last event.
inline constexpr uint32_t kTrailingSleepMs = 20;

inline std::string ScriptText(const std::vector<TPenEvent>& events) {
  std::string text = "units device\n";
  uint32_t now = 0;
  for (const TPenEvent& e : events) {
    if (e.Kind == TPenEvent::Move) {
      text += "move " + std::to_string(e.X) + " " + std::to_string(e.Y) + " " + std::to_string(e.P) + " " +
              std::to_string(e.Time - now) + "\n";
      now = e.Time;
      continue;
    }
    if (e.Time > now) text += "sleep " + std::to_string(e.Time - now) + "\n";
    now = e.Time;
    text += e.Kind == TPenEvent::Down ? "pen down\n" : "pen up\n";
  }
  return text + "sleep " + std::to_string(kTrailingSleepMs) + "\n";
}

// The pen at time t: the latest move while it is down (its stroke counted
// from 1 at each pen down), else all zero.
inline TDataFrameEx PenAt(const std::vector<TPenEvent>& events, uint32_t t) {
  bool down = false, moved = false;
  uint32_t stroke = 0;
  TDataFrameEx point{};
  for (const TPenEvent& e : events) {
    if (e.Time > t) break;
    if (e.Kind == TPenEvent::Down) {
      down = true;
      moved = false;
      ++stroke;
    } else if (e.Kind == TPenEvent::Up) {
      down = false;
    } else if (down) {
      moved = true;
      point = {e.X, e.Y, e.P, 0, stroke, 0};
    }
  }
  return down && moved ? point : TDataFrameEx{};
}

inline std::string Text(const TDataFrameEx& f) {
  return std::to_string(f.x) + "," + std::to_string(f.y) + "," + std::to_string(f.z) + " #" +
         std::to_string(f.FrameNumber) + " s" + std::to_string(f.LineNumber) + " t" + std::to_string(f.timeCode);
}

inline bool Logged(const std::vector<std::string>& lines, const std::string& text) {
  return std::any_of(lines.begin(), lines.end(), [&](const std::string& l) { return l.find(text) != std::string::npos; });
}

}  // namespace pvpad::e2e
