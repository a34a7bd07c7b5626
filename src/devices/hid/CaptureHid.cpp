// The HID family's capture: a HID pad through the input factory; the pad's clock.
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
#include "devices/display/DeviceResources.h"
#include "devices/display/HidDisplays.h"
#include "devices/display/LcdHlHid.h"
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

// The host's key text, wiped when the start is done with it.
struct TCaptureKeyText {
  std::string Text;
  TCaptureKeyText() = default;
  TCaptureKeyText(const TCaptureKeyText&) = delete;
  TCaptureKeyText& operator=(const TCaptureKeyText&) = delete;
  ~TCaptureKeyText() {
    volatile char* p = Text.data();
    for (std::size_t i = 0; i < Text.size(); ++i) p[i] = 0;
  }
};

// Unless dismissed: the pad drops what it holds and lets the decryption go,
// which is reset (a failed start, an exception).
class TDecryptionRelease {
 public:
  TDecryptionRelease(THidInputVGEncrypted* pad, THidPenDecryption* decryption) : FPad(pad), FDecryption(decryption) {}
  ~TDecryptionRelease() {
    if (FPad) FPad->SetPenDecryption(nullptr);
    if (FDecryption) FDecryption->Reset();
  }
  TDecryptionRelease(const TDecryptionRelease&) = delete;
  TDecryptionRelease& operator=(const TDecryptionRelease&) = delete;
  void Dismiss() { FPad = nullptr, FDecryption = nullptr; }

 private:
  THidInputVGEncrypted* FPad;
  THidPenDecryption* FDecryption;
};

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

// Unless dismissed: the placeholder displays go in, before the pad object the
// start's display objects send through is closed and given back.
class TDisplayFallback {
 public:
  TDisplayFallback() = default;
  ~TDisplayFallback() {
    if (FActive) InstallLCDObjects(nullptr, nullptr);
  }
  TDisplayFallback(const TDisplayFallback&) = delete;
  TDisplayFallback& operator=(const TDisplayFallback&) = delete;
  void Dismiss() { FActive = false; }

 private:
  bool FActive = true;
};

// The start bitmap of the pads that keep one (third generation and the
// black-and-white models), written before their sign mode.
void WriteStartBitmap() {
  WithLCD([](TLCDBase&, TLCDHLBase& hl) {
    if (auto* start = dynamic_cast<TLCDHLStartBitmap*>(&hl)) start->WriteBitmap(true, true);
  });
}

}  // namespace

bool THidFamily::StartCapture(DriverGlobals& g, const TDeviceParams& params, const TPadDimension& dimension) {
  if (g.UseDefaultForeground) LoadDefaultForeground(g, params.Kind);
  Log("StartRead2: opening HID device " + HexText(params.HID_VID, 4) + "/" + HexText(params.HID_PID, 4) + "/" +
      HexText(params.HID_Usage, 4) + "/" + platform::AnsiToUtf8(params.UniqueID));
  Log("StartRead2: calling globHIF.Get.");
  const THidInputRef hid = FFactory ? FFactory->Get(params) : THidInputRef();
  if (!hid) {
    Log("StartRead2: HidInput cannot be created.");
    return false;
  }
  // Every way out but a started capture closes what the start opened and
  // gives the use back, exceptions included; the placeholder displays go in
  // before that (the guards end in the reverse order).
  TCaptureStartUse use(*FFactory, hid);
  TDisplayFallback displayFallback;
  auto* vg = dynamic_cast<THidInputVG*>(hid.get());
  InstallPadDisplay(g, params, dimension, vg);
  Log("StartRead2: before globHIF.Instance.Open.");
  bool result = use.Open();
  Log(std::string("StartRead2: device opened, open result = ") + BoolText(result));
  // The settings hold the serial number in a form several numbers share: the
  // opened pad's own number is what the admission list must hold.
  if (result && FServices.IsSerialAdmitted && !FServices.IsSerialAdmitted(hid->ReportedSerial())) {
    Log("StartRead2: the pad's serial number " + platform::AnsiToUtf8(hid->ReportedSerial()) + " is not admitted.");
    g.LastPadError = PVPAD_ERROR_PAD_NOT_ADMITTED;
    return false;
  }
  auto* const encrypted = dynamic_cast<THidInputVGEncrypted*>(hid.get());
  // A pad another user holds open is not opened anew: the capture's time
  // codes count from its own start all the same.
  if (result && encrypted) encrypted->RestartFrameTime();
  if (result) {
    GetHidGmt();
    const TKindRow* row = ModelRowOfKind(params.Kind);
    switch (row ? row->Lcd : TLcdFamily::NoDisplay) {
      case TLcdFamily::ThirdGeneration:
        Log("WB1");
        WriteStartBitmap();
        break;
      case TLcdFamily::Roamix:
      case TLcdFamily::Vintor:
      case TLcdFamily::Vitalix:
        Log("WB2");
        Log("WB2-2");
        WriteStartBitmap();
        Log("WB2-3");
        break;
      default: Log("WB3"); break;
    }
    THidPenDecryption* const decryption = FServices.PenDecryption;
    // No key of an earlier capture decrypts this one.
    if (decryption) decryption->Reset();
    if (encrypted) encrypted->SetPenDecryption(decryption);
    // An exception on the way leaves no pad holding reports for a key.
    TDecryptionRelease release{encrypted, decryption};
    bool signSwitchSent = false;
    if (g.SetSignModeOnStart) {
      TCaptureKeyText key;
      if (encrypted) {
        std::scoped_lock hold(g.ValueLock);
        key.Text = g.DecryptionKeyData;
      }
      const bool decrypt = encrypted && !key.Text.empty();
      // Reports come from the switch to sign mode on; until the key is in
      // place they wait rather than be recorded encrypted.
      if (decrypt && decryption) decryption->MarkPending();
      signSwitchSent = true;
      result = hid->SetMode(hmSign);
      if (decrypt) result = result && PrepareDecryption(*encrypted, key.Text);
    }
    if (result && vg && !(g.DriverOptions & PVPAD_OPT_NO_PEN_ECHO)) vg->EnablePenDrawing(true);
    if (!result) {
      Log("StartRead2: globHIDInput.SetMode failed.");
      g.LastPadError = PVPAD_ERROR_SIGN_MODE_REFUSED;
      InstallLCDObjects(nullptr, nullptr);  // the display sends through the pad object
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
    } else {
      release.Dismiss();
    }
  } else {
    Log("StartRead2: globHIDInput.Open failed.");
  }
  if (!result) return false;
  displayFallback.Dismiss();
  use.Keep();
  FCaptureUse = hid;
  return true;
}

