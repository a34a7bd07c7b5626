#include "driver/PadIdentity.h"
#include "PVPad.h"

#include <mutex>
#include <optional>
#include <string>

#include "base/FileLog.h"
#include "base/LanguageTexts.h"
#include "devices/display/LcdObjects.h"
#include "driver/LibraryRoot.h"
#include "driver/PadSettings.h"
#include "driver/PadChoice.h"
#include "driver/Startup.h"
#include "model/ParamStr.h"
#include "model/ParamStrParser.h"
#include "platform/Codepage.h"
#include "security/keys/HidKeys.h"
#include "windows/ConfigFormBase.h"

namespace pvpad {
namespace {

// The display's clearing stays off while the identity is asked for, so the prompt stays.
class TClearScreenOff {
 public:
  TClearScreenOff() { Set(false); }
  ~TClearScreenOff() { Set(true); }
  TClearScreenOff(const TClearScreenOff&) = delete;
  TClearScreenOff& operator=(const TClearScreenOff&) = delete;

 private:
  static void Set(bool enabled) {
    WithLCD([&](TLCDBase&, TLCDHLBase& lcdhl) { lcdhl.ClearScreenEnabled = enabled; });
  }
};

// The press-the-button prompt on a serial pad's display.
void ShowIdentityPrompt() {
  const std::string text = platform::Utf16ToAnsi(GetLV(u"fiveSec"));
  WithLCD([&](TLCDBase& lcd, TLCDHLBase&) { lcd.TextOut(1, 12, text); });
}

bool ConfiguredPadHasID(DriverGlobals& g) {
  return g.globPSP && WithPSP(g, [](const TParamStrParser& psp) { return psp.Params.HasID; });
}

// The exchange with the pad, through the export layer's workers;
// without them it answers as a cancelled window does.
bool ExchangePadIdentity() {
  auto exchange = LibraryRoot().StartupRoutines.ExchangePadIdentity;
  return exchange ? exchange() : false;
}

// Restores what GetDeviceID changes for the exchange, however it ends: the
// configured device and its port too, so that the library's settings are
// undisturbed; the identity the exchange brought stays in globPID.
class TExchangeSettingsScope {
 public:
  explicit TExchangeSettingsScope(DriverGlobals& g)
      : FG(g),
        FPadHasLCD(g.PadHasLCD.load()),
        FDriverOptions(g.DriverOptions.load()),
        FComPort(g.ComPort.load()),
        FWintabPortCode(g.WintabPortCode.load()) {
    {
      std::scoped_lock hold(g.ValueLock);
      FPadTypeStr = g.PadTypeStr;
    }
    if (g.globPSP) FParams = WithPSP(g, [](const TParamStrParser& psp) { return psp.Params; });
  }
  ~TExchangeSettingsScope() {
    FG.DriverOptions = FDriverOptions;
    FG.PadHasLCD = FPadHasLCD;
    FG.ComPort = FComPort;
    FG.WintabPortCode = FWintabPortCode;
    if (FG.globPSP && FParams) WithPSP(FG, [&](TParamStrParser& psp) { psp.Params = *FParams; });
    std::scoped_lock hold(FG.ValueLock);
    FG.PadTypeStr = FPadTypeStr;
  }
  TExchangeSettingsScope(const TExchangeSettingsScope&) = delete;
  TExchangeSettingsScope& operator=(const TExchangeSettingsScope&) = delete;

 private:
  DriverGlobals& FG;
  std::string FPadTypeStr;
  bool FPadHasLCD;
  uint32_t FDriverOptions;
  uint8_t FComPort;
  uint8_t FWintabPortCode;
  std::optional<TDeviceParams> FParams;
};

}  // namespace

bool HidPadKeysStored(const std::string& uniqueId) { return GetHidKeysStorage().IsKeyStored(uniqueId); }

bool GetPadIdentity(TPadId& pid) {
  auto& g = Globals();
  // The shut-down waits for the exchange and its capture's stop.
  TConfigWindowRun running;
  TClearScreenOff clearScreenOff;
  ShowIdentityPrompt();
  ResetPID(g);
  const bool result = ConfiguredPadHasID(g) ? ExchangePadIdentity() : true;
  std::scoped_lock hold(g.ValueLock);
  pid = g.globPID;
  return result;
}

bool GetDeviceID(const TDeviceParams& params) {
  auto& g = Globals();
  if (!params.HasID) {
    ResetPID(g);
    return true;
  }
  if (PadHidKinds.Contains(params.Kind) && (HidPadKeysStored(params.UniqueID) || params.DeviceVersion >= 512))
    return true;
  // Counted until the settings are back (restore's end).
  TConfigWindowRun running;
  TExchangeSettingsScope restore(g);
  {
    std::scoped_lock hold(g.ValueLock);
    g.PadTypeStr = DeviceParamsToParamStr(params);
  }
  SetComPort(g, uint8_t(params.PortNumber & 0xFF));
  LogDeviceParams("GetDeviceID.AParams: ", params);
  if (g.globPSP) {
    const TDeviceParams set = WithPSP(g, [&](TParamStrParser& psp) {
      psp.Params = params;
      return psp.Params;
    });
    LogDeviceParams("GetDeviceID.globPSP: ", set);
  }
  g.PadHasLCD = platform::AnsiLowerCase(params.DeviceName).find("lcd") != std::string::npos;
  // A successful exchange ends with a beep, not a message box.
  g.DriverOptions = g.DriverOptions | PVPAD_OPT_PAD_ID_BEEP;
  TPadId pid{};
  return GetPadIdentity(pid);
}

}  // namespace pvpad
