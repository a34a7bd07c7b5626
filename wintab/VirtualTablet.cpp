/*
 * Reads the virtual tablet's settings from ini-like text and turns a stroke script into pen
 * readings at a fixed rate. ParseVirtualTablet keeps only the key=value lines of the first section
 * whose name starts with "tablet" and passes each one to SetVirtualTabletKey. That function checks
 * each value and throws TWintabError with the line number. VirtualTabletInfo describes the
 * configured device. TScriptSampler applies the script's events in time order and emits one sample
 * per tick once the first move has been seen; SampleScript collects every sample.
 */
#include "VirtualTablet.h"

#include <algorithm>
#include <sstream>

namespace pvwintab {

namespace {

std::string TabletTrim(const std::string& s) {
  const auto b = s.find_first_not_of(" \t\r");
  if (b == std::string::npos) return {};
  return s.substr(b, s.find_last_not_of(" \t\r") - b + 1);
}

std::string TabletLower(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

// Every parse error goes through this function, so each message names its line.
[[noreturn]] void Bad(int line, const std::string& what) {
  throw TWintabError("virtual tablet, line " + std::to_string(line) + ": " + what);
}

// Whole numbers, decimal or 0x hexadecimal, with an optional minus sign.
int64_t TabletNumber(const std::string& text, int line, int64_t min, int64_t max) {
  std::size_t used = 0;
  long long n = 0;
  try {
    // On no digits or an out-of-range value stoll throws; that becomes used 0 and is rejected
    // below.
    n = std::stoll(text, &used, 0);
  } catch (const std::exception&) {
    used = 0;
  }
  // Trailing text fails the check, so "12px" is rejected, and so is any value outside [min, max].
  if (used == 0 || used != text.size() || n < min || n > max) Bad(line, "bad number \"" + text + "\"");
  return n;
}

std::vector<std::string> Words(const std::string& value) {
  std::istringstream in(value);
  std::vector<std::string> words;
  for (std::string w; in >> w;) words.push_back(w);
  return words;
}

constexpr int64_t kCoordinateLimit = 1000000000;

void Range(const std::string& value, int line, int32_t& min, int32_t& max, bool allowEmpty) {
  const auto w = Words(value);
  if (w.size() != 2) Bad(line, "needs two numbers: min max");
  const int64_t a = TabletNumber(w[0], line, -kCoordinateLimit, kCoordinateLimit);
  const int64_t b = TabletNumber(w[1], line, -kCoordinateLimit, kCoordinateLimit);
  // Max must be strictly above min. "0 0" passes only when allowEmpty is set, which pressure uses
  // to mean there is no pressure axis.
  if (!(b > a || (allowEmpty && a == 0 && b == 0))) Bad(line, "max must be above min");
  min = static_cast<int32_t>(a);
  max = static_cast<int32_t>(b);
}

void Pair(const std::string& value, int line, int64_t limit, uint32_t& x, uint32_t& y) {
  const auto w = Words(value);
  if (w.empty() || w.size() > 2) Bad(line, "needs one number, or one for x and one for y");
  x = static_cast<uint32_t>(TabletNumber(w[0], line, 0, limit));
  // A single number sets both axes: "1000" gives x and y 1000.
  y = w.size() == 2 ? static_cast<uint32_t>(TabletNumber(w[1], line, 0, limit)) : x;
}

int32_t Scale(int32_t value, bool deviceUnits, int32_t normalMax, int32_t min, int32_t max) {
  // Device units are only clamped into [min, max]. Normal units are clamped to [0, normalMax] and
  // then stretched. For example, normalMax 1000, range 0..2000 and value 250 give 500.
  if (deviceUnits) return std::clamp(value, min, max);
  const int64_t v = std::clamp<int64_t>(value, 0, normalMax);
  return static_cast<int32_t>(min + v * (int64_t{max} - min) / normalMax);
}

}  // namespace

void SetVirtualTabletKey(TVirtualTabletConfig& c, const std::string& rawKey, const std::string& rawValue,
                         const std::string& folder, int line) {
  const std::string key = TabletLower(TabletTrim(rawKey));
  const std::string value = TabletTrim(rawValue);
  if (key == "interface") {
    c.Interface = value;
  } else if (key == "device") {
    c.Device = value;
  } else if (key == "x") {
    Range(value, line, c.XMin, c.XMax, false);
  } else if (key == "y") {
    Range(value, line, c.YMin, c.YMax, false);
  } else if (key == "units") {
    Pair(value, line, WT_TU_CENTIMETERS, c.UnitsX, c.UnitsY);
  } else if (key == "resolution") {
    Pair(value, line, 32767, c.ResolutionX, c.ResolutionY);
  } else if (key == "pressure") {
    int32_t min = 0, max = 0;
    Range(value, line, min, max, true);
    if (min < 0 || max > 65535) Bad(line, "pressure lies within 0 65535");
    c.PressureMin = min;
    c.PressureMax = max;
  } else if (key == "rate") {
    c.Rate = static_cast<uint32_t>(TabletNumber(value, line, 0, 100000));
  } else if (key == "speed") {
    c.Speed = static_cast<uint32_t>(TabletNumber(value, line, 0, 1000));
  } else if (key == "present") {
    c.Present = TabletNumber(value, line, 0, 1) != 0;
  } else if (key == "script") {
    // Empty values, "sample" in any case and absolute paths are kept as written, as is any path
    // when folder is empty. Other paths are joined onto folder.
    if (value.empty() || TabletLower(value) == "sample" || value.front() == '/' || folder.empty())
      c.Script = value;
    else
      c.Script = folder + "/" + value;
  } else {
    Bad(line, "unknown key \"" + key + "\"");
  }
}

TVirtualTabletConfig ParseVirtualTablet(const std::string& text, const std::string& folder) {
  TVirtualTabletConfig config;
  enum { kBefore, kInside, kAfter } where = kBefore;
  std::istringstream in(text);
  std::string raw;
  int line = 0;
  while (std::getline(in, raw)) {
    ++line;
    const std::string s = TabletTrim(raw);
    // Blank lines and lines starting with # or ; are skipped.
    if (s.empty() || s[0] == '#' || s[0] == ';') continue;
    if (s.front() == '[') {
      const auto close = s.find(']');
      if (close == std::string::npos) Bad(line, "no \"]\"");
      const std::string section = TabletLower(TabletTrim(s.substr(1, close - 1)));
      const bool tablet = section.rfind("tablet", 0) == 0;
      // Once a tablet section has begun, any later header ends it for good, so only the first
      // tablet section's keys are read. Keys in sections before it are ignored.
      if (where == kInside) where = kAfter;
      if (tablet && where == kBefore) where = kInside;
      continue;
    }
    if (where != kInside) continue;
    const auto eq = s.find('=');
    if (eq == std::string::npos) Bad(line, "no \"=\"");
    SetVirtualTabletKey(config, s.substr(0, eq), s.substr(eq + 1), folder, line);
  }
  return config;
}

// Pressure "0 0" means no pressure axis, and samples then carry pressure 0.
bool HasPressureAxis(const TVirtualTabletConfig& c) { return !(c.PressureMin == 0 && c.PressureMax == 0); }

TTabletInfo VirtualTabletInfo(const TVirtualTabletConfig& c) {
  TTabletInfo info;
  info.InterfaceId = c.Interface;
  info.DeviceName = c.Device;
  // The resolution goes into the upper 16 bits as a 16.16 fixed-point value. Pair caps it at
  // 32767, so the shift fits.
  info.X = WT_AXIS{c.XMin, c.XMax, c.UnitsX, c.ResolutionX << 16};
  info.Y = WT_AXIS{c.YMin, c.YMax, c.UnitsY, c.ResolutionY << 16};
  info.HasPressure = HasPressureAxis(c);
  if (info.HasPressure) info.Pressure = WT_AXIS{c.PressureMin, c.PressureMax, WT_TU_NONE, 0};
  info.PacketRate = c.Rate;
  return info;
}

// Rates outside 1..1000 are sampled at 200 per second. A rate of 0 is still reported as is in
// PacketRate.
uint32_t SamplingRate(const TVirtualTabletConfig& c) { return c.Rate >= 1 && c.Rate <= 1000 ? c.Rate : 200; }

TScriptSampler::TScriptSampler(const pvpad::virt::StrokeScript& script, const TVirtualTabletConfig& config)
    : Script(script), Config(config), Rate(SamplingRate(config)), End(script.DurationMs()) {
  // Only the first Unplug event counts: it ends the sampling at its time, even if the script runs
  // longer.
  for (const auto& e : script.Events)
    if (e.Kind == pvpad::virt::StrokeEventKind::Unplug) {
      End = e.TimeMs;
      break;
    }
}

bool TScriptSampler::Next(TRawSample& out) {
  using pvpad::virt::StrokeEventKind;
  const bool pressure = HasPressureAxis(Config);
  for (;; ++K) {
    // Tick K falls at K*1000/Rate ms, rounded down. At rate 300, tick 1 is 3 ms and tick 2 is 6
    // ms.
    const uint64_t t = K * 1000 / Rate;
    if (t > End) return false;
    // Every event at or before the tick is applied in order, so the last move and the last pen
    // down or up win.
    while (NextEvent < Script.Events.size() && Script.Events[NextEvent].TimeMs <= t) {
      const auto& e = Script.Events[NextEvent++];
      if (e.Kind == StrokeEventKind::PenDown) Down = true;
      if (e.Kind == StrokeEventKind::PenUp) Down = false;
      if (e.Kind == StrokeEventKind::Move) {
        Moved = true;
        Pen.X = Scale(e.X, e.DeviceUnits, pvpad::virt::kNormalCoordinateMax, Config.XMin, Config.XMax);
        Pen.Y = Scale(e.Y, e.DeviceUnits, pvpad::virt::kNormalCoordinateMax, Config.YMin, Config.YMax);
        Pen.Pressure = pressure ? static_cast<uint32_t>(Scale(e.Pressure, e.DeviceUnits,
                                                              pvpad::virt::kNormalPressureMax, Config.PressureMin,
                                                              Config.PressureMax))
                                : 0;
      }
    }
    if (!Moved) {
      // Nothing to report before the first move: skip to it.
      if (NextEvent >= Script.Events.size()) return false;
      const uint64_t at = Script.Events[NextEvent].TimeMs;
      // Before the first move, K jumps to the tick just before the first tick at or after the next
      // event, and the loop's ++K lands on it. For example, at rate 200 with an event at 12 ms, k
      // = (2400+999)/1000 = 3, so the next tick is at 15 ms.
      const uint64_t k = (at * Rate + 999) / 1000;
      if (k > K) K = k - 1;
      continue;
    }
    out = Pen;
    out.Buttons = Down ? 1 : 0;
    // Pressure is reported only while the tip is down.
    if (!Down) out.Pressure = 0;
    out.TimeMs = static_cast<uint32_t>(t);
    // K moves past this tick, so the next call starts at the following one.
    ++K;
    return true;
  }
}

std::vector<TRawSample> SampleScript(const pvpad::virt::StrokeScript& script, const TVirtualTabletConfig& config) {
  std::vector<TRawSample> samples;
  TScriptSampler sampler(script, config);
  for (TRawSample s; sampler.Next(s);) samples.push_back(s);
  return samples;
}

}  // namespace pvwintab
