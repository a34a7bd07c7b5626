// Choosing the pad and storing its settings, identity and type; language.
#include <cstring>
#include <deque>
#include <mutex>

#include "api/ExportSupport.h"
#include "api/PadIdConfirm.h"
#include "base/LanguageTexts.h"
#include "devices/display/LcdObjects.h"
#include "devices/serial/PortProbe.h"
#include "api/ExportState.h"
#include "devices/serial/SerialPortComponent.h"
#include "driver/DeviceFamilies.h"
#include "driver/FastFindPad.h"
#include "devices/serial/SerialFamily.h"
#include "driver/ColourPads.h"
#include "driver/PadChoice.h"
#include "driver/Startup.h"
#include "driver/BlindSearch.h"
#include "platform/Time.h"
#include "driver/PadIdentity.h"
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

// Hands out the front entry of the list that EnumeratePadsFirst filled. The entry is taken under
// BufferLock and copied into the caller's buffer after the lock is released. An empty list answers
// 0 and leaves the buffer untouched.
PVBool EnumerateNext(unsigned char* settings, int32_t capacity) {
  InitializeDLL();
  std::string entry;
  bool handedOut = false;
  {
    auto& e = pvpad::Exports();
    std::scoped_lock hold(e.BufferLock);
    if (!e.PadEnumeration.empty()) {
      entry = std::move(e.PadEnumeration.front());
      e.PadEnumeration.pop_front();
      handedOut = true;
    }
  }
  if (handedOut) ToCapacityString(entry, settings, capacity);
  Log(std::string("EnumeratePad: Result = ") + BoolText(handedOut));
  // The log shows the entry as cut to the caller's capacity, the same text the host received.
  if (handedOut) Log("EnumeratePad: PadSettigns = " + Ansi(pvpad::WithinCapacity(entry, capacity)));
  return PVBool(handedOut);
}

void FillPadEnumeration() {
  {
    auto& e = pvpad::Exports();
    std::scoped_lock hold(e.BufferLock);
    // The old list is cleared before the search, so a Next call during the search finds nothing
    // rather than stale pads.
    e.PadEnumeration.clear();
  }
  pvpad::TBlindSearch search(false);
  std::string from;
  std::deque<std::string> found;
  if (search.Run(from, kShortStringMax, {}))
    for (std::string& s : search.DeviceParamsList()) found.push_back(s.substr(0, kShortStringMax));
  auto& e = pvpad::Exports();
  std::scoped_lock hold(e.BufferLock);
  e.PadEnumeration = std::move(found);
}

void FastGetOEMType(DriverGlobals& g) {
  // OEMType starts at 0. HID kinds set it to 1, the serial kind leaves it to FastFindPad, and
  // every other kind keeps 0.
  g.OEMType = 0;
  Log("fastGetOEMType: start.");
  std::string settings = ReadRegistryPadSettings();
  if (settings.empty() || IsNoPadSettings(settings)) {
    Log("fastGetOEMType: no settings found.");
    return;
  }
  Log("fastGetOEMType: step 1.");
  TParamStrParser parser;
  parser.Parse(settings);
  const int kind = parser.Params.Kind;
  // The serial search sets the family from the type strings the pad sends.
  if (kind == pvpad::dkPennavox)
    pvpad::FastFindPad(settings, kShortStringMax, {});
  else if (pvpad::PadHidKinds.Contains(kind))
    g.OEMType = 1;
  Log("fastGetOEMType: finish.");
}

// While a serial capture runs the receive thread reports the family; the
// wait is bounded, so a pad that never reports cannot hold the caller.
constexpr uint32_t kOEMTypeWaitMs = 4250;

void WaitForSerialOEMType(DriverGlobals& g) {
  const uint32_t start = pvpad::platform::TickCount();
  // 255 means the family has not been reported yet. The check runs every 10 ms, and the unsigned
  // tick difference survives a wrap: start 0xFFFFFF00 and now 0x00000100 give 512.
  while (g.OEMType == 255) {
    if (pvpad::platform::TickCount() - start >= kOEMTypeWaitMs) {
      Log("GetOEMType: the pad did not report its firmware family within 4250 ms.");
      return;
    }
    pvpad::platform::Sleep(10);
  }
}

}  // namespace

extern "C" {

void enumPorts(PVShortString ports[256]) {
  Guarded("enumPorts", [&] {
    InitializeDLL();
    if (!ports) return;
    // All 256 slots are set to "0" first, then the open ports fill from slot 0. Ports 3 and 7 give
    // "3", "7" and 254 slots of "0".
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
    ToCapacityString(pvpad::SerialCheckComPort(port), answer, capacity);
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
    // The flag is reset and the identity marked as coming from the host, not the settings. A null
    // pid stores an all-zero identity.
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
    TPadId identity{};
    // The identity is written even when it is not confirmed; only the answer shows whether it was
    // confirmed.
    const bool confirmed = pvpad::GetPadIdentity(identity);
    if (pid) std::memcpy(pid->bytes, identity.data(), identity.size());
    return PVBool(confirmed);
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
    ToShortString(pvpad::ChoosePadSettings(FromShortString(settings), false), result);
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
    // First rebuilds the list and hands out its first entry. Next only pops, so Next without a
    // prior First answers 0 once the list is empty.
    FillPadEnumeration();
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
    const pvpad::TSerialFamily* serial = g.globFamilies ? g.globFamilies->Serial() : nullptr;
    // With the serial port open the running receive thread reports the family, so the call only
    // waits. Otherwise the family is worked out from the stored pad settings.
    if (serial && serial->Comm() && serial->Comm()->IsOpen())
      WaitForSerialOEMType(g);
    else
      FastGetOEMType(g);
    Log("GetOEMType: exiting");
    const uint8_t type = g.OEMType;
    // An unreported family (255) answers 0.
    return type == 255 ? int32_t{0} : int32_t(type);
  });
}

int32_t ResetDevice(void) {
  return Guarded("ResetDevice", int32_t{0}, [&] {
    InitializeDLL();
    // The communication library is reloaded only after a reset that succeeded. The answer is
    // always 0.
    if (pvpad::ResetConfiguredPad()) pvpad::ReloadPadComLibrary();
    return int32_t{0};
  });
}

int32_t ResetPvPadCom(void) {
  return Guarded("ResetPvPadCom", int32_t{0}, [&] {
    pvpad::ReloadPadComLibrary();
    return int32_t{0};
  });
}

PVBool CreateSignatureRectangle(int32_t X, int32_t Y, int32_t Width, int32_t Height,
                                uint32_t Color) {
  return Guarded("CreateSignatureRectangle", PVBool{0}, [&] {
    InitializeDLL();
    auto& g = Globals();
    std::scoped_lock hold(g.ValueLock);
    // Each value is cut to 16 bits, so 70000 becomes 4464 and -1 becomes 65535. The answer is
    // always 1.
    g.SignatureRectangle = TSignatureRectangle{uint16_t(X), uint16_t(Y), uint16_t(Width),
                                               uint16_t(Height), Color};
    return PVBool{1};
  });
}

}  // extern "C"
