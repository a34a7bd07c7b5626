// Choosing the pad and storing its settings, identity and type; language.
#include <cstring>

#include "devices/ParamStrParser.h"
#include "frame/PadSettings.h"
#include "frame/exports/ExportSupport.h"

using pvpad::ReadRegistryPadSettings;
using pvpad::TPadId;
using pvpad::TSignatureRectangle;

namespace {

void SetComPort(DriverGlobals& g, uint8_t port) {
  g.WintabPortCode = port;
  g.ComPort = port;
}

void SetPadTypeText(DriverGlobals& g, std::string_view type) {
  g.PadHasLCD = platform::AnsiLowerCase(type).find("lcd") != std::string::npos;
  std::scoped_lock hold(g.ValueLock);
  g.PadTypeStr = std::string(type.substr(0, kShortStringMax));
}

// "text: PID = (1, 2, 3, 4, 5)" on the given log branch.
void LogPid(std::string_view branch, std::string_view text, const TPadId& pid) {
  auto& log = GetFileLog();
  if (!log.Enabled()) return;
  std::string line(text);
  if (!line.empty()) line += ": ";
  line += "PID = (";
  for (size_t i = 0; i < pid.size(); ++i) {
    if (i) line += ", ";
    line += std::to_string(pid[i]);
  }
  line += ")";
  log.AddBranchLine(branch, line);
}

PVBool EnumerateNext(unsigned char* settings, int32_t capacity) {
  InitializeDLL();
  // The enumeration list is filled by the blind search, which comes with the
  // pad search; until then it is empty.
  (void)settings;
  (void)capacity;
  Log("EnumeratePad: Result = False");
  return PVBool{0};
}

void FastGetOEMType(DriverGlobals& g) {
  g.OEMType = 0;
  Log("fastGetOEMType: start.");
  const std::string settings = ReadRegistryPadSettings();
  if (settings.empty() || IsNoPadSettings(settings)) {
    Log("fastGetOEMType: no settings found.");
    return;
  }
  Log("fastGetOEMType: step 1.");
  // The family by kind (and the serial pad's answer) comes with the settings
  // parser and the serial pads.
  Log("fastGetOEMType: finish.");
}

}  // namespace

