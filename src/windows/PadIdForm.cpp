/*
 * Builds the borderless pad-ID window and drives it while the exchange's worker reads the pad's
 * ID. PadIdFormSpec lays out the controls once; TFormGetPID then reacts to the window's events
 * through the FormView it keeps from Shown until Closed. Shown starts a short timer that starts
 * the worker through takePID. For pads that must settle, a second timer keeps a wait overlay up
 * and Cancel disabled until it fires. Cancel either asks the worker to stop, leaving the close to
 * the worker's owner, or closes the window itself when no worker was set.
 */
#include "windows/PadIdForm.h"

#include <string>
#include <utility>

#include "base/FileLog.h"
#include "base/LanguageTexts.h"
#include "base/Log.h"
#include "windows/WindowPictures.h"

namespace pvpad {
namespace {

using platform::ControlKind;
using platform::ControlSpec;
using platform::FormView;

constexpr uint32_t kWhite = 0x00FFFFFF;  // COLORREF


ControlSpec Place(const char* name, ControlKind kind, int x, int y, int w, int h, std::u16string text = {}) {
  return PlaceControl(name, kind, x, y, w, h, std::move(text));
}

// Without a resource, or with bytes that do not decode, the control keeps no image rather than an
// empty one.
ControlSpec Picture(const char* name, int x, int y, int w, int h, std::string_view resource, bool visible = true) {
  ControlSpec c = Place(name, ControlKind::Image, x, y, w, h);
  TBitmap bitmap = LoadModuleBitmap(resource);
  if (!bitmap.Empty()) c.image = std::move(bitmap);
  c.visible = visible;
  return c;
}

bool IsHidKind(TDeviceKind kind) { return HidKinds.Contains(kind); }

}  // namespace

platform::FormSpec PadIdFormSpec(const std::optional<TBitmap>& brandingLogo) {
  platform::FormSpec spec;
  spec.caption = u"Pad ID";
  spec.width = 235;
  spec.height = 239;
  spec.borderless = true;
  ControlSpec logo = Picture("Logo", 0, 0, 70, 33, "PadIdLogo.bmp");
  // An empty branding bitmap is ignored, so the built-in logo stays.
  if (brandingLogo && !brandingLogo->Empty()) logo.image = *brandingLogo;
  // The title and the request take two lines where a language needs them.
  ControlSpec title = Place("Label5", ControlKind::Label, 79, 2, 128, 31, GetLV(u"PadIDstr"));
  title.bold = true;
  title.fontSize = 10;
  title.middle = true;
  title.color = kWhite;
  ControlSpec close = Place("CloseImage", ControlKind::CloseImage, 208, 0, 28, 33);
  close.image = LoadModuleBitmap("PadIdClose.bmp");
  close.hoverImage = LoadModuleBitmap("PadIdCloseHover.bmp");
  ControlSpec instruction = Place("Label4", ControlKind::Label, 2, 92, 112, 95, GetLV(u"fiveSec"));
  instruction.fontSize = 10;
  ControlSpec request = Place("Label3", ControlKind::Label, 3, 58, 230, 30, GetLV(u"ReqID"));
  request.fontSize = 11;
  request.middle = true;
  ControlSpec cancel = Place("BitBtn1", ControlKind::Button, 0, 185, 234, 26, ConfigText(9));
  cancel.enabled = false;
  // Hidden at first; Shown shows it only when the pad must settle, and Timer2Timer hides it again.
  ControlSpec overlay = Place("Panel2", ControlKind::Panel, 0, 34, 235, 177, GetLV(u"Pwait"));
  overlay.visible = false;
  // Later controls lie above earlier ones: the drag bar above the header, the
  // overlay above the pictures and texts, Cancel (disabled while it shows) above the overlay.
  spec.controls = {
      Picture("Header", 0, 0, 234, 35, "PadIdHeader.bmp"),
      std::move(logo),
      std::move(title),
      Place("DragBar", ControlKind::DragBar, 0, 0, 191, 35),
      std::move(close),
      std::move(request),
      Picture("LeftImage", 1, 89, 112, 95, "PadIdLeft.bmp"),
      std::move(instruction),
      Picture("NeutralImage", 118, 89, 117, 96, "PadIdNeutral.bmp"),
      Picture("Image8", 118, 89, 117, 96, "PadIdSerial.bmp", false),
      Picture("ImageHID", 118, 89, 117, 96, "PadIdHid.bmp", false),
      std::move(overlay),
      std::move(cancel),
  };
  return spec;
}

TFormGetPID::TFormGetPID(TDeviceKind kind, int32_t deviceVersion) : FKind(kind), FVersion(deviceVersion) {}

TFormGetPID::~TFormGetPID() = default;

uint32_t TFormGetPID::SettleMs(TDeviceKind kind, int32_t deviceVersion) {
  // Only kinds outside the first generation with a version of 1 or less skip settling. Such a kind
  // at version 2, or any first-generation kind, waits 250 ms if it is a HID kind and 2000 ms
  // otherwise.
  if (!FirstGenerationKinds.Contains(kind) && deviceVersion <= 1) return 0;
  return IsHidKind(kind) ? kPadIdSettleHidMs : kPadIdSettleMs;
}

void TFormGetPID::Shown(FormView& view) {
  FView = &view;
  view.SetText("Panel2", GetLV(u"Pwait"));
  const uint32_t settle = SettleMs(FKind, FVersion);
  if (settle != 0) {
    view.SetVisible("Panel2", true);
    view.SetBusy(true);
    // While the overlay shows, Cancel stays disabled; Timer2Timer enables it once the settle time
    // has passed.
    FTimer2 = view.StartTimer(settle, [this] { Timer2Timer(); });
  }
  view.SetText("Label3", GetLV(u"ReqID"));
  view.SetText("Label4", GetLV(u"fiveSec"));
  view.SetText("Label5", GetLV(u"PadIDstr"));
  view.SetText("BitBtn1", ConfigText(9));
  view.SetVisible("Image8", false);
  view.SetVisible("ImageHID", false);
  // The worker starts from this timer about 25 ms after showing, whether or not the pad is still
  // settling.
  FTimer1 = view.StartTimer(kPadIdTimer1Ms, [this] { Timer1Timer(); });
  if (settle == 0) view.SetEnabled("BitBtn1", true);
}

void TFormGetPID::Timer1Timer() {
  // Stopped on its first tick and its id cleared, so StopTimers skips it afterwards.
  if (FTimer1 != 0 && FView) FView->StopTimer(FTimer1);
  FTimer1 = 0;
  takePID();
}

void TFormGetPID::takePID() {
  Log("TFormGetPID.takePID: entering.");
  if (FTaken || FCancelled) {
    // Once only, and never after Cancel: the owner ends the exchange then.
  } else if (SyncPidThread) {
    // Set before Start so that a second call cannot start the worker again.
    FTaken = true;
    SyncPidThread->Start();
  } else {
    Log("TFormGetPID.takePID: SyncPidThread is null.");
  }
  Log("TFormGetPID.takePID: exiting.");
}

void TFormGetPID::Timer2Timer() {
  if (FTimer2 != 0 && FView) FView->StopTimer(FTimer2);
  FTimer2 = 0;
  if (!FView) return;
  FormView& view = *FView;
  Log("TFormGetPID.Timer2Timer: entering.");
  // The picture and instruction shown after settling depend on whether the kind is a HID kind.
  if (IsHidKind(FKind)) {
    view.SetText("Label4", GetLV(u"fiveSecHID"));
    view.SetVisible("ImageHID", true);
  } else {
    view.SetText("Label4", GetLV(u"fiveSec2"));
    view.SetVisible("Image8", true);
  }
  view.SetVisible("Panel2", false);
  view.SetEnabled("BitBtn1", true);
  view.Focus("BitBtn1");
  view.SetBusy(false);
  Log("TFormGetPID.Timer2Timer: exiting.");
}

void TFormGetPID::Cancel(FormView& view) {
  // Set first so that a takePID still to come no longer starts the worker.
  FCancelled = true;
  if (SyncPidThread) {
    // The worker answers Cancel and its owner closes the window.
    view.SetBusy(true);
    SyncPidThread->Terminate();
  } else {
    view.Close(platform::ModalResult::Cancel);
  }
}

void TFormGetPID::Clicked(FormView& view, std::string_view control) {
  if (control == "BitBtn1") Cancel(view);
}

bool TFormGetPID::CloseRequested(FormView& view) {
  Cancel(view);
  // With a worker the close is refused here and waits for the owner; without one, Cancel has
  // already closed the window with the Cancel result.
  return SyncPidThread == nullptr;
}

void TFormGetPID::StopTimers() {
  if (FView) {
    if (FTimer1 != 0) FView->StopTimer(FTimer1);
    if (FTimer2 != 0) FView->StopTimer(FTimer2);
  }
  FTimer1 = FTimer2 = 0;
}

void TFormGetPID::Closed(FormView& view) {
  StopTimers();
  view.SetBusy(false);
  // Cleared so that Timer2Timer does nothing after the window is gone.
  FView = nullptr;
}

}  // namespace pvpad