bool THidFamily::PrepareDecryption(THidInputVGEncrypted& pad, const std::string& key) {
  THidPenDecryption* const decryption = FServices.PenDecryption;
  if (decryption == nullptr || !decryption->PrepareDecryption(pad, key)) return false;
  // What came while the key was fetched is recorded, decrypted, before the
  // start returns and before any later report; a signature with a gap is
  // no capture.
  const THidInputVGEncrypted::THeldPenRelease released = pad.ReleaseHeldPenReports();
  if (released.Dropped != 0) {
    Log("StartRead2: " + std::to_string(released.Dropped) +
        " pen reports that came before the data key were dropped; the capture does not start.");
    return false;
  }
  return true;
}

void THidFamily::StopCapture(DriverGlobals& g, int kind, int32_t lParam, bool /*showLogo*/) {
  // The display objects send through the pad object: they go first, once a
  // display call still running has ended.
  InstallLCDObjects(nullptr, nullptr);
  const THidInputRef hid = std::exchange(FCaptureUse, THidInputRef());
  if (hid && FFactory && FFactory->InstanceCreated() && FFactory->Instance() == hid.get()) {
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
    // The capture's data key goes with it.
    if (auto* encrypted = dynamic_cast<THidInputVGEncrypted*>(hid.get())) encrypted->SetPenDecryption(nullptr);
    if (FServices.PenDecryption) FServices.PenDecryption->Reset();
    try {
      FFactory->Release(hid);
    } catch (const std::exception& e) {
      Log(std::string("stopCapture: ") + e.what());
    }
    Log("stopCapture: HID instance released.");
    g.UseDefaultForeground = g.CustomForeground.load();
    g.CustomForeground = false;
  } else {
    Log("stopCapture: HidInput instance is missing.");
  }
  InstallLCDObjects(nullptr, nullptr);
}

void THidFamily::InstallPadDisplay(DriverGlobals& g, const TDeviceParams& params, const TPadDimension& dimension,
                                   THidInputVG* pad) {
  const TKindRow* row = ModelRowOfKind(params.Kind);
  if (!pad || !row || row->Lcd == TLcdFamily::NoDisplay) {
    InstallLCDObjects(nullptr, nullptr);
    return;
  }
  TLCDPair pair = MakeMonochromeHidDisplay(row->Lcd, *pad, dimension, g.globLCDHLData.get());
  InstallLCDObjects(std::move(pair.LCD), std::move(pair.LCDHL));
}

void GetHidGmt() {
  Log("GetHidGmt: entering.");
  auto& g = Globals();
  THidInputVG* vg = nullptr;
  THidInputFactory* const factory = DriverFactory();
  if (factory && factory->InstanceCreated()) vg = dynamic_cast<THidInputVG*>(factory->Instance());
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
