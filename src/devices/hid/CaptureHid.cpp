// The HID family's capture: a HID pad through the input factory, a digitizer
// through the driver's reader; the pad's clock.
#include <cstdio>
#include <mutex>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>

#include "base/Log.h"
#include "PVPad.h"
#include "base/FileLog.h"
#include "base/ShortString.h"
#include "devices/display/LcdObjects.h"
#include "devices/hid/HidFamily.h"
#include "devices/hid/HidInputVG.h"
#include "devices/hid/HidInputVGEncrypted.h"
#include "model/DeviceKind.h"
#include "model/DeviceParams.h"
#include "model/PadDimension.h"
#include "platform/Codepage.h"
#include "state/DriverGlobals.h"

namespace pvpad {
namespace {

// The digitizers the driver reads through its HID digitizer reader when the
// factory has no pad object for them.
constexpr TDeviceKindSet kDigitizerKinds{dkWacomExternal, dkWacomTabletPC};

std::mutex& RequiredLock(const std::unique_ptr<std::mutex>& lock, const char* name) {
  if (!lock) throw std::logic_error(std::string(name) + " does not exist: the library is not started");
  return *lock;
}

std::string CaptureHex4(uint32_t v) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%04X", unsigned(v));
  return buf;
}

}  // namespace

bool THidFamily::StartDigitizerCapture(DriverGlobals& g) {
  if (!FServices.FindDigitizer || !FServices.FindDigitizer(g)) {
    Log("StartRead2: HidInput cannot be created.");
    return false;
  }
  Log("StartRead2: globHidTablet initialised");
  if (FServices.StartDigitizer) FServices.StartDigitizer(g);
  // TODO(HID digitizers): the digitizer's sensor box becomes the tablets'
  // active pad dimension, turned by the tablet angle, and the region request
  // is applied again.
  Log("StartRead2: globHidTablet data capture started");
  return true;
}

bool THidFamily::StartCapture(DriverGlobals& g, const TDeviceParams& params, const TPadDimension& /*dimension*/) {
  // TODO(options): with UseDefaultForeground the default sign-info foreground is loaded.
  Log("StartRead2: opening HID device " + CaptureHex4(params.HID_VID) + "/" + CaptureHex4(params.HID_PID) + "/" +
      CaptureHex4(params.HID_Usage) + "/" + platform::AnsiToUtf8(params.UniqueID));
  Log("StartRead2: calling globHIF.Get.");
  const THidInputRef hid = g.globHIF ? g.globHIF->Get(params) : THidInputRef();
  if (!hid) {
    // Only the digitizers fall back to the digitizer reader: a pad whose
    // object cannot be had does not capture from another device.
    if (kDigitizerKinds.Contains(params.Kind)) return StartDigitizerCapture(g);
    Log("StartRead2: HidInput cannot be created.");
    return false;
  }
  auto* vg = dynamic_cast<THidInputVG*>(hid.get());
  // TODO(displays): the display objects by the object's class (the colour pads'
  // TLCDHLVGTinzel, TLCDHLVGV3/TLCDVGV3, ..., the generic TLCDHLHID/TLCDHID).
  InstallLCDObjects(nullptr, nullptr);
  Log("StartRead2: before globHIF.Instance.Open.");
  bool result = hid->Open();
  Log(std::string("StartRead2: device opened, open result = ") + BoolText(result));
  if (result) {
    GetHidGmt();
    // TODO(displays): the start bitmap of kinds 9, 13, 16 and 17.
    switch (params.Kind) {
      case dkVireoGlyphV3: Log("WB1"); break;
      case dkVireoGlyphRoamix:
      case dkVireoGlyphVintor:
      case dkVireoGlyphVitalix:
        Log("WB2");
        Log("WB2-2");
        Log("WB2-3");
        break;
      default: Log("WB3"); break;
    }
    // TODO(real-time decryption): the decryptor is reset here.
    if (g.SetSignModeOnStart) {
      result = hid->SetMode(hmSign);
      if (dynamic_cast<THidInputVGEncrypted*>(hid.get()) != nullptr) {
        bool withKey = false;
        {
          std::scoped_lock hold(g.ValueLock);
          withKey = !g.DecryptionKeyData.empty();
        }
        // TODO(real-time decryption): the decryptor prepares decryption with
        // the key data; until it exists such a start fails rather than
        // capture what the host cannot read.
        if (withKey) result = false;
      }
    }
    if (result && vg && !(g.DriverOptions & PVPAD_OPT_NO_PEN_ECHO)) vg->EnablePenDrawing(true);
    if (!result) {
      Log("StartRead2: globHIDInput.SetMode failed.");
      g.LastPadError = PVPAD_ERROR_SIGN_MODE_REFUSED;
      hid->Close();
    }
  } else {
    Log("StartRead2: globHIDInput.Open failed.");
  }
  if (!result) {
    g.globHIF->Release(hid);
    return false;
  }
  FCaptureUse = hid;
  return true;
}

void THidFamily::StopCapture(DriverGlobals& g, int kind, int32_t lParam, bool /*showLogo*/) {
  const THidInputRef hid = std::exchange(FCaptureUse, THidInputRef());
  if (hid && g.globHIF && g.globHIF->InstanceCreated() && g.globHIF->Instance() == hid.get()) {
    if (!(TinzelKinds.Contains(kind) && (lParam & 1))) {
      Log("stopCapture: switching to logo mode.");
      hid->SetMode(hmStandBy);
    }
    Log("stopCapture: closing device.");
    hid->Close();
    Log("stopCapture: device closed.");
    g.globHIF->Release(hid);
    Log("stopCapture: HID instance released.");
    g.UseDefaultForeground = g.CustomForeground.load();
    g.CustomForeground = false;
  } else if (kDigitizerKinds.Contains(kind)) {
    // Kind 7 starts through the digitizer reader as kind 8 does, so it stops the same way.
    if (FServices.StopDigitizer) FServices.StopDigitizer(g);
  } else {
    Log("stopCapture: HidInput instance is missing.");
  }
  InstallLCDObjects(nullptr, nullptr);
}

void THidFamily::InstallDisplay(DriverGlobals& /*g*/, const TDeviceParams& /*params*/,
                                const TPadDimension& /*dimension*/) {
  // TODO(displays): the display objects by the object's class (the colour pads'
  // TLCDHLVGTinzel, TLCDHLVGV3/TLCDVGV3, ..., the generic TLCDHLHID/TLCDHID).
  InstallLCDObjects(nullptr, nullptr);
}

void GetHidGmt() {
  Log("GetHidGmt: entering.");
  auto& g = Globals();
  THidInputVG* vg = nullptr;
  if (g.globHIF && g.globHIF->InstanceCreated()) vg = dynamic_cast<THidInputVG*>(g.globHIF->Instance());
  TSystemTime time;
  if (vg && vg->ReadTime(1500, time)) {
    std::scoped_lock hold(RequiredLock(g.BioDataLock, "BioDataLock"));
    if (g.globBioData) {
      GMTStampType& stamp = g.globBioData->GMTStamp;
      stamp.seconds = uint8_t(time.wSecond);
      stamp.minutes = uint8_t(time.wMinute);
      stamp.hours = uint8_t(time.wHour);
      stamp.days = uint8_t(time.wDay);
      stamp.months = uint8_t(time.wMonth);
      stamp.years = uint8_t(time.wYear % 100);
    }
  }
  Log("GetHidGmt: exiting.");
}

}  // namespace pvpad
