/*
 * Runs the borderless setup wizard (TPVConfigForm2): it lays out its controls, searches for pads
 * phase by phase through a TWizardDriver, lists the finds as rows with a picture and wrapped text,
 * and returns the chosen pad's settings string. Shown enters the start page; Next (or AutoSearch)
 * calls StartNextPhase, which skips phases with no allowed kind and starts a search whose
 * callbacks carry a generation number, so reports from a stopped search are dropped. OnFinish
 * shows the choice page, presses Next itself for a single find, or shows the no-pad page.
 * NextClick exchanges the identity, shrinks the list to the choice and arms a timer that presses
 * OK. TServiceWizardDriver runs every driver call on a TDriverWorker, and RunConfigWizard owns the
 * driver and the form and counts the run for the shut-down.
 */
#include "windows/ConfigWizard.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <utility>

#include "base/FileLog.h"
#include "base/LanguageTexts.h"
#include "base/Log.h"
#include "model/DeviceNameOverride.h"
#include "model/ParamStr.h"
#include "platform/Codepage.h"
#include "platform/Version.h"
#include "windows/DriverWorker.h"
#include "windows/LinkLabel.h"
#include "windows/WindowPictures.h"

namespace pvpad {
namespace {

using platform::ControlKind;
using platform::ControlSpec;
using platform::FormView;
using platform::Rect;

constexpr int kWizardFontSize = 12;
constexpr int kWizardSmallFontSize = 11;
constexpr uint32_t kWizardWhite = 0x00FFFFFF;  // COLORREF
constexpr uint32_t kWizardBlack = 0x00000000;
// COLORREF keeps blue in its high byte: 0x00800000 is half-bright blue (navy) and 0x000000FF is
// pure red.
constexpr uint32_t kWizardNavy = 0x00800000;
constexpr uint32_t kWizardBlue = 0x00FF0000;
constexpr uint32_t kWizardRed = 0x000000FF;

// The designed places of the controls that move.
constexpr Rect kListPlace{16, 48, 337, 165};
// One entry inside the list's frame.
constexpr int kListFrame = 4;
// After a find the list shrinks to a single row plus its frame, enough for the one entry
// ReduceToSelection leaves.
constexpr Rect kListFoundPlace{16, 70, 337, kPadRowHeight + kListFrame};
constexpr Rect kStatusPlace{16, 219, 337, 34};
// The status label moves up under the one-row list on the finish page; EnterMode puts it back at
// kStatusPlace for a new search.
constexpr Rect kStatusFoundPlace{16, 120, 337, 70};
// A row: the glyph at the left edge plus 3, the text from plus 40, wrapped to the width minus 43.
constexpr int kGlyphLeft = 3;
constexpr int kTextLeft = 40;
// DrawEntry wraps at the row width minus this margin: a 300-pixel row wraps its text at 257
// pixels.
constexpr int kTextMargin = 43;

// These names must match both the controls ConfigWizardSpec creates and the names passed to FView;
// a mismatch reaches no control.
constexpr const char* kList = "ListBoxPads";
constexpr const char* kNext = "BitBtnNext";
constexpr const char* kOk = "BitBtnOK";
constexpr const char* kAgain = "BitBtnSearchAgain";
constexpr const char* kMore = "BitBtnSearchMore";
constexpr const char* kCancel = "BitBtnCancel";
constexpr const char* kCaption = "SimpleCaption";
constexpr const char* kText = "SimpleTextField";
constexpr const char* kPhase = "Simplelable";
constexpr const char* kStatus = "SimpleStatus";
constexpr const char* kLong = "LabelMainMessageLong";
constexpr const char* kIntro = "SimpleIntro";
constexpr const char* kLink = "LinkLabel";



ControlSpec WizardControl(const char* name, ControlKind kind, int x, int y, int w, int h,
                          std::u16string text = {}) {
  return PlaceControl(name, kind, x, y, w, h, std::move(text));
}

// A bitmap that loads empty leaves the control without an image rather than setting an empty one.
ControlSpec WizardPicture(const char* name, int x, int y, int w, int h, std::string_view resource) {
  ControlSpec c = WizardControl(name, ControlKind::Image, x, y, w, h);
  TBitmap bitmap = LoadModuleBitmap(resource);
  if (!bitmap.Empty()) c.image = std::move(bitmap);
  return c;
}

bool IsHidEntryKind(int kind) { return HidKinds.Contains(kind); }
// A kind with no model row is not serial; a serial entry needs a row whose family is Serial.
bool IsSerialEntryKind(int kind) {
  const TKindRow* row = ModelRowOfKind(kind);
  return row && row->Family == TFamilyId::Serial;
}
bool IsWintabEntryKind(int kind) { return WintabKinds.Contains(kind); }

// Strips every byte up to and including the space at both ends; the cast to uint8_t keeps bytes of
// 0x80 and above, which a signed char would count as negative. Example: " Pad 2\r\n" gives "Pad
// 2".
std::string TrimAnsi(std::string text) {
  const auto space = [](char c) { return uint8_t(c) <= ' '; };
  while (!text.empty() && space(text.back())) text.pop_back();
  size_t start = 0;
  while (start < text.size() && space(text[start])) ++start;
  return text.substr(start);
}

}  // namespace

// Reads every text the wizard shows once; the form keeps them in FTexts for its whole life.
TWizardTexts TWizardTexts::Read() {
  TWizardTexts t;
  t.Congratulations = ConfigText(0);
  t.Ok = ConfigText(8);
  t.Cancel = ConfigText(9);
  t.Close = ConfigText(10);
  t.PressOk = ConfigText(16);
  t.NoPadFound = ConfigText(18);
  t.NoPadFoundLong = ConfigText(19);
  t.Installation = ConfigText(20);
  t.Intro = ConfigText(21);
  t.Next = ConfigText(22);
  t.Collecting = ConfigText(23);
  t.Searching = ConfigText(24);
  t.SearchingText = ConfigText(25);
  t.InProgress = ConfigText(26);
  t.Completed = ConfigText(27);
  t.Found = ConfigText(28);
  t.SeveralFound = ConfigText(30);
  t.ChooseDevice = ConfigText(31);
  t.PressNext = ConfigText(32);
  t.SearchSerial = ConfigText(34);
  t.SearchAgain = ConfigText(35);
  t.NoDevicesLong = ConfigText(36);
  t.Pwait = GetLV(u"Pwait");
  return t;
}

// Only the start page is visible at first: the phase, status, long message, list, more and OK
// controls start hidden, and EnterMode shows them per page.
platform::FormSpec ConfigWizardSpec(const TWizardOptions& options, const TWizardTexts& texts,
                                    platform::DrawRowFn drawRow) {
  platform::FormSpec spec;
  spec.caption = platform::AnsiToUtf16(options.Caption);
  spec.width = kWizardWidth;
  spec.height = kWizardHeight;
  spec.borderless = true;
  // The close picture sits in the top-right corner, 22 pixels wide, and swaps to its hover bitmap
  // under the mouse.
  ControlSpec close = WizardControl("CloseImage", ControlKind::CloseImage, kWizardWidth - 22, 0, 22, 20);
  close.image = LoadModuleBitmap("WizardClose.bmp");
  close.hoverImage = LoadModuleBitmap("WizardCloseHover.bmp");
  ControlSpec logo = WizardControl("UpperLogo", ControlKind::Image, 0, 0, 70, 33);
  if (options.Logo && !options.Logo->Empty()) logo.image = *options.Logo;
  ControlSpec linkLogo = WizardControl("LinkLogo", ControlKind::Image, 386, 285, 175, 23);
  if (options.LinkImage && !options.LinkImage->Empty()) linkLogo.image = *options.LinkImage;
  TLinkLabelD6 link(kLink);
  ControlSpec linkLabel = link.Spec(361, 288, 195, 18, platform::AnsiToUtf16(options.LinkText));
  // An empty link text hides the link label; the link logo still shows whenever a picture was
  // given.
  linkLabel.visible = !options.LinkText.empty();
  ControlSpec caption = WizardControl(kCaption, ControlKind::Label, 373, 47, 180, 45, texts.Installation);
  caption.bold = true;
  caption.fontSize = kWizardFontSize;
  ControlSpec text = WizardControl(kText, ControlKind::Label, 373, 94, 180, 120, texts.Intro);
  text.fontSize = kWizardFontSize;
  ControlSpec phase = WizardControl(kPhase, ControlKind::Label, 16, 48, 337, 20, texts.InProgress);
  phase.bold = true;
  phase.visible = false;
  ControlSpec status = WizardControl(kStatus, ControlKind::Label, kStatusPlace.x, kStatusPlace.y, kStatusPlace.width,
                                     kStatusPlace.height, texts.Collecting);
  status.visible = false;
  status.fontSize = kWizardFontSize;
  ControlSpec longMessage = WizardControl(kLong, ControlKind::Label, 16, 99, 337, 118, texts.NoDevicesLong);
  longMessage.visible = false;
  longMessage.fontSize = kWizardSmallFontSize;
  ControlSpec list = WizardControl(kList, ControlKind::ListBox, kListPlace.x, kListPlace.y, kListPlace.width,
                                   kListPlace.height);
  list.itemHeight = kPadRowHeight;
  list.drawRow = std::move(drawRow);
  list.visible = false;
  ControlSpec version =
      WizardControl("extVLab", ControlKind::Label, 6, 288, 150, 18, VersionLabelText(platform::LibraryVersion()));
  version.color = kWizardWhite;
  version.bold = true;
  // Wider than designed to the left: the longest translations need it.
  ControlSpec more = WizardControl(kMore, ControlKind::Button, 368, 215, 188, 29, texts.SearchSerial);
  more.visible = false;
  more.fontSize = kWizardSmallFontSize;
  ControlSpec next = WizardControl(kNext, ControlKind::Button, 0, 256, 281, 29, texts.Next);
  ControlSpec ok = WizardControl(kOk, ControlKind::Button, 0, 256, 281, 29, texts.Ok);
  ok.visible = false;
  ok.enabled = false;
  ControlSpec again = WizardControl(kAgain, ControlKind::Button, 0, 256, 281, 29, texts.SearchAgain);
  SetBitBtnGlyph(again, "IDB_2D_REPEAT");
  again.visible = false;
  // Later controls lie above earlier ones: the list above the phase label, the buttons last.
  spec.controls = {
      WizardPicture("Background", 0, 0, kWizardWidth, kWizardHeight, "WizardBackground.bmp"),
      std::move(logo),
      WizardControl("DragBar", ControlKind::DragBar, 0, 0, 521, 33),
      std::move(close),
      WizardPicture(kIntro, 0, 35, 363, 231, "WizardIntro.bmp"),
      std::move(caption),
      std::move(text),
      std::move(phase),
      std::move(status),
      std::move(longMessage),
      std::move(list),
      std::move(version),
      std::move(linkLogo),
      std::move(linkLabel),
      std::move(more),
      std::move(next),
      std::move(ok),
      std::move(again),
      WizardControl(kCancel, ControlKind::Button, 280, 256, 281, 29, texts.Cancel),
  };
  return spec;
}

// Loads each named picture of the kind rows once, keyed by name; empty names are skipped, so a
// lookup by an empty name finds nothing. If AllowedKinds throws, FAllowed keeps its default value
// and the error is only logged.
TPVConfigForm2::TPVConfigForm2(TWizardDriver& driver, TWizardOptions options, intptr_t owner, bool disableOwner)
    : TPVConfigFormBase(owner, disableOwner),
      FDriver(driver),
      FOptions(std::move(options)),
      FTexts(TWizardTexts::Read()) {
  // FormCreate
  for (const TKindRow& row : kKindRows)
    for (const char* name : {row.PictureV1, row.Picture})
      if (*name != '\0' && FGlyphs.find(name) == FGlyphs.end()) FGlyphs.emplace(name, LoadModuleBitmap(name));
  try {
    FAllowed = FDriver.AllowedKinds();
  } catch (const std::exception& e) {
    Log(std::string("TPVConfigForm2.FormCreate: ") + e.what());
  }
}

// Stopping here bumps the generation and frees any running search, so a late report finds nothing
// to change.
TPVConfigForm2::~TPVConfigForm2() { StopSearch(); }

// The row painter captures this: the form must outlive the view built from this spec.
platform::FormSpec TPVConfigForm2::Spec() {
  platform::FormSpec spec = ConfigWizardSpec(FOptions, FTexts, [this](int index, int width, int height, bool selected) {
    return DrawEntry(index, width, height, selected, platform::RowTextWidth, platform::RowTextHeight());
  });
  CreateParams(spec);
  return spec;
}

// The first phase searches every known kind, the serial phase only dkPennavox, and every other
// state nothing; the result is cut down to the allowed kinds. With dkPennavox not allowed, the
// serial phase is empty and gets skipped.
TDeviceKindSet TPVConfigForm2::KindsOfPhase(TSearchState phase) const {
  TDeviceKindSet kinds;
  if (phase == ssSearchHIDWintabProlific) {
    kinds = KnownDeviceKinds;
  } else if (phase == ssSearchSerial) {
    kinds.Include(dkPennavox);
  }
  return kinds * FAllowed;
}

// Decides whether "search more" shows: true when any phase from NextSearchState through
// ssSearchSerial still has an allowed kind.
bool TPVConfigForm2::MorePhasesLeft() const {
  for (int phase = NextSearchState; phase <= ssSearchSerial; ++phase)
    if (!KindsOfPhase(TSearchState(phase)).Empty()) return true;
  return false;
}

// Search reports, list clicks and the automatic Next only count in these three states; the start
// and finish pages ignore them.
bool TPVConfigForm2::InSearch() const {
  return SearchState == ssSearchHIDWintabProlific || SearchState == ssSearchSerial || SearchState == ssSelectDevice;
}

// A HID pad counts as already listed when kind, VID, PID, usage and unique ID all match an earlier
// find.
bool TPVConfigForm2::HidAlreadyListed(const TDeviceParams& p) const {
  return std::any_of(DevicesFound.begin(), DevicesFound.end(), [&](const TDeviceParams& d) {
    return d.Kind == p.Kind && d.HID_VID == p.HID_VID && d.HID_PID == p.HID_PID && d.HID_Usage == p.HID_Usage &&
           d.UniqueID == p.UniqueID;
  });
}

// -1 when the window is gone, nothing is selected, or the selection lies outside DevicesFound.
int TPVConfigForm2::SelectedPadIndex() const {
  if (!FView) return -1;
  const int index = FView->Selection(kList);
  return index >= 0 && index < int(DevicesFound.size()) ? index : -1;
}

// A device version below 2 takes the kind's first picture; an unknown kind gives an empty name,
// which finds no glyph.
std::string_view TPVConfigForm2::GlyphForKind(const TDeviceParams& params) {
  const TKindRow* row = ModelRowOfKind(params.Kind);
  if (!row) return "";
  return params.DeviceVersion < 2 ? row->PictureV1 : row->Picture;
}

// Serial: "name (COM3)"; Wintab: the row's entry name with the device name in brackets; HID: the
// override name for its VID and PID, else the trimmed device name; any other kind gets an empty
// text.
std::string TPVConfigForm2::EntryText(const TDeviceParams& params) {
  const int kind = int(params.Kind);
  if (IsSerialEntryKind(kind)) return params.DeviceName + " (COM" + std::to_string(params.PortNumber) + ")";
  if (IsWintabEntryKind(kind))
    return std::string(ModelRowOfKind(kind)->EntryName) + " (" + params.DeviceName + ")";
  if (IsHidEntryKind(kind)) {
    std::string name;
    if (globDeviceNameOverride().GetName(params.HID_VID, params.HID_PID, name)) return name;
    return TrimAnsi(params.DeviceName);
  }
  return {};
}

// Row colours follow the selection; the text lines are centred vertically. Example: height 40, two
// lines of height 15 give a step of 16 and start at (40 - 32) / 2 = 4, so the lines sit at 4 and
// 20. An index outside the list gets only the colours.
platform::RowDrawing TPVConfigForm2::DrawEntry(int index, int width, int height, bool selected,
                                               const TextWidthFn& textWidth, int lineHeight) const {
  platform::RowDrawing row;
  row.background = selected ? kWizardNavy : kWizardWhite;
  row.textColor = selected ? kWizardWhite : kWizardBlack;
  if (index < 0 || index >= int(DevicesFound.size())) return row;
  const auto glyph = FGlyphs.find(GlyphForKind(DevicesFound[size_t(index)]));
  if (glyph != FGlyphs.end() && !glyph->second.Empty()) row.glyph = glyph->second;
  row.glyphX = kGlyphLeft;
  row.glyphY = 0;
  // FEntries runs parallel to DevicesFound, so the same index names the same pad in both.
  const std::u16string text = platform::AnsiToUtf16(FEntries[size_t(index)]);
  const auto lines = WrapTextByWidth(text, textWidth, width - kTextMargin, u" ");
  const int step = lineHeight + 1;
  int y = (height - int(lines.size()) * step) / 2;
  for (const auto& line : lines) {
    row.lines.push_back({kTextLeft, y, line});
    y += step;
  }
  return row;
}

// FNextEnabled is what the Next handlers check, so it is true only when the button is both shown
// and enabled.
void TPVConfigForm2::SetNext(bool visible, bool enabled) {
  FNextEnabled = visible && enabled;
  FView->SetVisible(kNext, visible);
  FView->SetEnabled(kNext, enabled);
}

void TPVConfigForm2::SetItems() {
  std::vector<std::u16string> items;
  for (const auto& e : FEntries) items.push_back(platform::AnsiToUtf16(e));
  FView->SetItems(kList, items);
}

// The window is registered before the first page shows so that error boxes and the pad-ID window
// have an owner; AutoSearch presses Next at once.
void TPVConfigForm2::Shown(FormView& view) {
  FView = &view;
  SetWindow(view.WindowId());
  view.SetText("extVLab", VersionLabelText(platform::LibraryVersion()));
  view.SetText(kOk, FTexts.Ok);
  EnterMode(ssStart);
  if (FOptions.AutoSearch) NextClick();
}

// Sets the controls of one page; callers set SearchState themselves, so the page and the state can
// be changed separately.
void TPVConfigForm2::EnterMode(TSearchState mode) {
  FormView& v = *FView;
  v.SetVisible(kLong, false);
  switch (mode) {
    case ssStart:
      v.SetText(kCaption, FTexts.Installation);
      v.SetText(kText, FTexts.Intro);
      SetNext(true, true);
      v.SetText(kCancel, FTexts.Cancel);
      v.SetEnabled(kOk, false);
      v.SetVisible(kPhase, false);
      v.SetVisible(kStatus, false);
      break;
    case ssSearchHIDWintabProlific:
    case ssSearchSerial:
      v.SetVisible(kIntro, false);
      v.SetText(kCaption, FTexts.Searching);
      v.SetText(kText, FTexts.SearchingText + u"\n" + FTexts.Pwait);
      v.SetText(kPhase, FTexts.InProgress);
      v.SetVisible(kPhase, true);
      v.SetText(kStatus, FTexts.Collecting);
      v.SetColor(kStatus, kWizardBlue);
      // Status and list go back to their designed places here, since the finish page moved them.
      v.SetBounds(kStatus, kStatusPlace);
      v.SetVisible(kStatus, true);
      SetNext(true, false);
      v.SetText(kCancel, FTexts.Cancel);
      v.SetEnabled(kCancel, true);
      v.SetVisible(kOk, false);
      v.SetEnabled(kOk, false);
      v.SetVisible(kList, false);
      v.SetEnabled(kList, true);
      FListEnabled = true;
      v.SetBounds(kList, kListPlace);
      v.SetVisible(kMore, false);
      v.SetVisible(kAgain, false);
      break;
    case ssSelectDevice:
      v.SetText(kCaption, FTexts.SeveralFound);
      v.SetText(kText, FTexts.ChooseDevice);
      v.SetText(kStatus, FTexts.PressNext);
      v.SetColor(kStatus, kWizardBlack);
      v.SetVisible(kMore, MorePhasesLeft());
      v.SetVisible(kAgain, false);
      v.SetVisible(kList, !DevicesFound.empty());
      // Next stays enabled only if it already was and a pad is selected.
      SetNext(true, SelectedPadIndex() >= 0 && FNextEnabled);
      break;
    case ssFinish:
      SetNext(false, false);
      v.SetVisible(kMore, MorePhasesLeft());
      v.SetBounds(kList, kListFoundPlace);
      v.SetBounds(kStatus, kStatusFoundPlace);
      v.SetVisible(kOk, true);
      v.SetEnabled(kOk, true);
      v.SetVisible(kAgain, false);
      break;
  }
}

// Skips phases whose allowed kinds are empty; this relies on the states' order as compared here.
// When every phase has been searched it only shows the choice page. After starting,
// NextSearchState moves past empty phases too, so MorePhasesLeft is exact.
void TPVConfigForm2::StartNextPhase() {
  while (KindsOfPhase(NextSearchState).Empty() && NextSearchState < ssSelectDevice)
    NextSearchState = TSearchState(NextSearchState + 1);
  if (NextSearchState > ssSearchSerial && SearchState == ssStart) {
    // Nothing the filter allows is searched for: say so rather than show an empty list.
    Log("TPVConfigForm2.StartNextPhase: no allowed kind to search for.");
    // Set to the serial phase so that ShowNoPadFound shows the red status page instead of the
    // "search again" page.
    SearchState = ssSearchSerial;
    SetNext(false, false);
    ShowNoPadFound();
    return;
  }
  EnterMode(NextSearchState);
  if (NextSearchState > ssSearchSerial) return;
  SearchState = NextSearchState;
  do {
    NextSearchState = TSearchState(NextSearchState + 1);
  } while (NextSearchState < ssSelectDevice && KindsOfPhase(NextSearchState).Empty());
  StartSearch();
}

// The list empties first; AutoGetPIDEnabled lets a single find press Next by itself. The old
// search is stopped before the new generation is taken, so only this search's callbacks match it.
void TPVConfigForm2::StartSearch() {
  DevicesFound.clear();
  FEntries.clear();
  SetItems();
  AutoGetPIDEnabled = true;
  StopSearch();
  const uint32_t generation = ++FGeneration;
  TWizardSearchRequest request;
  request.Kinds = KindsOfPhase(SearchState);
  request.ProlificPorts = SearchState == ssSearchHIDWintabProlific;
  request.OtherPorts = SearchState == ssSearchSerial;
  request.EnableWintab = FOptions.UseWintabDevices;
  request.EnableTabletPC = FOptions.UseTabletPCDevices;
  TWizardSearchEvents events;
  events.OnDeviceFound = [this, generation](const TDeviceParams& p, int32_t code) {
    OnDeviceFound(generation, p, code);
  };
  events.OnProgress = [this, generation](int32_t max, int32_t position) { OnProgress(generation, max, position); };
  events.OnFinish = [this, generation] { OnFinish(generation); };
  try {
    PadSearch = FDriver.StartSearch(request, std::move(events));
  } catch (const std::exception& e) {
    Log(std::string("TPVConfigForm2.StartSearch: ") + e.what());
    // A failed start still ends the phase: with the list empty, OnFinish shows the no-pad page.
    if (generation == FGeneration) OnFinish(generation);
  }
}

// The generation rises even when no search exists, so any report already queued is dropped.
void TPVConfigForm2::StopSearch() {
  // Whatever the stopped search still reports is dropped.
  ++FGeneration;
  if (!PadSearch) return;
  try {
    FDriver.FreeSearch(std::move(PadSearch));
  } catch (const std::exception& e) {
    Log(std::string("TPVConfigForm2.StopSearch: ") + e.what());
  }
  PadSearch.reset();
}

// Reports from an old generation, a closed window or a page outside the search are dropped. An
// error code opens its box at most once per form.
void TPVConfigForm2::OnDeviceFound(uint32_t generation, const TDeviceParams& params, int32_t errorCode) {
  if (generation != FGeneration || !FView || !InSearch()) return;
  if (errorCode != 0) {
    ShowErrorOnce(errorCode);
    return;
  }
  // Silent ports come as kind 0 "no pad"; nothing outside the listed kinds is an entry.
  if (!KnownDeviceKinds.Contains(params.Kind)) return;
  // A HID pad can be reported twice; only its first report becomes an entry.
  if (IsHidEntryKind(params.Kind) && HidAlreadyListed(params)) return;
  AddDevice(params, EntryText(params));
}

// Progress is only logged; the window shows no progress bar.
void TPVConfigForm2::OnProgress(uint32_t generation, int32_t max, int32_t position) {
  if (generation != FGeneration || !InSearch()) return;
  Log("TPVConfigForm.OnProgress: Max = " + std::to_string(max) + ", Position = " + std::to_string(position) +
            ".");
}

// Several finds open the choice page; one find is selected and Next is pressed after this event
// returns, unless NextClick has already cleared AutoGetPIDEnabled; none shows the no-pad page,
// with Cancel turned into Close.
void TPVConfigForm2::OnFinish(uint32_t generation) {
  if (generation != FGeneration || !FView || !InSearch()) return;
  Log("TPVConfigForm2.OnFinish: entering.");
  if (DevicesFound.size() > 1) {
    EnterMode(ssSelectDevice);
  } else if (DevicesFound.size() == 1) {
    if (!AutoGetPIDEnabled) return;
    FView->SetSelection(kList, 0);
    SetNext(true, true);
    PostNextPress(generation);
  } else {
    SetNext(false, false);
    FView->SetText(kCancel, FTexts.Close);
    FView->Focus(kCancel);
    ShowNoPadFound();
  }
}

// FAlive is reset in Closed, so a press posted before the window closed finds the weak pointer
// expired and does nothing.
void TPVConfigForm2::PostNextPress(uint32_t generation) {
  // Runs once this event has returned, unless the user got there first or the
  // search was replaced; inside a press's driver calls it waits for their end.
  std::weak_ptr<int> alive = FAlive;
  platform::PostToWindowThread([this, alive, generation] {
    if (alive.expired() || !FView || generation != FGeneration) return;
    if (FBusy) {
      // Again a little later (a timer: a call posting itself would keep the queue from emptying).
      if (FPressTimer == 0)
        FPressTimer = platform::CurrentWindowThread().StartTimer(1, [this, generation] {
          StopPressTimer();
          PostNextPress(generation);
        });
      return;
    }
    if (FNextEnabled) NextClick();
  });
}

// Stops the one-millisecond retry timer, if any, and clears its id so a later retry may start a
// new one.
void TPVConfigForm2::StopPressTimer() {
  if (FPressTimer != 0) platform::CurrentWindowThread().StopTimer(FPressTimer);
  FPressTimer = 0;
}

// After the first phase the page offers "search again" with the long message and clears status and
// text; after the serial phase it shows the red status and the long no-pad text.
void TPVConfigForm2::ShowNoPadFound() {
  FormView& v = *FView;
  v.SetText(kPhase, FTexts.Completed);
  v.SetText(kCaption, FTexts.NoPadFound);
  v.SetVisible(kOk, false);
  v.SetEnabled(kOk, false);
  v.SetText(kCancel, FTexts.Close);
  v.SetVisible(kMore, MorePhasesLeft());
  v.SetVisible(kList, false);
  if (SearchState == ssSearchHIDWintabProlific) {
    v.SetVisible(kAgain, true);
    v.SetVisible(kLong, true);
    v.SetText(kStatus, u"");
    v.SetText(kText, u"");
  } else {
    v.SetVisible(kAgain, false);
    v.SetText(kStatus, FTexts.NoPadFound);
    v.SetColor(kStatus, kWizardRed);
    v.SetVisible(kStatus, true);
    v.SetText(kText, FTexts.NoPadFoundLong);
  }
}

// Appends to both parallel vectors before the list is refilled, and shows the list from the first
// find on.
void TPVConfigForm2::AddDevice(const TDeviceParams& params, const std::string& text) {
  Log("TPVConfigForm2.AddDevice: " + platform::AnsiToUtf8(text));
  DevicesFound.push_back(params);
  FEntries.push_back(text);
  SetItems();
  FView->SetVisible(kList, true);
}

// Keeps only the chosen pad, selects it at row 0 and disables the list, so nothing else can be
// chosen on the finish page.
void TPVConfigForm2::ReduceToSelection() {
  const int index = SelectedPadIndex();
  if (index < 0) return;
  DevicesFound = {DevicesFound[size_t(index)]};
  FEntries = {FEntries[size_t(index)]};
  SetItems();
  FView->SetSelection(kList, 0);
  FView->SetEnabled(kList, false);
  FListEnabled = false;
}

// Page and state both become ssFinish; the save timer then presses OK by itself unless the user
// acts first.
void TPVConfigForm2::ShowPadFound() {
  EnterMode(ssFinish);
  SearchState = ssFinish;
  FView->SetText(kPhase, FTexts.Completed);
  FView->SetText(kStatus, FTexts.PressOk);
  FView->SetColor(kStatus, kWizardBlack);
  FView->SetText(kCaption, FTexts.Congratulations);
  FView->SetText(kText, FTexts.Found);
  StartSaveTimer();
}

// The delay is shorter in InFastGetDeviceSettings; the timer stops itself before OkClick, so it
// fires once.
void TPVConfigForm2::StartSaveTimer() {
  StopSaveTimer();
  const uint32_t ms = FOptions.InFastGetDeviceSettings ? kSaveTimerFastMs : kSaveTimerMs;
  FSaveTimer = platform::CurrentWindowThread().StartTimer(ms, [this] {
    StopSaveTimer();
    OkClick();
  });
}

void TPVConfigForm2::StopSaveTimer() {
  if (FSaveTimer != 0) platform::CurrentWindowThread().StopTimer(FSaveTimer);
  FSaveTimer = 0;
}

// The Done guard clears FBusy on every return. On the start page Next starts the first phase.
// Otherwise the search stops first, so no late find changes the list under the selection, and
// AutoGetPIDEnabled is cleared so a posted automatic press does nothing.
void TPVConfigForm2::NextClick() {
  // The driver calls below serve the window meanwhile: no second press runs inside them.
  if (FBusy) return;
  Log("TPVConfigForm2.NextClick: entering.");
  FBusy = true;
  struct Done {
    bool& busy;
    ~Done() { busy = false; }
  } done{FBusy};
  SetNext(true, false);
  if (SearchState == ssStart) {
    StartNextPhase();
    return;
  }
  if (!InSearch()) return;
  AutoGetPIDEnabled = false;
  StopSearch();
  const int index = SelectedPadIndex();
  // Without a selection the press ends with Next still disabled.
  if (index < 0) return;
  SelectedDeviceParams = DevicesFound[size_t(index)];
  const int kind = SelectedDeviceParams.Kind;
  bool ok = false;
  try {
    // A serial pad exchanges its identity, then stores the PID read back in its settings and
    // passes on its OEM type; a Wintab pad only resets the PID; a HID pad exchanges its identity.
    if (IsSerialEntryKind(kind)) {
      ok = FDriver.GetDeviceID(SelectedDeviceParams, Window());
      if (ok) {
        // The exchanged identity belongs to the chosen pad's settings.
        SelectedDeviceParams.DeviceID = FDriver.ReadPID();
        FDriver.SetOEMType(SelectedDeviceParams.OEMType);
      }
    } else if (IsWintabEntryKind(kind)) {
      FDriver.ResetPID();
      ok = true;
    } else if (IsHidEntryKind(kind)) {
      ok = FDriver.GetDeviceID(SelectedDeviceParams, Window());
    }
  } catch (const std::exception& e) {
    Log(std::string("TPVConfigForm2.NextClick: ") + e.what());
    ok = false;
  }
  // Cancel is accepted during the driver calls and closes the window; the result is then dropped.
  if (!FView) return;  // closed meanwhile
  if (ok) {
    ReduceToSelection();
    ShowPadFound();
  } else {
    // A failed exchange returns to the choice page with the full list, so another pad can be
    // chosen.
    SearchState = ssSelectDevice;
    EnterMode(ssSelectDevice);
  }
}

void TPVConfigForm2::OkClick() {
  if (!FView) return;
  StopSaveTimer();
  // The settings string is cut to its first 255 characters.
  FSettingsOut = DeviceParamsToParamStr(SelectedDeviceParams).substr(0, 255);
  FConfirmed = true;
  FView->Close(platform::ModalResult::Ok);
}

void TPVConfigForm2::CancelClick() {
  if (!FView) return;
  StopSaveTimer();
  // Cancel gives the no-pad settings while configuring a pad, else the settings the wizard was
  // given.
  FSettingsOut = FOptions.InConfigurePad ? std::string(kNoPadSettings) : FOptions.SettingsIn;
  FConfirmed = false;
  FView->Close(platform::ModalResult::Cancel);
}

// Continues with whatever phase NextSearchState points at, with an empty list.
void TPVConfigForm2::SearchMoreClick() {
  StopSaveTimer();
  DevicesFound.clear();
  FEntries.clear();
  StartNextPhase();
}

void TPVConfigForm2::SearchAgainClick() {
  StopSaveTimer();
  DevicesFound.clear();
  FEntries.clear();
  // The serial phase is repeated when it was the last one and dkPennavox is allowed; any other
  // case starts again from the first phase.
  NextSearchState = SearchState == ssSearchSerial && FAllowed.Contains(dkPennavox) ? ssSearchSerial
                                                                                     : ssSearchHIDWintabProlific;
  StartNextPhase();
}

void TPVConfigForm2::Clicked(FormView&, std::string_view control) {
  if (!FView) return;
  // While a press runs its driver calls, only Cancel and the close picture get through.
  if (FBusy && control != kCancel && control != "CloseImage") return;
  if (control == kNext) {
    if (FNextEnabled) NextClick();
  } else if (control == kOk) {
    OkClick();
  } else if (control == kCancel) {
    CancelClick();
  } else if (control == "CloseImage") {
    CancelClick();
  } else if (control == kMore) {
    SearchMoreClick();
  } else if (control == kAgain) {
    SearchAgainClick();
  } else if (control == kList) {
    // A click on a row enables Next only while the list takes choices and a search page is shown.
    if (FListEnabled && SelectedPadIndex() >= 0 && InSearch()) SetNext(true, true);
  } else if (control == kLink) {
    // The link's target is set to its text before it is opened.
    TLinkLabelD6 link(kLink);
    link.SetHREF(FOptions.LinkText);
    link.Click();
  }
}

// A double click on a row enables Next and presses it through the click path.
void TPVConfigForm2::DoubleClicked(FormView& view, std::string_view control) {
  if (FBusy || control != kList || !FListEnabled || SelectedPadIndex() < 0 || !InSearch()) return;
  SetNext(true, true);
  Clicked(view, kNext);
}

// Closing by the window frame acts as Cancel, which closes the view itself; returning false stops
// a second close.
bool TPVConfigForm2::CloseRequested(FormView&) {
  CancelClick();
  return false;  // CancelClick closed it
}

// Timers and the search stop before FAlive and FView are cleared, so no callback or posted press
// reaches the closed view.
void TPVConfigForm2::Closed(FormView&) {
  StopSaveTimer();
  StopPressTimer();
  StopSearch();
  FAlive.reset();
  FView = nullptr;
  SetWindow(0);
}

// ---- the driver through the window services ----

namespace {

// Each call runs inside FWorker.Call on the worker thread, and every result is copied out only
// after Call returns.
class TServiceWizardDriver final : public TWizardDriver {
 public:
  std::unique_ptr<TWizardSearch> StartSearch(const TWizardSearchRequest& request,
                                             TWizardSearchEvents events) override {
    std::unique_ptr<TWizardSearch> search;
    FWorker.Call([&] { search = CallService("MakeWizardSearch", WindowServices().MakeWizardSearch, request, events); });
    return search;
  }
  void FreeSearch(std::unique_ptr<TWizardSearch> search) override {
    if (!search) return;
    // Freed on the worker however the call ends: never on the window thread.
    auto shared = std::make_shared<std::unique_ptr<TWizardSearch>>(std::move(search));
    FWorker.Call([shared] { shared->reset(); });
  }
  bool GetDeviceID(const TDeviceParams& params, uint64_t owner) override {
    bool ok = false;
    FWorker.Call([&] { ok = CallService("GetDeviceID", WindowServices().GetDeviceID, params, owner); });
    return ok;
  }
  void ResetPID() override {
    FWorker.Call([] { CallService("ResetPID", WindowServices().ResetPID); });
  }
  TPadId ReadPID() override {
    TPadId pid{};
    FWorker.Call([&] { pid = CallService("ReadPID", WindowServices().ReadPID); });
    return pid;
  }
  void SetOEMType(uint8_t oemType) override {
    FWorker.Call([&] { CallService("SetOEMType", WindowServices().SetOEMType, oemType); });
  }
  TDeviceKindSet AllowedKinds() override {
    TDeviceKindSet kinds;
    FWorker.Call([&] { kinds = CallService("AllowedKinds", WindowServices().AllowedKinds); });
    return kinds;
  }

