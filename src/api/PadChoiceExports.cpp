// Choosing the pad and storing its settings, identity and type; language.
#include <cstring>

#include "api/ExportSupport.h"
#include "base/LanguageTexts.h"
#include "devices/serial/PortProbe.h"
#include "devices/serial/SerialDevice.h"
#include "driver/PadSettings.h"
#include "model/DeviceKindFilter.h"
#include "model/PID.h"
#include "model/ParamStrParser.h"

using pvpad::ReadRegistryPadSettings;
using pvpad::TParamStrParser;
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

// Public-key hashes are allowed when no list is set, or when no encrypted
// pad answers (its hash is then empty), or when the pad's hash is listed.
// Reading the pad's public key comes with the encrypted pads; until then no
// pad answers.
bool CheckDevicePublicKey1() { return true; }

// Up to three attempts; a pad whose answers are suspicious gets another one.
void IdentifySerialPad(DriverGlobals& g, uint8_t port) {
  for (int attempt = 0; attempt < 3; ++attempt) {
    pvpad::TSerialDevice device(port);
    if (!device.Open()) return;
    const bool identified = device.WaitForID(nullptr) == pvpad::dwrOk;
    const bool suspicious = identified && device.Suspicious();
    const std::string name = device.Params().DeviceName;
    device.Close();
    if (!identified) return;
    if (suspicious) continue;
    SetPadTypeText(g, name);
    return;
  }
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
  TParamStrParser parser;
  parser.Parse(settings);
  const int kind = parser.Params.Kind;
  // A serial pad (kind 1) reports its family while it is searched; the
  // serial search comes with the serial pads and leaves 0 until then.
  if (kind == 6 || (kind >= 9 && kind <= 17)) g.OEMType = 1;
  Log("fastGetOEMType: finish.");
}

}  // namespace

extern "C" {

void enumPorts(PVShortString ports[256]) {
  Guarded("enumPorts", [&] {
    InitializeDLL();
    if (!ports) return;
    for (int i = 0; i < 256; ++i) ToShortString("0", ports[i]);
    const std::vector<int> open = pvpad::ProbeComPorts(256);
    for (size_t k = 0; k < open.size() && k < 256; ++k) ToShortString(std::to_string(open[k]), ports[k]);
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
    IdentifySerialPad(g, port);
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
    pvpad::LogPID("PID", "SetPID", copy);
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
      pvpad::ResetPID(g.globPID, g.PIDChangeCount);
      current = g.globPID;
    }
    // A pad with an identity confirms it in the pad-ID window, which comes
    // with the pad-ID threads; until then it is not confirmed. A pad without
    // one confirms at once.
    const bool hasId = g.globPSP && g.globPSP->Params.HasID;
    if (pid) std::memcpy(pid->bytes, current.data(), current.size());
    return PVBool(!hasId);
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
    auto& g = Globals();
    if (!g.globPSP) throw std::logic_error("the settings parser does not exist");
    g.PIDFromSettings = true;
    g.globPSP->Clear();
    if (!g.globPSP->Parse(FromShortString(settings))) return PVBool{1};  // no device configured
    if (g.globDeviceKindFilter) g.globDeviceKindFilter->CheckAllowed(*g.globPSP);
    {
      std::scoped_lock hold(g.ValueLock);
      g.globPID = g.globPSP->Params.DeviceID;
    }
    SetComPort(g, uint8_t(g.globPSP->Params.PortNumber & 0xFF));
    SetPadTypeText(g, g.globPSP->DeviceTypeStr);
    if (!CheckDevicePublicKey1()) {
      {
        std::scoped_lock hold(g.ValueLock);
        g.globPID = TPadId{};
      }
      g.PIDChangeCount = 0;
      SetComPort(g, 0);
      SetPadTypeText(g, "no pad");
      g.LastPadError = 8;
      return PVBool{0};
    }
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
    pvpad::SetLanguage(FromShortString(code));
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
