#include "driver/PadChoice.h"
#include "PVPad.h"

#include <algorithm>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include "base/Log.h"
#include "base/FileLog.h"
#include "base/ShortString.h"
#include "devices/display/Branding.h"
#include "capture/CaptureShared.h"
#include "driver/ColourPads.h"
#include "driver/FastFindPad.h"
#include "driver/PadPublicKey.h"
#include "driver/PadSettings.h"
#include "driver/Startup.h"
#include "driver/BlindSearch.h"
#include "driver/DocViewer.h"
#include "model/DeviceKindFilter.h"
#include "model/PID.h"
#include "model/PadSerialFilter.h"
#include "model/ParamStrParser.h"
#include "platform/Codepage.h"
#include "record/SignFinishedHandler.h"
#include "security/keys/HidKeys.h"
#include "state/DriverGlobals.h"
#include "platform/WindowThread.h"
#include "windows/ConfigWizard.h"
#include "windows/ConfigForm.h"
#include "windows/ConfigFormBase.h"

namespace pvpad {
namespace {

std::string Ansi(std::string_view text) { return platform::AnsiToUtf8(text); }

// Sets a flag for the life of the object.
class TFlagScope {
 public:
  explicit TFlagScope(std::atomic<bool>& flag) : FFlag(flag) { FFlag = true; }
  ~TFlagScope() { FFlag = false; }
  TFlagScope(const TFlagScope&) = delete;
  TFlagScope& operator=(const TFlagScope&) = delete;

 private:
  std::atomic<bool>& FFlag;
};

// The device-kind filter's verdict; the settings unchanged without a filter.
std::string KindFilterVerdict(DriverGlobals& g, const std::string& settings) {
  return g.globDeviceKindFilter ? g.globDeviceKindFilter->CheckAllowed(settings) : settings;
}

// The silent search: the first device like the one of `settings` that
// confirms its identity; `settings` becomes its string.
bool BlindSearchFirst(std::string& settings, TDeviceKindSet filter) {
  TBlindSearch search(true);
  std::string found = settings;
  const bool result = search.Run(found, kShortStringMax, filter);
  settings = result ? found : std::string();
  return result;
}

// What the configuration window or wizard may change of the configured
// device; put back when it is cancelled, so checks, tests and exchanges leave
// nothing behind.
struct TConfiguredDevice {
  TDeviceParams Params;
  uint8_t Port = 0, WintabCode = 0, OEMType = 0;
  std::string PadType;
  bool HasLCD = false;
  TPadId PID{};
};

TConfiguredDevice SaveConfiguredDevice(DriverGlobals& g) {
  TConfiguredDevice d;
  if (g.globPSP) d.Params = WithPSP(g, [](const TParamStrParser& psp) { return psp.Params; });
  d.Port = g.ComPort;
  d.WintabCode = g.WintabPortCode;
  d.OEMType = g.OEMType;
  d.HasLCD = g.PadHasLCD;
  std::scoped_lock hold(g.ValueLock);
  d.PadType = g.PadTypeStr;
  d.PID = g.globPID;
  return d;
}

void RestoreConfiguredDevice(DriverGlobals& g, const TConfiguredDevice& d) {
  if (g.globPSP) WithPSP(g, [&](TParamStrParser& psp) { psp.Params = d.Params; });
  g.ComPort = d.Port;
  g.WintabPortCode = d.WintabCode;
  g.OEMType = d.OEMType;
  g.PadHasLCD = d.HasLCD;
  std::scoped_lock hold(g.ValueLock);
  g.PadTypeStr = d.PadType;
  g.globPID = d.PID;
}

// Puts the configured device back when it goes, unless the choice is kept.
class TConfiguredDeviceRestore {
 public:
  explicit TConfiguredDeviceRestore(DriverGlobals& g) : FG(g), FSaved(SaveConfiguredDevice(g)) {}
  ~TConfiguredDeviceRestore() {
    if (!FKept) RestoreConfiguredDevice(FG, FSaved);
  }
  TConfiguredDeviceRestore(const TConfiguredDeviceRestore&) = delete;
  TConfiguredDeviceRestore& operator=(const TConfiguredDeviceRestore&) = delete;
  void Keep() { FKept = true; }

