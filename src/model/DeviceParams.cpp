/*
 * Formats a TDeviceParams record as a single comma-separated description line and writes it to the
 * file log. OEMTypeText names the OEM code, while the pad identity and USB ids go through the PID
 * and hex helpers.
 */
#include "model/DeviceParams.h"

#include <cstdio>

#include "base/FileLog.h"
#include "base/ShortString.h"
#include "model/PID.h"
#include "platform/Codepage.h"

namespace pvpad {

void SetDefaultDeviceParams(TDeviceParams& params) { params = TDeviceParams{}; }

std::string OEMTypeText(int oemType) {
  switch (oemType) {
    case 255: return "not detected";
    case 0: return "unknown";
    case 1: return "Pennavox";
    case 2: return "PennaOEMS";
    // Codes without a name keep their number, for example 7 gives "unknown(7)".
    default: return "unknown(" + std::to_string(oemType) + ")";
  }
}

namespace {
const char* TrueFalse(bool b) { return b ? "true" : "false"; }
}  // namespace

std::string DeviceParamsText(std::string_view prefix, const TDeviceParams& p) {
  std::string s(prefix);
  s += "Kind: " + DeviceKindText(p.Kind);
  // Ports of non-serial devices print as their large marker numbers after "COM".
  s += ", Port: COM" + std::to_string(p.PortNumber);
  s += ", Device name: \"" + p.DeviceName + "\"";
  s += std::string(", HasLCD: ") + TrueFalse(p.HasLCD);
  s += std::string(", HasID: ") + TrueFalse(p.HasID);
  s += ", DeviceID: " + PIDToDecimalStr(p.DeviceID);
  s += ", DeviceVersion: " + std::to_string(p.DeviceVersion);
  s += ", OEMType: " + OEMTypeText(p.OEMType);
  s += ", VID: 0x" + HexText(p.HID_VID, 4);
  s += ", PID: 0x" + HexText(p.HID_PID, 4);
  s += ", Usage: 0x" + HexText(p.HID_Usage, 4);
  s += ", UniqueID: " + p.UniqueID;
  return s;
}

void LogDeviceParams(std::string_view prefix, const TDeviceParams& params) {
  TFileLogBase& log = GetFileLog();
  // The line is built and converted only when the log is on.
  if (!log.Enabled()) return;
  // Names and ids come from devices in Windows-1252.
  log.AddLine(std::string_view(platform::AnsiToUtf8(DeviceParamsText(prefix, params))));
}

}  // namespace pvpad
