#include "model/DeviceParams.h"

#include <cstdio>

#include "base/FileLog.h"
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
    default: return "unknown(" + std::to_string(oemType) + ")";
  }
}

namespace {
std::string Hex4(uint32_t v) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%04X", static_cast<unsigned>(v));
  return buf;
}
const char* TrueFalse(bool b) { return b ? "true" : "false"; }
}  // namespace

std::string DeviceParamsText(std::string_view prefix, const TDeviceParams& p) {
  std::string s(prefix);
  s += "Kind: " + DeviceKindText(p.Kind);
  s += ", Port: COM" + std::to_string(p.PortNumber);
  s += ", Device name: \"" + p.DeviceName + "\"";
  s += std::string(", HasLCD: ") + TrueFalse(p.HasLCD);
  s += std::string(", HasID: ") + TrueFalse(p.HasID);
  s += ", DeviceID: " + PIDToDecimalStr(p.DeviceID);
  s += ", DeviceVersion: " + std::to_string(p.DeviceVersion);
  s += ", OEMType: " + OEMTypeText(p.OEMType);
  s += ", VID: 0x" + Hex4(p.HID_VID);
  s += ", PID: 0x" + Hex4(p.HID_PID);
  s += ", Usage: 0x" + Hex4(p.HID_Usage);
  s += ", UniqueID: " + p.UniqueID;
  return s;
}

void LogDeviceParams(std::string_view prefix, const TDeviceParams& params) {
  TFileLogBase& log = GetFileLog();
  if (!log.Enabled()) return;
  // Names and ids come from devices in Windows-1252.
  log.AddLine(std::string_view(platform::AnsiToUtf8(DeviceParamsText(prefix, params))));
}

}  // namespace pvpad
