// The text record of TBioData: writer and reader.
//   points   "x" x "y" y "z" z "f" FrameNumber "l" LineNumber "t" timeCode, per frame
//   identity "p" b1 "-" b2 "-" b3 "-" b4 "-" b5
//   stamp    "g" hh ":" mm ":" ss " " dd "." mo "." yy
//   "b"      when the pressure has 256 levels
//   box      "d" MinX "-" MinY "-" MaxX "-" MaxY "-" HorizDPI "-" VertDPI
//   tail     verbatim
#include <charconv>
#include <stdexcept>

#include "devices/BioData.h"
#include "platform/Codepage.h"

namespace pvpad {

namespace {

void Append(std::string& s, char letter, uint32_t v) {
  char buf[12];
  buf[0] = letter;
  const auto r = std::to_chars(buf + 1, buf + sizeof buf, v);
  s.append(buf, r.ptr);
}

void Append(std::string& s, uint32_t v) {
  char buf[11];
  const auto r = std::to_chars(buf, buf + sizeof buf, v);
  s.append(buf, r.ptr);
}

// Delphi's Trim: characters up to the blank go at both ends.
std::string_view Trim(std::string_view t) {
  while (!t.empty() && static_cast<unsigned char>(t.front()) <= ' ') t.remove_prefix(1);
  while (!t.empty() && static_cast<unsigned char>(t.back()) <= ' ') t.remove_suffix(1);
  return t;
}

// A signed 32-bit decimal integer, 0 for anything else.
int32_t Int32Or0(std::string_view t) {
  t = Trim(t);
  if (!t.empty() && t.front() == '+') t.remove_prefix(1);
  if (t.empty() || t.front() == '+') return 0;
  int32_t v = 0;
  const auto r = std::from_chars(t.data(), t.data() + t.size(), v);
  if (r.ec != std::errc() || r.ptr != t.data() + t.size()) return 0;
  return v;
}

class TReader {
 public:
  explicit TReader(std::string_view text) : T(text) {}

  bool AtEnd() const { return I >= T.size(); }
  char Current() const { return AtEnd() ? '\0' : T[I]; }
  void Skip() { ++I; }
  // The text up to the first of the terminators, which is skipped when asked; to the end without one.
  std::string_view UpTo(std::string_view terminators, bool skip) {
    const size_t end = T.find_first_of(terminators, I);
    const size_t stop = end == std::string_view::npos ? T.size() : end;
    std::string_view v = T.substr(I, stop - I);
    I = stop;
    if (skip && end != std::string_view::npos) ++I;
    return v;
  }
  std::string_view Digits() {
    const size_t start = I;
    while (I < T.size() && T[I] >= '0' && T[I] <= '9') ++I;
    return T.substr(start, I - start);
  }
  bool Matches(std::string_view word) const { return T.substr(I, word.size()) == word; }
  std::string_view Rest() const { return AtEnd() ? std::string_view() : T.substr(I); }

