// Choosing the pad and storing its settings, identity and type; language.
#include <cstring>

#include "api/ExportSupport.h"
#include "api/PadIdConfirm.h"
#include "base/LanguageTexts.h"
#include "devices/display/LcdObjects.h"
#include "devices/serial/PortProbe.h"
#include "driver/PadChoice.h"
#include "driver/PadSettings.h"
#include "model/DeviceKindFilter.h"
#include "model/PID.h"
#include "model/ParamStrParser.h"

using pvpad::ReadRegistryPadSettings;
using pvpad::TParamStrParser;
using pvpad::TPadId;
using pvpad::SetComPort;
using pvpad::SetPadTypeText;
using pvpad::TSignatureRectangle;

namespace {

PVBool EnumerateNext(unsigned char* settings, int32_t capacity) {
  InitializeDLL();
  // TODO(search): the blind search fills the enumeration list; today it is empty.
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
  // TODO(search): a serial pad (kind 1) reports its family while it is
  // searched; today the family stays 0.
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
    ToCapacityString(pvpad::CheckComPort(port), answer, capacity);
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
    if (g.globLCDHL) g.globLCDHL->ClearScreenEnabled = false;
    if (g.globLCD) g.globLCD->TextOut(1, 12, platform::Utf16ToAnsi(pvpad::GetLV(u"fiveSec")));
    {
      std::scoped_lock hold(g.ValueLock);
      pvpad::ResetPID(g.globPID, g.PIDChangeCount);
    }
    // A pad without an identity confirms at once; one with an identity in the exchange.
    const bool result = pvpad::ConfirmPadIdentity();
    TPadId current{};
    {
      std::scoped_lock hold(g.ValueLock);
      current = g.globPID;
    }
    if (pid) std::memcpy(pid->bytes, current.data(), current.size());
    if (g.globLCDHL) g.globLCDHL->ClearScreenEnabled = true;
    return PVBool(result);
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
    ToShortString(pvpad::ChoosePadSettings(FromShortString(settings)), result);
  });
}

PVBool setPadSettings(const PVShortString settings, const PVShortString reserved) {
  return Guarded("setPadSettings", PVBool{0}, [&] {
    InitializeDLL();
    (void)reserved;
    return PVBool(pvpad::ApplyPadSettings(FromShortString(settings)));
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
    // TODO(serial): while a serial capture runs, wait for the pad to report its family.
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
    // TODO(hid): reload the pad-communication library; today nothing is reloaded.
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