 private:
  TDriverWorker FWorker;
};

}  // namespace

std::unique_ptr<TWizardDriver> MakeServiceWizardDriver() { return std::make_unique<TServiceWizardDriver>(); }

// settingsOut starts as the Cancel answer, so a missing display or a failure leaves that answer.
// The TConfigWindowRun is declared before the driver and form, so it is destroyed after them and
// the shut-down waits until the worker has ended.
std::optional<std::string> RunConfigWizard(TWizardOptions options, intptr_t owner, bool disableOwner,
                                           std::string& settingsOut) {
  settingsOut = options.InConfigurePad ? std::string(kNoPadSettings) : options.SettingsIn;
  if (!platform::CurrentWindowThread().HasDisplay()) {
    Log("TPVConfigForm2: no display, Cancel.");
    return std::nullopt;
  }
  TConfigWindowRun running;
  std::unique_ptr<TWizardDriver> driver = MakeServiceWizardDriver();
  auto form = std::make_unique<TPVConfigForm2>(*driver, std::move(options), owner, disableOwner);
  platform::ModalResult result = platform::ModalResult::Cancel;
  try {
    result = platform::ShowModalForm(form->Spec(), *form);
  } catch (const std::exception& e) {
    Log(std::string("TPVConfigForm2: ") + e.what());
  }
  // The caller receives the form's string whenever the form set one, by OK or by Cancel.
  if (!form->SettingsOut().empty() || form->Confirmed()) settingsOut = form->SettingsOut();
  // Success needs both the Ok result and the form's own confirmation.
  const bool ok = result == platform::ModalResult::Ok && form->Confirmed();
  std::string answer = form->SettingsOut();
  // The search's threads and the worker end before the caller goes on.
  form.reset();
  driver.reset();
  if (!ok) return std::nullopt;
  return answer;
}

}  // namespace pvpad