 private:
  DriverGlobals& FG;
  const TConfiguredDevice FSaved;
  bool FKept = false;
};

// The configuration window, made, shown modally and freed; "" unless OK.
std::string RunConfigForm(DriverGlobals& g) {
  TConfigFormInput in;
  {
    std::scoped_lock hold(g.ValueLock);
    in.SettingsIn = g.ConfigSettingsIn;
  }
  in.InConfigurePad = g.InConfigurePad;
  in.UseWintabDevices = g.UseWintabDevices;
  in.UseTabletPCDevices = g.UseTabletPCDevices;
  in.ParentWindow = g.ConfigParentWindow;
  in.DisableParent = g.ConfigDisableParent;
  if (g.globPSP) in.Configured = WithPSP(g, [](const TParamStrParser& psp) { return psp.Params; });
  if (g.globBranding) {
    in.DialogsCaption = g.globBranding->DialogsCaption;
    in.Logo = g.globBranding->Logo;
    in.CopyrightLinkImage = g.globBranding->CopyrightLinkImage;
    in.CopyrightLinkText = g.globBranding->CopyrightLinkText;
  }
  // Until the form is freed (its test stopped) and the device is back, the
  // shut-down waits for it.
  TConfigWindowRun running;
  TConfiguredDeviceRestore restore(g);
  auto form = std::make_unique<TPVConfigForm>(std::move(in));
  Log("getPadSettings: step 3.");
  const bool ok = form->ShowModal() == platform::ModalResult::Ok;
  std::string answer;
  {
    std::scoped_lock hold(g.ValueLock);
    g.ConfigSettingsOut = form->ConfigSettingsOut();
    if (ok) answer = g.ConfigSettingsOut;
  }
  Log("getPadSettings: step 4.");
  form.reset();
  if (ok) restore.Keep();
  return answer;
}

}  // namespace

std::string WithinCapacity(std::string_view text, int32_t capacity) {
  const size_t n = std::min<size_t>({text.size(), size_t(std::max(capacity, int32_t{0})), size_t(kShortStringMax)});
  return std::string(text.substr(0, n));
}

bool ApplyPadSettings(const std::string& settings) {
  InitializeDLL();
  auto& g = Globals();
  if (!g.globPSP) throw std::logic_error("the settings parser does not exist");
  g.PIDFromSettings = true;
  // The receive thread of a serial capture may update the parser meanwhile.
  struct Applied {
    bool device;
    TPadId id;
    uint8_t port;
    std::string typeStr;
  };
  const Applied applied = WithPSP(g, [&](TParamStrParser& psp) {
    psp.Clear();
    if (!psp.Parse(settings)) return Applied{false, {}, 0, {}};
    if (g.globDeviceKindFilter) g.globDeviceKindFilter->CheckAllowed(psp);
    return Applied{true, psp.Params.DeviceID, uint8_t(psp.Params.PortNumber & 0xFF), psp.DeviceTypeStr};
  });
  if (!applied.device) return true;  // no device configured
  {
    std::scoped_lock hold(g.ValueLock);
    g.globPID = applied.id;
  }
  SetComPort(g, applied.port);
  SetPadTypeText(g, applied.typeStr);
  if (!CheckDevicePublicKey1()) {
    ResetPID(g);
    SetComPort(g, 0);
    SetPadTypeText(g, "no pad");
    g.LastPadError = PVPAD_ERROR_KEY_HASH_REFUSED;
    return false;
  }
  return true;
}

// What the wizard reads of the driver state and the branding.
static TWizardOptions WizardOptionsOf(DriverGlobals& g) {
  TWizardOptions o;
  o.AutoSearch = g.ConfigAutoSearch;
  o.InFastGetDeviceSettings = g.InFastGetDeviceSettings;
  o.InConfigurePad = g.InConfigurePad;
  o.UseWintabDevices = g.UseWintabDevices;
  o.UseTabletPCDevices = g.UseTabletPCDevices;
  {
    std::scoped_lock hold(g.ValueLock);
    o.SettingsIn = g.ConfigSettingsIn;
  }
  if (g.globBranding) {
    o.Caption = g.globBranding->DialogsCaption;
    o.Logo = g.globBranding->Logo;
    o.LinkImage = g.globBranding->CopyrightLinkImage;
    o.LinkText = g.globBranding->CopyrightLinkText;
  }
  return o;
}

std::string ChoosePadSettings(const std::string& settings, bool useForm2) {
  InitializeDLL();
  Log("getPadSettings: entering.");
  auto& g = Globals();
  // The kind is this call's: another thread's request never turns it.
  const TConfigWindowClaim claim;
  if (!claim.Held()) {
    Log("getPadSettings: a configuration window is open; cancelled.");
    return {};
  }
  {
    std::scoped_lock hold(g.ValueLock);
    g.ConfigSettingsIn = settings.substr(0, kShortStringMax);
  }
  Log("getPadSettings: step 1.");
  if (g.globCapture) g.globCapture->OnStartRead();
  if (g.globSignFinishedHandler) g.globSignFinishedHandler->OnStartRead();
  Log("getPadSettings: step 2.");
  std::string answer;
  if (!useForm2) {
    answer = RunConfigForm(g);
  } else {
    // The wizard: made here, shown modally, freed here alone.
    std::optional<TWizardOptions> wizard;
    if (platform::CurrentWindowThread().HasDisplay()) wizard = WizardOptionsOf(g);
    Log("getPadSettings: step 3.");
    if (wizard) {
      // Its exchanges change the identity and the firmware family; Cancel puts them back.
      TConfigWindowRun running;
      TConfiguredDeviceRestore restore(g);
      std::string out;
      std::optional<std::string> chosen =
          RunConfigWizard(std::move(*wizard), g.ConfigParentWindow.load(), g.ConfigDisableParent.load(), out);
      {
        std::scoped_lock hold(g.ValueLock);
        g.ConfigSettingsOut = out.substr(0, kShortStringMax);
      }
      if (chosen) {
        answer = chosen->substr(0, kShortStringMax);
        restore.Keep();
      }
    }
    Log("getPadSettings: step 4.");
  }
  Log("getPadSettings: exiting.");
  return answer;
}

bool ConfigurePad(std::string_view command, bool useForm2, bool autoSearch, bool useRegistry,
                  std::string& settings, int32_t capacity) {
  ImportHidKeys();
  Log("configurePad: start.");
  auto& g = Globals();
  TFlagScope inConfigure(g.InConfigurePad);
  const bool silent = platform::AnsiLowerCase(std::string_view(settings).substr(0, 6)) == "silent";
  TParamStrParser parsed;
  parsed.Parse(settings);
  const TDeviceKindSet filter = parsed.Filter;
  if (platform::AnsiSameText(command, "registry-load")) {
    Log("configurePad: registry-load.");
    settings = WithinCapacity(ReadRegistryPadSettings(), capacity);
    return true;
  }
  Log("configurePad: step 1.");
  if (platform::AnsiSameText(command, "registry-save")) {
    Log("configurePad: registry-save.");
    // A store that failed is not reported as done.
    return WriteRegistryPadSettings(settings);
  }
  Log("configurePad: step 2.");
  // The shut-down waits for the whole configuration, its settings applied.
  TConfigWindowRun running;
  // The window's search reaches the pad; an open viewer shows again after it.
  TDocViewerReopen viewer(CloseDocViewer(false));
  if (useRegistry) settings = WithinCapacity(ReadRegistryPadSettings(), capacity);
  Log("configurePad: step 3.");
  settings = WithinCapacity(KindFilterVerdict(g, settings), capacity);
  g.ConfigAutoSearch = useForm2 && autoSearch;
  Log("configurePad: step 4.");
  std::string chosen;
  if (silent)
    BlindSearchFirst(chosen, filter);
  else
    chosen = ChoosePadSettings(settings, useForm2);
  Log("configurePad: step 5.");
  g.InConfigurePad = false;
  viewer.Reopen();
  bool result = false;
  // The chosen pad is applied before it is stored: a refused one (its key's
  // hash not admitted) is not configured, and the caller's settings come back.
  const bool refused = !chosen.empty() && !IsNoPadSettings(chosen) && !ApplyPadSettings(chosen);
  if (refused) {
    Log("configurePad: the chosen pad is refused (" + std::to_string(g.LastPadError.load()) + ").");
    const int32_t error = g.LastPadError;
    ApplyPadSettings(settings);
    g.LastPadError = error;
  } else {
    if (!chosen.empty()) {
      result = !IsNoPadSettings(chosen);
      Log("configurePad: step 6.");
      if (useRegistry) WriteRegistryPadSettings(chosen);
      Log("configurePad: step 7.");
      settings = WithinCapacity(chosen, capacity);
    }
    ApplyPadSettings(settings);
  }
  Log("configurePad: finish.");
  return result;
}

bool FastGetDeviceSettings(bool checkpad, bool allowDialog, bool noAutoSearch, bool useRegistry,
                           std::string& settings, int32_t capacity) {
  Log("FastGetDeviceSettings: Entering");
  auto& g = Globals();
  TParamStrParser parsed;
  parsed.Parse(settings);
  const TDeviceKindSet filter = parsed.Filter;
  if (useRegistry) {
    const std::string stored = ReadRegistryPadSettings();
    if (!stored.empty()) settings = stored;
    Log("FastGetDeviceSettings: Settings from registry = " + Ansi(stored));
  }
  settings = WithinCapacity(KindFilterVerdict(g, settings), capacity);
  const bool noPad = IsNoPadSettings(settings);
  std::string newSettings = settings;
  bool found = false, couldCheck = false;
  // 0 and the values a host meant as negative (2^31 and up; -1 would be
  // 2^32 - 1 tries, a search of months) make one try.
  const uint32_t stored = g.FastSearchTries;
  const uint32_t tries = stored == 0 || stored > uint32_t(INT32_MAX) ? 1 : stored;
  for (uint32_t attempt = 1;; ++attempt) {
    if (attempt >= 2) Log("FastGetDeviceSettings: try " + std::to_string(attempt));
    couldCheck = !settings.empty() && !noPad;
    if (couldCheck)
      found = checkpad ? FastFindPad(newSettings, kShortStringMax, filter) : true;
    else
      found = false;
    Log("FastGetDeviceSettings: PadSettings = " + Ansi(settings));
    Log(std::string("FastGetDeviceSettings: NoPad = ") + BoolText(noPad));
    Log(std::string("FastGetDeviceSettings: Checkpad = ") + BoolText(checkpad));
    Log("FastGetDeviceSettings: NewSettings = " + Ansi(newSettings));
    Log(std::string("FastGetDeviceSettings: Result1 = ") + BoolText(found));
    if (found || !couldCheck || attempt >= tries) break;
  }
  if (!found) {
    if (g.DriverOptions & 0x20) {
      found = BlindSearchFirst(newSettings, filter);
    } else if (allowDialog || noPad) {
      TFlagScope inSearch(g.InFastGetDeviceSettings);
      // The host's reserved text is no command: a text such as "registry-save"
      // would store settings nobody confirmed and report the pad found.
      found = ConfigurePad({}, true, !noAutoSearch, useRegistry, newSettings, kShortStringMax);
    }
  }
  Log(std::string("FastGetDeviceSettings: Result2 = ") + BoolText(found));
  if (found) {
    if (newSettings != settings) {
      settings = WithinCapacity(newSettings, capacity);
      if (useRegistry) WriteRegistryPadSettings(settings);
      Log("FastGetDeviceSettings succeeded: Saving " + Ansi(settings));
    }
    ApplyPadSettings(settings);
  }
  Log("FastGetDeviceSettings: Exiting");
  return found;
}

int32_t IsPadAllowed(const TDeviceParams& params, bool stored) {
  auto& g = Globals();
  int32_t code = 0;
  // A found pad's number is its own; a stored one is in its settings form,
  // which only finds candidates (the opened pad is checked again).
  if (HidKinds.Contains(params.Kind) && g.globPadSerialFilter &&
      !(stored ? g.globPadSerialFilter->MayBeEnabled(params.UniqueID) : g.globPadSerialFilter->IsEnabled(params.UniqueID)))
    code = PVPAD_ERROR_PAD_NOT_ADMITTED;
  if ((g.DriverOptions & PVPAD_OPT_REFUSE_PAD_IN_USE) && EncryptedPadKinds.Contains(params.Kind) &&
      ColourPadInUse(params))
    code = PVPAD_ERROR_PAD_IN_USE;
  return code;
}

bool CheckDevicePublicKey1() {
  auto& g = Globals();
  std::vector<std::string> allowed;
  {
    std::scoped_lock hold(g.ValueLock);
    allowed = g.AllowedKeyHashes;
  }
  if (allowed.empty()) return true;
  // Only the encrypting pads have a key to check; the others pass.
  const TDeviceKind kind = WithPSP(g, [](const TParamStrParser& psp) { return psp.Params.Kind; });
  if (!EncryptedPadKinds.Contains(kind)) return true;
  const std::string hash = platform::AnsiUpperCase(PadPublicKeyHash());
  if (hash.empty()) {
    // A key that cannot be read proves nothing: with a list set, no pass.
    Log("CheckDevicePublicKey1: the pad's public key cannot be read; not allowed.");
    return false;
  }
  for (const std::string& entry : allowed)
    if (platform::AnsiSameText(entry, hash)) return true;
  Log("CheckDevicePublicKey1: hash not allowed (" + hash + ")");
  return false;
}

}  // namespace pvpad