 private:
  std::string_view T;
  size_t I = 0;
};

}  // namespace

std::string TBioData::GetAsString() const {
  std::string s;
  s.reserve(InputFrames.size() * 30 + 64 + UnparsedTail.size());
  for (const TDataFrameEx& f : InputFrames) {
    Append(s, 'x', f.x);
    Append(s, 'y', f.y);
    Append(s, 'z', f.z);
    Append(s, 'f', f.FrameNumber);
    Append(s, 'l', f.LineNumber);
    Append(s, 't', f.timeCode);
  }
  s += 'p';
  for (size_t i = 0; i < PID.size(); ++i) {
    if (i) s += '-';
    Append(s, PID[i]);
  }
  Append(s, 'g', GMTStamp.hours);
  s += ':';
  Append(s, GMTStamp.minutes);
  s += ':';
  Append(s, GMTStamp.seconds);
  s += ' ';
  Append(s, GMTStamp.days);
  s += '.';
  Append(s, GMTStamp.months);
  s += '.';
  Append(s, GMTStamp.years);
  if (Pad255) s += 'b';
  Append(s, 'd', SensorSize.MinX);
  for (uint16_t v : {SensorSize.MinY, SensorSize.MaxX, SensorSize.MaxY, SensorSize.HorizDPI, SensorSize.VertDPI}) {
    s += '-';
    Append(s, v);
  }
  s += UnparsedTail;
  return s;
}

void TBioData::Parse(std::u16string_view bd) {
  // The record is ASCII; only other text needs the code-page conversion.
  std::string ansi(bd.size(), '\0');
  bool ascii = true;
  for (size_t i = 0; i < bd.size(); ++i) {
    if (bd[i] >= 0x80) {
      ascii = false;
      break;
    }
    ansi[i] = static_cast<char>(bd[i]);
  }
  if (!ascii) ansi = platform::Utf16ToAnsi(bd);
  ParseAnsi(ansi);
}

void TBioData::ParseAnsi(std::string_view text) {
  static constexpr const char* kIncorrect = "Incorrect data passed to TBioData.Parse";
  // Built apart and taken over at the end, so a malformed text leaves the record as it was.
  TFramesEx frames;
  frames.reserve(text.size() / 12);
  TRect bounds = kEmptyImageBounds;
  auto extend = [&bounds](const TDataFrameEx& f) {
    const auto x = static_cast<int32_t>(f.x), y = static_cast<int32_t>(f.y);
    if (x < bounds.Left) bounds.Left = x;
    if (y < bounds.Top) bounds.Top = y;
    if (x > bounds.Right) bounds.Right = x;
    if (y > bounds.Bottom) bounds.Bottom = y;
  };

  TReader r(text);
  if (r.AtEnd()) throw std::runtime_error(kIncorrect);
  while (r.Current() != 'p') {
    if (r.AtEnd()) throw std::runtime_error("Internal error 1 in TBioData.Parse");
    if (r.Current() != 'x') throw std::runtime_error(kIncorrect);
    r.Skip();
    TDataFrameEx f;
    f.x = static_cast<uint32_t>(Int32Or0(r.UpTo("y", true)));
    f.y = static_cast<uint32_t>(Int32Or0(r.UpTo("z", true)));
    f.z = static_cast<uint32_t>(Int32Or0(r.UpTo("f", true)));
    f.FrameNumber = static_cast<uint32_t>(Int32Or0(r.UpTo("l", true)));
    f.LineNumber = static_cast<uint32_t>(Int32Or0(r.UpTo("t", true)));
    f.timeCode = static_cast<uint32_t>(Int32Or0(r.UpTo("xp", false)));
    if (!frames.empty()) extend(f);
    frames.push_back(f);
  }
  r.Skip();  // "p"

  TDeviceKind kind = InputDeviceType;
  static constexpr std::string_view kWintabIds[] = {"1-1-1-1-1", "2-2-2-2-2", "3-3-3-3-3", "4-4-4-4-4"};
  static constexpr TDeviceKind kWintabKinds[] = {dkTabletPC, dkInterlink, dkWintab, dkTopaz};
  for (size_t i = 0; i < 4; ++i)
    if (r.Matches(kWintabIds[i])) kind = kWintabKinds[i];

  PIDType pid{};
  for (size_t i = 0; i < 5; ++i)
    pid[i] = static_cast<uint8_t>(Int32Or0(i < 4 ? r.UpTo("-", true) : r.UpTo("g", false)));
  if (r.Current() != 'g') throw std::runtime_error("Internal error 2 in TBioData.Parse");
  r.Skip();
  GMTStampType stamp;
  stamp.hours = static_cast<uint8_t>(Int32Or0(r.UpTo(":", true)));
  stamp.minutes = static_cast<uint8_t>(Int32Or0(r.UpTo(":", true)));
  stamp.seconds = static_cast<uint8_t>(Int32Or0(r.UpTo(" ", true)));
  stamp.days = static_cast<uint8_t>(Int32Or0(r.UpTo(".", true)));
  stamp.months = static_cast<uint8_t>(Int32Or0(r.UpTo(".", true)));
  stamp.years = static_cast<uint8_t>(Int32Or0(r.Digits()));

  bool pad255 = Pad255;
  if (r.Current() == 'b') {
    pad255 = true;
    r.Skip();
  }
  bool hasBox = false;
  TSensorSize box{0, 0, 4040, 3300, 1, 1};
  if (r.Current() == 'd') {
    r.Skip();
    hasBox = true;
    box.MinX = static_cast<uint16_t>(Int32Or0(r.UpTo("-", true)));
    box.MinY = static_cast<uint16_t>(Int32Or0(r.UpTo("-", true)));
    box.MaxX = static_cast<uint16_t>(Int32Or0(r.UpTo("-", true)));
    box.MaxY = static_cast<uint16_t>(Int32Or0(r.UpTo("-", true)));
    box.HorizDPI = static_cast<uint16_t>(Int32Or0(r.UpTo("-", true)));
    box.VertDPI = static_cast<uint16_t>(Int32Or0(r.Digits()));
  }

  if (frames.size() > 1) {
    if (kind == dkTabletPC)
      frames.erase(frames.begin());  // a TabletPC record repeats its first point
    else
      extend(frames.front());
  }

  InputFrames = std::move(frames);
  InputFrames.shrink_to_fit();
  ImageBounds = bounds;
  InputDeviceType = kind;
  PID = pid;
  GMTStamp = stamp;
  Pad255 = pad255;
  FBioDataHasPadDimension = hasBox;
  SensorSize = box;
  UnparsedTail = std::string(r.Rest());
  // The output side follows the new frames and box, so it never shows an older record.
  PrepareTransformationParams();
  RebuildOutputFrames();
}

}  // namespace pvpad
