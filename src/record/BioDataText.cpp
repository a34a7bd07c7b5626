// The text record of TBioData: writer and reader.
//   points   "x" x "y" y "z" z "f" FrameNumber "l" LineNumber "t" timeCode, per frame
//   identity "p" b1 "-" b2 "-" b3 "-" b4 "-" b5
//   stamp    "g" hh ":" mm ":" ss " " dd "." mo "." yy
//   "b"      when the pressure has 256 levels
//   box      "d" MinX "-" MinY "-" MaxX "-" MaxY "-" HorizDPI "-" VertDPI
//   tail     verbatim
#include <charconv>
#include <stdexcept>

#include "platform/Codepage.h"
#include "record/BioData.h"

namespace pvpad {

namespace {

// Writes the letter and the number at p; at most 11 characters.
char* Put(char* p, char letter, uint32_t v) {
  *p++ = letter;
  return std::to_chars(p, p + 10, v).ptr;
}

// Characters up to the blank go at both ends (control characters included).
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
  // A point value: digits right before the terminator are read at once; any
  // other text goes the general way (trimmed, signed, 0 when no number).
  int32_t Value(char terminator, char other, bool skip) {
    size_t j = I;
    uint64_t v = 0;
    while (j < T.size() && j - I < 10 && static_cast<unsigned char>(T[j] - '0') < 10) v = v * 10 + (T[j++] - '0');
    // `other` 0 means none: a NUL byte in the text is no terminator.
    if (j > I && j < T.size() && (T[j] == terminator || (other != '\0' && T[j] == other))) {
      I = skip ? j + 1 : j;
      return v > INT32_MAX ? 0 : static_cast<int32_t>(v);
    }
    const char terms[3] = {terminator, other, '\0'};
    return Int32Or0(UpTo(std::string_view(terms, other ? 2 : 1), skip));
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
  // Sized for the widest numbers, then cut to what was written.
  constexpr size_t kFrameMax = 6 * 11;
  constexpr size_t kTrailerMax = 1 + 5 * 4 + 1 + 6 * 4 + 1 + 1 + 6 * 6;
  std::string s(InputFrames.size() * kFrameMax + kTrailerMax, '\0');
  char* p = s.data();
  for (const TDataFrameEx& f : InputFrames) {
    p = Put(p, 'x', f.x);
    p = Put(p, 'y', f.y);
    p = Put(p, 'z', f.z);
    p = Put(p, 'f', f.FrameNumber);
    p = Put(p, 'l', f.LineNumber);
    p = Put(p, 't', f.timeCode);
  }
  p = Put(p, 'p', PID[0]);
  for (size_t i = 1; i < PID.size(); ++i) p = Put(p, '-', PID[i]);
  p = Put(p, 'g', GMTStamp.hours);
  p = Put(p, ':', GMTStamp.minutes);
  p = Put(p, ':', GMTStamp.seconds);
  p = Put(p, ' ', GMTStamp.days);
  p = Put(p, '.', GMTStamp.months);
  p = Put(p, '.', GMTStamp.years);
  if (Pad255) *p++ = 'b';
  p = Put(p, 'd', SensorSize.MinX);
  for (uint16_t v : {SensorSize.MinY, SensorSize.MaxX, SensorSize.MaxY, SensorSize.HorizDPI, SensorSize.VertDPI})
    p = Put(p, '-', v);
  s.resize(static_cast<size_t>(p - s.data()));
  s += UnparsedTail;
  return s;
}

void TBioData::Parse(std::u16string_view bd) {
  // The record is ASCII; only other text needs the code-page conversion.
  char16_t all = 0;
  for (char16_t c : bd) all |= c;
  if (all >= 0x80) {
    ParseAnsi(platform::Utf16ToAnsi(bd));
    return;
  }
  std::string ansi(bd.size(), '\0');
  for (size_t i = 0; i < bd.size(); ++i) ansi[i] = static_cast<char>(bd[i]);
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
    TDataFrameEx f{};
    f.x = static_cast<uint32_t>(r.Value('y', 0, true));
    f.y = static_cast<uint32_t>(r.Value('z', 0, true));
    f.z = static_cast<uint32_t>(r.Value('f', 0, true));
    f.FrameNumber = static_cast<uint32_t>(r.Value('l', 0, true));
    f.LineNumber = static_cast<uint32_t>(r.Value('t', 0, true));
    f.timeCode = static_cast<uint32_t>(r.Value('x', 'p', false));
    if (!frames.empty()) extend(f);
    frames.push_back(f);
  }
  r.Skip();  // "p"

  TDeviceKind kind = InputDeviceType;
  static constexpr std::string_view kWintabIds[] = {"1-1-1-1-1", "2-2-2-2-2", "3-3-3-3-3", "4-4-4-4-4"};
  static constexpr TDeviceKind kWintabKinds[] = {dkTabletPC, dkInterlink, dkWintab, dkTopaz};
  for (size_t i = 0; i < 4; ++i)
    if (r.Matches(kWintabIds[i])) kind = kWintabKinds[i];

  TPadId pid{};
  for (size_t i = 0; i < 5; ++i)
    pid[i] = static_cast<uint8_t>(Int32Or0(i < 4 ? r.UpTo("-", true) : r.UpTo("g", false)));
  if (r.Current() != 'g') throw std::runtime_error("Internal error 2 in TBioData.Parse");
  r.Skip();
  GMTStampType stamp{};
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
