/*
 * Turns a settings string back into the TDeviceParams held by TParamStrParser. Parse cuts off
 * everything after the first ";" for ReadTail, which reads the filter kinds, and keeps the rest as
 * FParamStr. It then reads the identity and port fields at fixed offsets and picks the kind by
 * keywords in the lower-cased string, tested in a fixed order: "wintab", "hid:", "no pad", then
 * the serial default. HID strings also pass through ReadHidPart, which strips the bracketed ids
 * from DeviceTypeStr. WintabPortOfKind maps a kind back to the Wintab port numbers, and
 * GetMaxPressure works from the parsed kind and version.
 */
#include "model/ParamStrParser.h"

#include "base/NumberText.h"
#include "model/PID.h"
#include "platform/Codepage.h"

namespace pvpad {

namespace {
constexpr size_t kMinLength = 19;  // identity, port field and at least one character

bool Has(const std::string& lower, std::string_view word) { return lower.find(word) != std::string::npos; }

void TrimRight(std::string& s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
}
}  // namespace

void TParamStrParser::Clear() {
  SetDefaultDeviceParams(Params);
  FParamStr.clear();
  Filter = {};
}

void TParamStrParser::ReadTail(const std::string& tail) {
  static constexpr std::string_view kFilter = "filter=";
  // Without a case-insensitive "filter=" prefix the tail is ignored, and Filter keeps whatever it
  // held before.
  if (tail.size() < kFilter.size() || !platform::AnsiSameText(tail.substr(0, kFilter.size()), kFilter)) return;
  Filter = {};
  std::string_view rest(tail);
  rest.remove_prefix(kFilter.size());
  for (;;) {
    const size_t comma = rest.find(',');
    // Each comma-separated item is read as a decimal number, and only kinds in KnownDeviceKinds
    // are added, so unknown numbers are dropped.
    const int32_t kind = DecimalOr0(rest.substr(0, comma));
    if (KnownDeviceKinds.Contains(kind)) Filter.Include(kind);
    // The last item has no comma, and substr(0, npos) has already taken the whole remainder.
    if (comma == std::string_view::npos) break;
    rest.remove_prefix(comma + 1);
  }
}

bool TParamStrParser::Parse(const std::string& paramStr) {
  std::string s = paramStr;
  const size_t semicolon = s.find(';');
  if (semicolon != std::string::npos) {
    ReadTail(s.substr(semicolon + 1));
    s.resize(semicolon);
  }
  // The string is stored even when it is too short to parse, and in that case Params and
  // DeviceTypeStr are left untouched.
  FParamStr = s;
  if (s.size() < kMinLength) return false;

  // Five three-digit fields sit at offsets 0, 3, 6, 9 and 12. For NoPadSettings, every identity
  // field reads 0, the port field "001" gives 1 and DeviceTypeStr is "no pad".
  for (size_t i = 0; i < 5; ++i)
    Params.DeviceID[i] = static_cast<uint8_t>(DecimalOr0(std::string_view(s).substr(i * 3, 3)));
  // This is only a first value: a HID part with a non-empty UniqueID replaces it later.
  if (!PIDIsEmpty(Params.DeviceID)) Params.UniqueID = PIDToHexStr(Params.DeviceID);
  Params.PortNumber = DecimalOr0(std::string_view(s).substr(15, 3));
  DeviceTypeStr = s.substr(kParamStrDevicePart);

  // The keywords are searched anywhere in the whole string, so a device name containing "wintab"
  // would win over everything else unless the writer breaks the word.
  const std::string lower = platform::AnsiLowerCase(s);
  if (Has(lower, "wintab")) {
    // The port field tells the Wintab kinds apart; 3, or any other number, gives dkWintab.
    switch (Params.PortNumber) {
      case 1: Params.Kind = dkTabletPC; break;
      case 2: Params.Kind = dkInterlink; break;
      case 4: Params.Kind = dkTopaz; break;
      default: Params.Kind = dkWintab; break;
    }
  } else if (Has(lower, "hid:")) {
    ReadHidPart();
    Params.Kind = DeviceKindFromIds(Params.HID_VID, Params.HID_PID);
    // The "tabletpc" keyword overrides whatever kind the vendor and product ids gave.
    if (Has(lower, "tabletpc")) Params.Kind = dkWacomTabletPC;
    Params.HasLCD = true;
    Params.HasID = PadHidKinds.Contains(Params.Kind);
  } else if (Has(lower, "no pad")) {
    Params.Kind = dkNoDevice;
  } else {
    Params.Kind = dkPennavox;
    // The versions are tested in the order v2, v3, v4, and the first match is taken; with none,
    // DeviceVersion keeps its current value.
    if (Has(lower, "v2")) Params.DeviceVersion = 2;
    else if (Has(lower, "v3")) Params.DeviceVersion = 3;
    else if (Has(lower, "v4")) Params.DeviceVersion = 4;
    Params.HasLCD = Has(lower, "lcd");
    Params.OEMType = Has(lower, "signature device") ? 2 : 1;
    Params.HasID = Has(lower, "zpad") || Has(lower, "kq pad");
  }
  return true;
}

// "(VID/PID/Usage/UniqueID)" at the end of DeviceTypeStr; a malformed part
// leaves the fields from the fault on unchanged.
void TParamStrParser::ReadHidPart() {
  // The last "(" is used, and the writer turns any "(" in the name into the replacement character.
  const size_t open = DeviceTypeStr.rfind('(');
  if (open == std::string::npos) return;
  std::string part = DeviceTypeStr.substr(open);
  // The name loses the bracketed part and its trailing spaces even when the part turns out to be
  // malformed.
  DeviceTypeStr.resize(open);
  TrimRight(DeviceTypeStr);

  bool malformed = true;
  // Without a closing ")", no id field is changed.
  if (!part.empty() && part.back() == ')') {
    part.pop_back();
    malformed = false;
  }
  // Positions are 1-based as in the format: a "/" at position 3 or later has a field before it.
  auto slashAtLeast3 = [&part]() -> size_t {
    const size_t slash = part.find('/');
    // On the first call the part still starts with "(", so a slash at index 1 would mean an empty
    // VID.
    return slash != std::string::npos && slash >= 2 ? slash : std::string::npos;
  };
  if (!malformed) {
    const size_t slash = slashAtLeast3();
    if (slash != std::string::npos) {
      // The slice starts at 1 to skip the "(". For example, "(056A/00B1/0001/ABC)" leaves
      // "00B1/0001/ABC" for the PID, Usage and UniqueID steps.
      Params.HID_VID = HexOr0(std::string_view(part).substr(1, slash - 1));
      part.erase(0, slash + 1);
    } else {
      malformed = true;
    }
  }
  for (uint32_t* field : {&Params.HID_PID, &Params.HID_Usage}) {
    if (malformed) break;
    const size_t slash = slashAtLeast3();
    if (slash == std::string::npos) {
      malformed = true;
      break;
    }
    *field = HexOr0(std::string_view(part).substr(0, slash));
    part.erase(0, slash + 1);
  }
  // An empty last field keeps the UniqueID derived from DeviceID.
  if (!malformed && !part.empty()) Params.UniqueID = part;
}

uint8_t WintabPortOfKind(int kind) {
  switch (kind) {
    case dkTabletPC: return 1;
    case dkInterlink: return 2;
    case dkWintab: return 3;
    case dkTopaz: return 4;
    default: return 0;
  }
}

int TParamStrParser::GetMaxPressure() const {
  // A serial pad reports 255 levels from its third version on.
  if (Params.Kind == dkPennavox) return Params.DeviceVersion >= 3 ? 255 : 127;
  // Kinds other than serial take their value from the model table, and fall back to 127 when the
  // kind has no row.
  const TKindRow* row = ModelRowOfKind(Params.Kind);
  return row ? row->MaxPressure : 127;
}

}  // namespace pvpad
