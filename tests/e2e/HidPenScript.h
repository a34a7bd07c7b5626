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

// Two strokes of the HID capture tests.
inline const std::vector<TPenEvent> kHidCaptureStrokes = {
    {TPenEvent::Down, 0},           {TPenEvent::Move, 0, 100, 200, 300},  {TPenEvent::Move, 10, 150, 260, 400},
    {TPenEvent::Move, 17, 220, 300, 500}, {TPenEvent::Move, 30, 260, 310, 450}, {TPenEvent::Up, 41},
    {TPenEvent::Down, 61},          {TPenEvent::Move, 63, 400, 100, 200}, {TPenEvent::Move, 75, 420, 140, 250},
    {TPenEvent::Up, 80},
};

// The frames the driver must record: a report every 4 ms with points at
// t and t + 2 (the latest move while the pen is down, else zero), two
// frames for a report with any non-zero value, the time code +2 a point
// and +4 a report without pen data.
inline std::vector<TDataFrameEx> ExpectedHidFrames(const std::vector<TPenEvent>& events) {
  const uint32_t duration = events.back().Time + kTrailingSleepMs;
  std::vector<TDataFrameEx> frames;
  uint32_t timeCode = 0;
  for (uint32_t k = 0; 4 * k <= duration; ++k) {
    TDataFrameEx points[2]{};
    for (uint32_t i = 0; i < 2; ++i) {
      points[i] = PenAt(events, 4 * k + 2 * i);
      points[i].FrameNumber = (2 * (k % 256) + i) % 256;
    }
    const bool pen = points[0].x || points[0].y || points[0].z || points[1].x || points[1].y || points[1].z;
    if (!pen) {
      timeCode += 4;
      continue;
    }
    for (TDataFrameEx& p : points) {
      p.timeCode = timeCode;
      timeCode += 2;
      frames.push_back(p);
    }
  }
  return frames;
}

// What a first-generation pad's capture records: a report every 4 ms while
// the script lasts, its points at t and t + 2 (the latest move while the pen
// is down); a point with pressure is a frame numbered 2 x counter + point, a
// point without ends the stroke; the time code moves on by 2 a point either
// way.
inline std::vector<TDataFrameEx> V1Frames(const std::vector<TPenEvent>& events) {
  const uint32_t duration = events.back().Time + kTrailingSleepMs;
  std::vector<TDataFrameEx> frames;
  uint32_t timeCode = 0;
  for (uint32_t k = 0; 4 * k <= duration; ++k) {
    for (uint32_t i = 0; i < 2; ++i, timeCode += 2) {
      TDataFrameEx point = PenAt(events, 4 * k + 2 * i);
      if (point.z == 0) continue;
      point.FrameNumber = (2 * (k % 256) + i) % 256;
      point.timeCode = timeCode;
      frames.push_back(point);
    }
  }
  return frames;
}

}  // namespace pvpad::e2e
