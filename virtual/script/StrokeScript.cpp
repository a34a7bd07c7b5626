/*
 * Turns stroke script text into timed events. Run splits the text into lines, cuts each line at
 * "#", breaks it into lowercase words and hands them to Line, which checks the command and appends
 * events through Add. The parser keeps the running time, pen state and unit mode from line to
 * line, and each event copies them when it is added. Parsing stops at the first error, and the
 * result then carries only that error with no events.
 */
#include "script/StrokeScript.h"

#include <charconv>
#include <fstream>
#include <sstream>

namespace pvpad::virt {
namespace {

// Only ASCII A to Z are folded, so every command and keyword matches whatever its case; other
// bytes pass through unchanged.
std::string Lower(std::string_view s) {
  std::string r(s);
  for (char& c : r)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return r;
}

// Space, tab and carriage return all separate words, so CRLF lines parse like LF lines, and runs
// of separators yield no empty words.
std::vector<std::string> Words(std::string_view line) {
  std::vector<std::string> words;
  size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t' || line[i] == '\r')) ++i;
    size_t start = i;
    while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '\r') ++i;
    if (i > start) words.push_back(Lower(line.substr(start, i - start)));
  }
  return words;
}

// A decimal number within [0, max]; no sign, no fraction, nothing after it.
std::optional<int64_t> Number(const std::string& word, int64_t max) {
  if (word.empty() || word.size() > 10) return std::nullopt;
  int64_t value = 0;
  auto [ptr, ec] = std::from_chars(word.data(), word.data() + word.size(), value);
  // from_chars accepts a leading minus, so "-0" would parse as 0; checking the first character
  // rejects a sign of either kind.
  if (ec != std::errc() || ptr != word.data() + word.size() || word[0] == '-' || word[0] == '+') return std::nullopt;
  if (value < 0 || value > max) return std::nullopt;
  return value;
}

class Parser {
 public:
  StrokeScriptResult Run(std::string_view text) {
    int lineNo = 0;
    size_t pos = 0;
    // The test pos <= size lets an empty text, or the empty line after a final newline, pass once
    // through Line, where an empty word list does nothing.
    while (pos <= text.size() && !FResult.Error) {
      size_t end = text.find('\n', pos);
      if (end == std::string_view::npos) end = text.size();
      std::string_view line = text.substr(pos, end - pos);
      ++lineNo;
      size_t hash = line.find('#');
      if (hash != std::string_view::npos) line = line.substr(0, hash);
      Line(lineNo, Words(line));
      if (end == text.size()) break;
      pos = end + 1;
    }
    if (FResult.Error) FResult.Script.Events.clear();
    return std::move(FResult);
  }

 private:
  void Fail(int line, std::string message) { FResult.Error = StrokeScriptError{line, std::move(message)}; }

  // The event takes the current time, pen state and unit mode; the returned reference is good only
  // until the next Add, which may grow the vector.
  StrokeEvent& Add(StrokeEventKind kind, int line) {
    StrokeEvent e;
    e.Kind = kind;
    e.SourceLine = line;
    e.TimeMs = FTime;
    e.PenIsDown = FPenDown;
    e.DeviceUnits = FDeviceUnits;
    FResult.Script.Events.push_back(e);
    return FResult.Script.Events.back();
  }

  bool AddTime(int line, uint64_t ms) {
    // The sum is formed in 64 bits, so it cannot wrap; the total stays within half the 32-bit
    // range, 0x7FFFFFFF ms, about 24.8 days.
    if (FTime + ms > 0xFFFFFFFFull / 2) {
      Fail(line, "the script is too long");
      return false;
    }
    FTime += static_cast<uint32_t>(ms);
    return true;
  }

