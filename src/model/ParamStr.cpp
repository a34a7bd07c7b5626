#include "model/ParamStr.h"

#include <cstdio>

#include "base/ShortString.h"
#include "model/PID.h"
#include "platform/Codepage.h"

namespace pvpad {

namespace {

// A keyword of the reader and where a "-" goes to break it: replacing the
// character at Offset when Replace, else inserting before it.
struct TKeyword {
  std::string_view Text;
  size_t Offset;
  bool Replace;
};
constexpr TKeyword kWintabWord{"wintab", 3, false};  // Wintab -> Win-tab
constexpr TKeyword kHidWord{"hid:", 3, true};        // HID: -> HID-
constexpr TKeyword kNoPadWord{"no pad", 2, true};    // No Pad -> No-Pad
constexpr TKeyword kTabletPCWord{"tabletpc", 6, false};  // TabletPC -> Tablet-PC

void Neutralise(std::string& s, const TKeyword& word) {
  for (;;) {
    const size_t pos = platform::AnsiLowerCase(s).find(word.Text);
    if (pos == std::string::npos) return;
    if (word.Replace)
      s[pos + word.Offset] = '-';
    else
      s.insert(pos + word.Offset, 1, '-');
  }
}

// A device name that reads back as the kind it was written for: the reader
// tests keywords anywhere in the string, also inside the name.
std::string SafeDeviceName(std::string_view name, TDeviceKind kind) {
  std::string s = SettingsSafeText(name);
  if (WintabKinds.Contains(kind)) return s;  // "wintab" decides first; nothing in the name overrides it
  Neutralise(s, kWintabWord);
  if (HidKinds.Contains(kind)) {
    if (kind != dkWacomTabletPC) Neutralise(s, kTabletPCWord);
    return s;
  }
  Neutralise(s, kHidWord);
  // "no pad" as the whole name is the library's own marker of a port without a pad.
  if (kind == dkPennavox && !platform::AnsiSameText(s, "no pad")) Neutralise(s, kNoPadWord);
  return s;
}

}  // namespace

std::string SettingsSafeText(std::string_view text) {
  std::string s(text);
  for (char& c : s)
    if (c == ';' || c == '(') c = kSettingsReplacementChar;
  return s;
}

std::string SettingsSafeUniqueID(std::string_view text) {
  std::string s = SettingsSafeText(text);
  Neutralise(s, kWintabWord);
  Neutralise(s, kTabletPCWord);
  return s;
}

bool SameUniqueID(std::string_view a, std::string_view b) {
  return SettingsSafeUniqueID(a) == SettingsSafeUniqueID(b);
}

std::string DeviceParamsToParamStr(const TDeviceParams& p) {
  std::string s = PIDToDecimalStr(p.DeviceID);
  switch (p.Kind) {
    case dkPennavox:
      // Three digits or nothing: a wider number would shift every field after it.
      if (p.PortNumber < 0 || p.PortNumber > 999) return {};
      s += ZeroPad3(std::to_string(p.PortNumber));
      break;
    case dkTabletPC: s += "001Wintab: "; break;
    case dkInterlink: s += "002Wintab: "; break;
    case dkWintab: s += "003Wintab: "; break;
    case dkTopaz: s += "004Wintab: "; break;
    default:
      if (HidKinds.Contains(p.Kind)) s += "001HID: ";
      break;
  }
  s += SafeDeviceName(p.DeviceName, p.Kind);
  if (HidKinds.Contains(p.Kind)) {
    s += " (" + HexText(p.HID_VID, 4) + "/" + HexText(p.HID_PID, 4) + "/" + HexText(p.HID_Usage, 4) + "/" +
         SettingsSafeUniqueID(p.UniqueID) + ")";
  }
  return s;
}

}  // namespace pvpad
