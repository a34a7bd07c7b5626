#pragma once
// Stroke scripts: the lines that drive every virtual pad. One command a line,
// "#" starts a comment:
//   units normal|device     coordinates of the following moves (normal: x, y 0..10000
//                           of the writing area, pressure 0..1000 of the pad's range)
//   pen down / pen up
//   move X Y PRESSURE TIME  TIME: milliseconds after the previous timed command
//   button N down|up|press  pad button N (0..7)
//   sleep MS                nothing happens for MS milliseconds
//   error                   the pad sends one corrupted report
//   unplug                  the pad goes away
//   hold                    the pad stops here until the test releases it
// The parser turns the text into events with absolute times, or into the first
// error with its line number.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pvpad::virt {

enum class StrokeEventKind { PenDown, Move, PenUp, Button, Sleep, Error, Unplug, Hold };

struct StrokeEvent {
  StrokeEventKind Kind = StrokeEventKind::Move;
  int SourceLine = 0;     // 1-based line of the script
  uint32_t TimeMs = 0;    // when it happens, milliseconds after the script's start
  bool DeviceUnits = false;  // Move: X, Y, Pressure are the device's own numbers
  int32_t X = 0, Y = 0, Pressure = 0;
  bool PenIsDown = false;    // Move: the pen touches the surface
  int Button = 0;
  bool Pressed = false;      // Button: down (true) or up (false)
  uint32_t DurationMs = 0;   // Sleep
};

struct StrokeScript {
  std::vector<StrokeEvent> Events;
  uint32_t DurationMs() const { return Events.empty() ? 0 : Events.back().TimeMs + Events.back().DurationMs; }
};

struct StrokeScriptError {
  int Line = 0;
  std::string Message;
  std::string Text() const { return "line " + std::to_string(Line) + ": " + Message; }
};

struct StrokeScriptResult {
  StrokeScript Script;
  std::optional<StrokeScriptError> Error;
  bool Ok() const { return !Error.has_value(); }
};

inline constexpr int32_t kNormalCoordinateMax = 10000;
inline constexpr int32_t kNormalPressureMax = 1000;
inline constexpr int32_t kDeviceValueMax = 65535;
inline constexpr uint32_t kMaxStepMs = 600000;
inline constexpr int kMaxButton = 7;

StrokeScriptResult ParseStrokeScript(std::string_view text);
// Reads and parses a file; a file that cannot be read is an error on line 0.
StrokeScriptResult LoadStrokeScriptFile(const std::string& path);

// The built-in sample signature: its script text and the parsed form.
std::string_view SampleSignatureText();
const StrokeScript& SampleSignature();

}  // namespace pvpad::virt
