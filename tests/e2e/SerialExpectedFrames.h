#pragma once
// The frames a serial capture must deliver, worked out from a stroke script
// the way the pad sends it and the driver's documented decoding: the pad's
// writing area per version, 7-bit or 256-level pressure, the six-entry delay
// buffer (a line's first point and its last four never leave it), frame
// numbers from the 14-bit timer, one turn 16384 units. Time codes carry
// the pauses between lines as the host's clock measured them, so they are
// checked by their rule (CheckTimeCodes), not by value.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "PVPad.h"
#include "script/StrokeScript.h"
#include "serial/SerialPadTypes.h"

namespace pvpad::e2e {

struct TExpectedFrame {
  uint32_t x, y, z, frameNumber, line;
};

// Where a play of the pad begins: its line counter and timer go on from the
// previous play.
struct TPlayStart {
  uint8_t line = 0;
  uint32_t timer = 0;
};

// The pad's writing area (MinX, MinY, MaxX, MaxY): version 1 pads, and the rest.
inline std::array<int64_t, 4> SerialWritingArea(int version) {
  if (version == 1) return {40, 810, 4040, 3300};
  return {700, 1100, 3450, 3100};
}

// The record's sensor section for the configured version ("d" and six numbers).
inline std::string SerialSensorSection(int configuredVersion) {
  return configuredVersion == 1 ? "d40-810-4040-3300-1092-1102" : "d700-1100-3450-3100-860-920";
}

// 256 pressure levels: a version 3 or 4 pad, or a pad that sends them.
inline bool SerialPad255(const virt::SerialPadType& type, bool pressure256) {
  return type.Version >= 3 || pressure256;
}

inline std::vector<TExpectedFrame> ExpectedSerialFrames(const virt::StrokeScript& script,
                                                        const virt::SerialPadType& type, bool pressure256,
                                                        TPlayStart start = {}) {
  struct Point {
    int32_t x = -1, y = -1;
    uint32_t z = 0, line = 0;
    bool empty() const { return x == -1; }
  };
  const auto area = SerialWritingArea(type.Version);
  const int64_t maxPressure = pressure256 ? 255 : 127;
  const bool pad255 = SerialPad255(type, pressure256);
  std::array<Point, 6> held{};
  std::vector<TExpectedFrame> out;
  uint8_t line = start.line;
  bool first = true;
  int64_t base = 0, lastTimer = 0;
  for (const virt::StrokeEvent& e : script.Events) {
    if (e.Kind == virt::StrokeEventKind::PenDown) line = uint8_t(line + 1);
    if (e.Kind != virt::StrokeEventKind::Move || !e.PenIsDown) continue;
    int64_t x = e.X, y = e.Y, p = e.Pressure;
    if (!e.DeviceUnits) {
      x = area[0] + int64_t(e.X) * (area[2] - area[0]) / 10000;
      y = area[1] + int64_t(e.Y) * (area[3] - area[1]) / 10000;
      p = int64_t(e.Pressure) * maxPressure / 1000;
    }
    x = std::clamp<int64_t>(x, 1, 4096);
    y = std::clamp<int64_t>(y, 1, 4096);
    p = std::clamp<int64_t>(p, 0, maxPressure);
    const int64_t timer = (start.timer + uint64_t(e.TimeMs / 2.69)) % 16384;
    // On the line: 7 bits, or the upper 7 bits in d5 and the lowest in d4.
    const uint32_t d5 = pressure256 ? uint32_t(p >> 1) : uint32_t(std::min<int64_t>(p, 127));
    const uint32_t low = pressure256 ? uint32_t(p & 1) : 0;
    const uint32_t z = pad255 ? ((d5 << 1) & 0xFF) | low : d5;

    // The delay buffer.
    size_t i = 0;
    while (i < held.size() && !held[i].empty()) ++i;
    if (i > 0 && held[i - 1].line != line) {
      held.fill(Point{});
      i = 0;
    }
    held[i] = Point{int32_t(x), int32_t(y), z, line};
    if (i < 5) continue;
    const Point leaving = held[1];
    for (size_t k = 1; k < held.size(); ++k) held[k - 1] = held[k];
    held[5] = Point{};

    if (first) {
      first = false;
      base = lastTimer = timer;
    }
    if (timer < lastTimer) base -= 16384;  // one turn of the 14-bit timer
    lastTimer = timer;
    out.push_back({uint32_t(leaving.x), uint32_t(leaving.y), leaving.z, uint32_t(timer - base), leaving.line});
  }
  return out;
}

// Where the next play begins after `script`.
inline TPlayStart NextPlayStart(const virt::StrokeScript& script, TPlayStart start = {}) {
  for (const auto& e : script.Events)
    if (e.Kind == virt::StrokeEventKind::PenDown) start.line = uint8_t(start.line + 1);
  start.timer = uint32_t((start.timer + uint64_t(script.DurationMs() / 2.69) + 1) % 16384);
  return start;
}

inline ::testing::AssertionResult SameFrames(const std::vector<TDataFrameEx>& got,
                                             const std::vector<TExpectedFrame>& want) {
  if (got.size() != want.size())
    return ::testing::AssertionFailure() << got.size() << " frames, expected " << want.size();
  for (size_t i = 0; i < got.size(); ++i) {
    const auto& g = got[i];
    const auto& w = want[i];
    if (g.x != w.x || g.y != w.y || g.z != w.z || g.FrameNumber != w.frameNumber || g.LineNumber != w.line)
      return ::testing::AssertionFailure()
             << "frame " << i << ": got (" << g.x << ", " << g.y << ", z " << g.z << ", f " << g.FrameNumber
             << ", l " << g.LineNumber << "), expected (" << w.x << ", " << w.y << ", z " << w.z << ", f "
             << w.frameNumber << ", l " << w.line << ")";
  }
  return ::testing::AssertionSuccess();
}

// Time code = Trunc(frame number x 2.69) + the pauses before the frame's line:
// nothing on the first line, the same within a line, never less on a later one.
inline ::testing::AssertionResult CheckTimeCodes(const std::vector<TDataFrameEx>& frames) {
  int64_t offset = 0;
  for (size_t i = 0; i < frames.size(); ++i) {
    const int64_t own = int64_t(frames[i].timeCode) - int64_t(std::trunc(double(frames[i].FrameNumber) * 2.69));
    const bool newLine = i > 0 && frames[i].LineNumber != frames[i - 1].LineNumber;
    const bool ok = i == 0 ? own == 0 : newLine ? own >= offset : own == offset;
    if (!ok)
      return ::testing::AssertionFailure() << "frame " << i << ": time code " << frames[i].timeCode
                                           << " leaves " << own << " for the pauses, before it " << offset;
    offset = own;
  }
  return ::testing::AssertionSuccess();
}

}  // namespace pvpad::e2e
