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

// The capture start's use of the factory's object: opened through the
// object's open count, closed and given back unless the capture keeps it.
class TCaptureStartUse {
 public:
  TCaptureStartUse(THidInputFactory& factory, THidInputRef use) : FFactory(factory), FUse(std::move(use)) {}
  ~TCaptureStartUse() {
    if (FKept) return;
    Close();
    try {
      FFactory.Release(FUse);
    } catch (const std::exception& e) {
      Log(std::string("StartRead2: ") + e.what());
    }
  }
  TCaptureStartUse(const TCaptureStartUse&) = delete;
  TCaptureStartUse& operator=(const TCaptureStartUse&) = delete;

  // A new start opens the pad anew unless another user has it open now.
  bool Open() {
    FOpened = FUse->OpenUse(true);
    return FOpened;
  }
  void Close() noexcept {
    if (!std::exchange(FOpened, false)) return;
    try {
      FUse->CloseUse();
    } catch (const std::exception& e) {
      Log(std::string("StartRead2: close failed. ") + e.what());
    }
  }
  void Keep() { FKept = true; }

 private:
  THidInputFactory& FFactory;
  THidInputRef FUse;
  bool FOpened = false;
  bool FKept = false;
};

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
  // Every way out but a started capture closes what the start opened and
  // gives the use back, exceptions included.
  TCaptureStartUse use(*g.globHIF, hid);
  auto* vg = dynamic_cast<THidInputVG*>(hid.get());
  // TODO(displays): the display objects by the object's class (the colour pads'
  // TLCDHLVGTinzel, TLCDHLVGV3/TLCDVGV3, ..., the generic TLCDHLHID/TLCDHID).
  InstallLCDObjects(nullptr, nullptr);
  Log("StartRead2: before globHIF.Instance.Open.");
  bool result = use.Open();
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
    bool signSwitchSent = false;
    if (g.SetSignModeOnStart) {
      signSwitchSent = true;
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
      // The pad may have switched all the same: back to stand-by, whatever
      // that answers, and nothing of the aborted start stays in the record.
      if (signSwitchSent) {
        try {
          hid->SetMode(hmStandBy);
        } catch (const std::exception& e) {
          Log(std::string("StartRead2: stand-by after the failed start: exception. ") + e.what());
        }
      }
      use.Close();  // no pen-data handler call runs after this
      if (signSwitchSent) {
        std::scoped_lock hold(RequiredLock(g.BioDataLock, "BioDataLock"));
        if (g.globBioData) g.globBioData->ClearFrames();
      }
    }
  } else {
    Log("StartRead2: globHIDInput.Open failed.");
  }
  if (!result) return false;
  use.Keep();
  FCaptureUse = hid;
  return true;
}

void THidFamily::StopCapture(DriverGlobals& g, int kind, int32_t lParam, bool /*showLogo*/) {
  const THidInputRef hid = std::exchange(FCaptureUse, THidInputRef());
  if (hid && g.globHIF && g.globHIF->InstanceCreated() && g.globHIF->Instance() == hid.get()) {
    // The placeholders go in first: a display object that writes to the pad
    // must be gone before the pad object can be freed.
    InstallLCDObjects(nullptr, nullptr);
    // A pad that went away fails here; it is closed and released all the
    // same, and stopCapture goes on to flush the frames.
    try {
      if (!(TinzelKinds.Contains(kind) && (lParam & 1))) {
        Log("stopCapture: switching to logo mode.");
        hid->SetMode(hmStandBy);
      }
    } catch (const std::exception& e) {
      Log(std::string("stopCapture: stand-by failed. ") + e.what());
    }
    Log("stopCapture: closing device.");
    try {
      hid->CloseUse();
    } catch (const std::exception& e) {
      Log(std::string("stopCapture: close failed. ") + e.what());
    }
    Log("stopCapture: device closed.");
    try {
      g.globHIF->Release(hid);
    } catch (const std::exception& e) {
      Log(std::string("stopCapture: ") + e.what());
    }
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