extern "C" {

void enumPorts(PVShortString ports[256]) {
  Guarded("enumPorts", [&] {
    InitializeDLL();
    if (!ports) return;
    for (int i = 0; i < 256; ++i) ToShortString("0", ports[i]);
    // The port probe comes with the serial pads.
  });
}

void setCom(uint8_t port) {
  Guarded("setCom", [&] {
    InitializeDLL();
    SetComPort(Globals(), port);
  });
}

void checkCom(uint8_t port, unsigned char* answer, int32_t capacity) {
  Guarded("checkCom", [&] {
    Log("CheckCom: Entering.");
    InitializeDLL();
    auto& g = Globals();
    SetComPort(g, port);
    SetPadTypeText(g, "no pad");
    // The identification attempts come with the serial pads.
    std::string type;
    {
      std::scoped_lock hold(g.ValueLock);
      type = g.PadTypeStr;
    }
    ToCapacityString(type, answer, capacity);
    Log("CheckCom: Exiting.");
  });
}

void setPadType(const PVShortString padType) {
  Guarded("setPadType", [&] {
    InitializeDLL();
    SetPadTypeText(Globals(), FromShortString(padType));
  });
}

void setPID(const PIDType* pid, const PVShortString reserved) {
  Guarded("setPID", [&] {
    InitializeDLL();
    (void)reserved;
    auto& g = Globals();
    g.PIDReceived = false;
    TPadId copy{};
    if (pid) std::memcpy(copy.data(), pid->bytes, copy.size());
    {
      std::scoped_lock hold(g.ValueLock);
      g.globPID = copy;
    }
    g.PIDFromSettings = false;
    LogPid("PID", "SetPID", copy);
  });
}

PVBool getPID(PIDType* pid, const PVShortString reserved) {
  return Guarded("getPID", PVBool{0}, [&] {
    InitializeDLL();
    (void)reserved;
    auto& g = Globals();
    TPadId current{};
    {
      std::scoped_lock hold(g.ValueLock);
      g.globPID = TPadId{};
    }
    g.PIDChangeCount = 0;
    // The pad-ID window for pads with an identity comes with the pad-ID
    // threads; a configuration without one confirms at once.
    if (pid) std::memcpy(pid->bytes, current.data(), current.size());
    return PVBool{1};
  });
}

void GetRegistryPadSettings(PVShortString result) {
  ToShortString("", result);
  Guarded("GetRegistryPadSettings", [&] {
    InitializeDLL();
    ToShortString(ReadRegistryPadSettings(), result);
  });
}

void getPadSettings(const PVShortString settings, const PVShortString reserved,
                    PVShortString result) {
  ToShortString("", result);
  Guarded("getPadSettings", [&] {
    InitializeDLL();
    (void)reserved;
    Log("getPadSettings: entering.");
    auto& g = Globals();
    {
      std::scoped_lock hold(g.ValueLock);
      g.ConfigSettingsIn = FromShortString(settings);
    }
    // The configuration window comes with the windows; without it nothing is
    // chosen, as when the user cancels.
    Log("getPadSettings: exiting.");
  });
}

PVBool setPadSettings(const PVShortString settings, const PVShortString reserved) {
  return Guarded("setPadSettings", PVBool{0}, [&] {
    InitializeDLL();
    (void)reserved;
    (void)settings;
    Globals().PIDFromSettings = true;
    // Parsing into the configured device, the kind filter and the key-hash
    // check come with the settings parser; a string that configures no
    // device answers True.
    return PVBool{1};
  });
}

void useWintabDevices(PVBool TabletPC, PVBool Wintab) {
  Guarded("useWintabDevices", [&] {
    InitializeDLL();
    auto& g = Globals();
    g.UseWintabDevices = Wintab != 0;
    g.UseTabletPCDevices = TabletPC != 0;
  });
}

void setLang(const PVShortString code) {
  Guarded("setLang", [&] {
    InitializeDLL();
    (void)code;  // TODO(helpers): SetLanguage(FromShortString(code))
  });
}

PVBool EnumeratePadsFirst(unsigned char* settings, int32_t capacity) {
  return Guarded("EnumeratePadsFirst", PVBool{0}, [&] {
    InitializeDLL();
    return EnumerateNext(settings, capacity);
  });
}

PVBool EnumeratePadsNext(unsigned char* settings, int32_t capacity) {
  return Guarded("EnumeratePadsNext", PVBool{0}, [&] { return EnumerateNext(settings, capacity); });
}

int32_t GetOEMType(void) {
  return Guarded("GetOEMType", int32_t{0}, [&] {
    InitializeDLL();
    Log("GetOEMType: entering");
    auto& g = Globals();
    // While a serial capture runs the pad reports its family itself; that
    // wait comes with the serial pads.
    FastGetOEMType(g);
    Log("GetOEMType: exiting");
    const uint8_t type = g.OEMType;
    return type == 255 ? int32_t{0} : int32_t(type);
  });
}

int32_t ResetDevice(void) {
  return Guarded("ResetDevice", int32_t{0}, [&] {
    InitializeDLL();
    // The reset command needs a HID pad.
    return int32_t{0};
  });
}

int32_t ResetPvPadCom(void) {
  return Guarded("ResetPvPadCom", int32_t{0}, [&] {
    // Reloading the pad-communication library comes with its binding.
    return int32_t{0};
  });
}

PVBool CreateSignatureRectangle(int32_t X, int32_t Y, int32_t Width, int32_t Height,
                                uint32_t Color) {
  return Guarded("CreateSignatureRectangle", PVBool{0}, [&] {
    InitializeDLL();
    auto& g = Globals();
    std::scoped_lock hold(g.ValueLock);
    g.SignatureRectangle = TSignatureRectangle{uint16_t(X), uint16_t(Y), uint16_t(Width),
                                               uint16_t(Height), Color};
    return PVBool{1};
  });
}

}  // extern "C"