  void Line(int line, const std::vector<std::string>& w) {
    if (w.empty()) return;
    const std::string& cmd = w[0];
    if (cmd == "units") {
      if (w.size() != 2 || (w[1] != "normal" && w[1] != "device"))
        return Fail(line, "units needs \"normal\" or \"device\"");
      FDeviceUnits = w[1] == "device";
    } else if (cmd == "pen") {
      if (w.size() != 2 || (w[1] != "down" && w[1] != "up")) return Fail(line, "pen needs \"down\" or \"up\"");
      bool down = w[1] == "down";
      // Pen commands must alternate: a second "pen down" in a row is an error, not a no-op.
      if (down == FPenDown) return Fail(line, down ? "the pen is already down" : "the pen is already up");
      FPenDown = down;
      Add(down ? StrokeEventKind::PenDown : StrokeEventKind::PenUp, line);
    } else if (cmd == "move") {
      if (w.size() != 5) return Fail(line, "move needs four numbers: x y pressure time");
      // The limits follow the latest units line: normal allows x and y up to 10000 and pressure up
      // to 1000, while device allows 65535 for all three.
      const int64_t maxXY = FDeviceUnits ? kDeviceValueMax : kNormalCoordinateMax;
      const int64_t maxP = FDeviceUnits ? kDeviceValueMax : kNormalPressureMax;
      auto x = Number(w[1], maxXY), y = Number(w[2], maxXY), p = Number(w[3], maxP);
      auto t = Number(w[4], kMaxStepMs);
      if (!x) return Fail(line, "x must be a whole number from 0 to " + std::to_string(maxXY));
      if (!y) return Fail(line, "y must be a whole number from 0 to " + std::to_string(maxXY));
      if (!p) return Fail(line, "pressure must be a whole number from 0 to " + std::to_string(maxP));
      if (!t) return Fail(line, "time must be a whole number of milliseconds from 0 to " + std::to_string(kMaxStepMs));
      // Time advances before the move is added, so the move is stamped at the end of its delay: at
      // 100 ms, "move 5 5 200 20" is stamped 120.
      if (!AddTime(line, static_cast<uint64_t>(*t))) return;
      StrokeEvent& e = Add(StrokeEventKind::Move, line);
      e.X = static_cast<int32_t>(*x);
      e.Y = static_cast<int32_t>(*y);
      e.Pressure = static_cast<int32_t>(*p);
    } else if (cmd == "button") {
      if (w.size() != 3) return Fail(line, "button needs a number and \"down\", \"up\" or \"press\"");
      auto n = Number(w[1], kMaxButton);
      if (!n) return Fail(line, "button number must be from 0 to " + std::to_string(kMaxButton));
      if (w[2] != "down" && w[2] != "up" && w[2] != "press")
        return Fail(line, "button needs \"down\", \"up\" or \"press\"");
      // "press" adds a pressed and a released event with the same time stamp; "down" adds only the
      // first, "up" only the second.
      if (w[2] != "up") {
        StrokeEvent& e = Add(StrokeEventKind::Button, line);
        e.Button = static_cast<int>(*n);
        e.Pressed = true;
      }
      if (w[2] != "down") {
        StrokeEvent& e = Add(StrokeEventKind::Button, line);
        e.Button = static_cast<int>(*n);
        e.Pressed = false;
      }
    } else if (cmd == "sleep") {
      if (w.size() != 2) return Fail(line, "sleep needs one number of milliseconds");
      auto ms = Number(w[1], kMaxStepMs);
      if (!ms) return Fail(line, "sleep must be a whole number of milliseconds from 0 to " + std::to_string(kMaxStepMs));
      // The sleep event is stamped with its start and carries its length, and time advances
      // afterwards, so StrokeScript::DurationMs counts a trailing sleep. If AddTime refuses, it
      // has recorded the error and Run stops.
      Add(StrokeEventKind::Sleep, line).DurationMs = static_cast<uint32_t>(*ms);
      AddTime(line, static_cast<uint64_t>(*ms));
    } else if (cmd == "error" || cmd == "unplug" || cmd == "hold") {
      if (w.size() != 1) return Fail(line, cmd + " takes no arguments");
      // These markers take the current time and add no delay.
      Add(cmd == "error" ? StrokeEventKind::Error : cmd == "unplug" ? StrokeEventKind::Unplug : StrokeEventKind::Hold,
          line);
    } else {
      Fail(line, "unknown command \"" + cmd + "\"");
    }
  }

  StrokeScriptResult FResult;
  uint32_t FTime = 0;
  bool FPenDown = false;
  bool FDeviceUnits = false;
};

}  // namespace

StrokeScriptResult ParseStrokeScript(std::string_view text) { return Parser().Run(text); }

// The whole file is read in binary mode, so carriage returns reach Words, which treats them as
// separators.
StrokeScriptResult LoadStrokeScriptFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    StrokeScriptResult r;
    r.Error = StrokeScriptError{0, "cannot read " + path};
    return r;
  }
  std::ostringstream text;
  text << in.rdbuf();
  return ParseStrokeScript(text.str());
}

}  // namespace pvpad::virt
