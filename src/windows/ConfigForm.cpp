/*
 * Runs a borderless dialog in which the user picks a signature pad or tablet, either by an
 * automatic search over the ports or by choosing a port and a pad type by hand, and turns that
 * choice into a settings string. ConfigFormSpec lays out the controls of both pages.
 * TPVConfigForm::ShowModal shows the form and blocks until it closes, while the view calls back
 * into Shown, Clicked, Changed and the close handlers. Every device call goes through Driver onto
 * FWorker. The handlers share FPorts (the Wintab entry at index 0 when enabled),
 * FSelected/FSelectionValid, FPID/FIdentityValid and the FBusy, FClosing and FTestRunning flags.
 * Ok or Cancel ends the form and sets FSettingsOut.
 */
#include "windows/ConfigForm.h"

#include <algorithm>
#include <cctype>
#include <utility>

#include "base/FileLog.h"
#include "base/LanguageTexts.h"
#include "base/Log.h"
#include "model/ParamStr.h"
#include "model/ParamStrParser.h"
#include "platform/Codepage.h"
#include "platform/MessageBox.h"
#include "windows/ConfigWindow.h"
#include "windows/WindowPictures.h"
#include "windows/WindowServices.h"

namespace pvpad {
namespace {

using platform::ControlKind;
using platform::ControlSpec;
using platform::FormView;

// Colors are COLORREF values laid out as 0x00BBGGRR, so kCfgRed's FF is in the low byte and
// kCfgBlue's C0 is in the third byte.
constexpr uint32_t kCfgWhite = 0x00FFFFFF;  // COLORREF
constexpr uint32_t kCfgRed = 0x000000FF;
constexpr uint32_t kCfgGreen = 0x00008000;
constexpr uint32_t kCfgBlue = 0x00C00000;
constexpr uint32_t kCfgBlack = 0x00000000;
// ShowPID reads the first five bytes of a TPadId, one per box.
constexpr int kIdentityBoxes = 5;
constexpr int kCfgSmallFont = 11;
// doComList cuts the enumerated ports to this count before the Wintab entry is put in front, so
// the list can hold one more entry than this.
constexpr size_t kPortListMax = 256;
// The width in pixels of the red frame that TestPicture paints along each edge.
constexpr int kFrameWidth = 2;
constexpr char16_t kHiddenDigit = u'\u2022';  // the dots of blank identity boxes
constexpr const char16_t* kWidestPortEntry = u"000";  // a port entry has at most three digits


// ANSI text is converted to UTF-8 first and then to UTF-16.
std::u16string U16(std::string_view ansi) { return platform::Utf8ToUtf16(platform::AnsiToUtf8(ansi)); }
// The port list's Wintab entry, in the list's code page as the port names.
std::string WintabEntry() { return platform::Utf16ToAnsi(ConfigText(2)); }

// Lower-cases in the ANSI code page, which keeps it consistent with the ANSI port and type
// strings.
std::string Lower(std::string_view text) { return platform::AnsiLowerCase(text); }

// A case-insensitive substring test; for example Contains("Pad LCD V3", "lcd") is true.
bool Contains(std::string_view text, std::string_view part) { return Lower(text).find(Lower(part)) != std::string::npos; }

ControlSpec CfgPlace(const char* name, ControlKind kind, int x, int y, int w, int h, std::u16string text = {}) {
  return platform::PlaceControl(name, kind, x, y, w, h, std::move(text));
}

// When the resource does not load, the image is left unset instead of being given an empty bitmap.
ControlSpec CfgPicture(const char* name, int x, int y, int w, int h, std::string_view resource) {
  ControlSpec c = CfgPlace(name, ControlKind::Image, x, y, w, h);
  TBitmap bitmap = LoadModuleBitmap(resource);
  if (!bitmap.Empty()) c.image = std::move(bitmap);
  return c;
}

// The test area's picture, with the red frame of a running test.
TBitmap TestPicture(bool framed) {
  // A bitmap that does not load is returned empty and unframed. Otherwise every pixel within
  // kFrameWidth of an edge turns red; for a 100x50 picture that is columns 0, 1, 98, 99 and rows
  // 0, 1, 48, 49.
  TBitmap picture = LoadModuleBitmap("picfile");
  if (picture.Empty() || !framed) return picture;
  for (int y = 0; y < picture.Height(); ++y)
    for (int x = 0; x < picture.Width(); ++x)
      if (x < kFrameWidth || y < kFrameWidth || x >= picture.Width() - kFrameWidth ||
          y >= picture.Height() - kFrameWidth)
        picture.SetPixel(x, y, kCfgRed);
  return picture;
}

// Index 0 gives "MaskEdit1" and index 4 gives "MaskEdit5", the names used for the identity boxes
// everywhere in the file.
std::string BoxName(int i) { return "MaskEdit" + std::to_string(i + 1); }

// Lists the names in kPadTypeNames order, because the handlers use a ComboBox2 selection index
// directly as a pad-type constant such as ptNoPad.
std::vector<std::u16string> BaseTypeItems() {
  std::vector<std::u16string> items;
  for (const char* n : kPadTypeNames) items.push_back(U16(n));
  return items;
}

// The order must match KindOfWintabRadio: index 0 is Tablet PC, 1 is Interlink, 2 is Topaz and 3
// is Wintab. Only the last one is localized.
std::vector<std::u16string> RadioItems() { return {u"Tablet PC ", u"ePad / ePad Ink", u"Topaz", ConfigText(4)}; }

}  // namespace

// Only the first four characters are compared, after lower-casing, so "ZPad LCD v2" gives ptZPad.
// An answer shorter than four characters cannot match any prefix and falls through to the default.
int PadTypeOfAnswer(const std::string& answer) {
  const std::string head = Lower(std::string_view(answer).substr(0, 4));
  if (head == "zpad") return ptZPad;
  if (head == "kq p") return ptKQ;
  if (head == "orad") return ptOrad;
  if (head == "no p") return ptNoPad;
  // "sign" and every answer no prefix matches: a pad of no known line answered.
  return ptSignature;
}

// Unlike PadTypeOfAnswer, this test is case-sensitive and expects kPadTypeNames spelling. substr
// on a short string simply returns the whole string.
bool PadTypeHasID(const std::string& padType) {
  const std::string head = padType.substr(0, 4);
  return head == "ZPad" || head == "KQ P";
}

// The version is the first of the marks v2, v3, v4 that appears in the type string, ignoring case,
// and 1 when none does. For example "Pad LCD V3" gives HasLCD true and version 3, and a string
// holding both v2 and v3 gives 2.
TDeviceParams SerialTypeParams(const std::string& typeStr, int32_t port, bool typeHasID) {
  TDeviceParams p{};
  p.Kind = dkPennavox;
  p.PortNumber = port;
  p.DeviceName = typeStr;
  p.HasLCD = Contains(typeStr, "lcd");
  p.HasID = typeHasID;
  p.DeviceVersion = 1;
  for (const auto& [mark, version] : {std::pair{"v2", 2}, std::pair{"v3", 3}, std::pair{"v4", 4}})
    if (Contains(typeStr, mark)) {
      p.DeviceVersion = version;
      break;
    }
  p.OEMType = 1;
  return p;
}

// USB serial ports that also appear in portList come first, in their own order, followed by the
// rest of portList, with duplicates dropped. For example portList {W,"1","3","5"} with usb
// {"5","7"} gives {"5",W,"1","3"}; "7" is skipped because it is not in the list.
std::vector<std::string> SearchOrder(const std::vector<std::string>& portList,
                                     const std::vector<std::string>& usbSerialPorts) {
  std::vector<std::string> order;
  auto add = [&](const std::string& entry) {
    if (std::find(order.begin(), order.end(), entry) == order.end()) order.push_back(entry);
  };
  for (const auto& usb : usbSerialPorts)
    if (std::find(portList.begin(), portList.end(), usb) != portList.end()) add(usb);
  for (const auto& entry : portList) add(entry);
  return order;
}

// The starting choice is Tablet PC (0) when Tablet PC devices are allowed, and Wintab (3)
// otherwise, with Tablet PC hidden. Only when Wintab is allowed can the device name override it: a
// name containing "epad" gives 1, and one containing "topaz" gives 2. When Wintab is not allowed,
// the other three choices are hidden and the choice is not changed.
TWintabChoice WintabChoiceFor(const std::string& name, bool useWintab, bool useTabletPC) {
  TWintabChoice c;
  if (useTabletPC) {
    c.Selected = 0;
  } else {
    c.Selected = 3;
    c.TabletPCVisible = false;
  }
  if (!useWintab) {
    c.OthersVisible = false;
  } else if (Contains(name, "interlink") || Contains(name, "epad") || Contains(name, "default context")) {
    c.Selected = 1;
  } else if (Contains(name, "topaz")) {
    c.Selected = 2;
  }
  return c;
}

// Any index outside 0 to 2, including -1 for no selection, gives dkWintab.
TDeviceKind KindOfWintabRadio(int index) {
  switch (index) {
    case 0: return dkTabletPC;
    case 1: return dkInterlink;
    case 2: return dkTopaz;
    default: return dkWintab;
  }
}

// Both pages are created at once. The pad-page controls, the overlay, the Wintab panel and the
// status strip start hidden, and MakeVisible and Strip switch between them later. The names given
// here are the keys that every handler uses with the view.
platform::FormSpec ConfigFormSpec(const TConfigFormInput& input) {
  platform::FormSpec spec;
  spec.caption = U16(input.DialogsCaption);
  spec.width = kConfigFormWidth;
  spec.height = kConfigFormHeight;
  spec.borderless = true;
  auto& c = spec.controls;
  c.push_back(CfgPicture("Background", 0, 0, kConfigFormWidth, kConfigFormHeight, "ConfigBackground.bmp"));
  if (input.Logo && !input.Logo->Empty()) {
    // The logo is clipped to the 419x33 area that the drag bar also covers.
    ControlSpec logo = CfgPlace("Logo", ControlKind::Image, 0, 0, std::min(input.Logo->Width(), 419),
                                std::min(input.Logo->Height(), 33));
    logo.image = *input.Logo;
    c.push_back(std::move(logo));
  }
  c.push_back(CfgPlace("DragBar", ControlKind::DragBar, 0, 0, 419, 33));
  ControlSpec close = CfgPlace("CloseImage", ControlKind::CloseImage, kConfigFormWidth - 28, 0, 28, 33);
  close.image = LoadModuleBitmap("ConfigClose.bmp");
  close.hoverImage = LoadModuleBitmap("ConfigCloseHover.bmp");
  c.push_back(std::move(close));
  if (input.CopyrightLinkImage && !input.CopyrightLinkImage->Empty()) {
    ControlSpec link = CfgPlace("LinkLogo", ControlKind::Image, 276, 225, std::min(input.CopyrightLinkImage->Width(), 175),
                                std::min(input.CopyrightLinkImage->Height(), 23));
    link.image = *input.CopyrightLinkImage;
    c.push_back(std::move(link));
  }
  TLinkLabelD6 linkLabel("LinkLabel");
  ControlSpec linkSpec = linkLabel.Spec(280, 228, 168, 18, U16(input.CopyrightLinkText));
  // Without link text the label is hidden, and the constructor sets no link target.
  linkSpec.visible = !input.CopyrightLinkText.empty();
  linkSpec.fontSize = kCfgSmallFont;
  c.push_back(std::move(linkSpec));
  // Its text is filled in by Shown from the library version.
  ControlSpec version = CfgPlace("VersionLabel", ControlKind::Label, 356, 176, 92, 18);
  version.bold = true;
  version.color = kCfgWhite;
  version.middle = true;
  c.push_back(std::move(version));
  // The start page.
  c.push_back(CfgPicture("SettingsPicture", 0, 33, 449, 137, "ConfigSettings.bmp"));
  ControlSpec title = CfgPlace("SettingsTitle", ControlKind::Label, 226, 48, 220, 34, ConfigText(11));
  title.bold = true;
  c.push_back(std::move(title));
  c.push_back(CfgPlace("SettingsType", ControlKind::Label, 226, 84, 220, 27, ConfigText(15)));
  // This placeholder matches the default of SettingsLabelsOf and is replaced in Shown.
  c.push_back(CfgPlace("SettingsPort", ControlKind::Label, 226, 112, 220, 18, u"Com: 0"));
  // Two lines where a language needs them.
  ControlSpec search = CfgPlace("StartSearch", ControlKind::Button, 4, 48, 215, 44, ConfigText(12));
  search.fontSize = kCfgSmallFont;
  c.push_back(std::move(search));
  ControlSpec manual = CfgPlace("Manual", ControlKind::Button, 4, 100, 215, 30, ConfigText(14));
  manual.fontSize = kCfgSmallFont;
  c.push_back(std::move(manual));
  // The pad page.
  ControlSpec ports = CfgPlace("ComboBox1", ControlKind::Choice, 60, 48, 137, 24);
  // Wide enough for the Wintab entry in the language shown and any port number.
  ports.sizingItems = {ConfigText(2), kWidestPortEntry};
  ports.visible = false;
  c.push_back(std::move(ports));
  ControlSpec types = CfgPlace("ComboBox2", ControlKind::Choice, 60, 82, 137, 24);
  types.items = BaseTypeItems();
  types.selection = ptNoPad;
  types.visible = false;
  c.push_back(std::move(types));
  for (int i = 0; i < kIdentityBoxes; ++i) {
    // The boxes are disabled output fields that only display the identity bytes written by
    // ShowPID.
    ControlSpec box = CfgPlace("", ControlKind::Output, 60 + 28 * i, 114, 25, 20);
    box.name = BoxName(i);
    box.enabled = false;
    box.visible = false;
    c.push_back(std::move(box));
  }
  ControlSpec check = CfgPlace("Button1", ControlKind::Button, 60, 138, 137, 25, ConfigText(5));
  check.visible = false;
  c.push_back(std::move(check));
  // The canvas is registered with the same kTestAreaWidth x kTestAreaHeight size when a test
  // starts.
  ControlSpec area = CfgPlace("Image1", ControlKind::CanvasImage, 226, 47, kTestAreaWidth, kTestAreaHeight);
  area.visible = false;
  c.push_back(std::move(area));
  ControlSpec test = CfgPlace("Button2", ControlKind::Button, 228, 138, 217, 25, ConfigText(6));
  test.visible = false;
  test.enabled = false;
  c.push_back(std::move(test));
  // Covers the port and type controls while a pad check runs. CheckPadClick writes the waiting
  // message into it.
  ControlSpec overlay = CfgPlace("Panel2", ControlKind::Panel, 2, 47, 217, 116);
  overlay.visible = false;
  c.push_back(std::move(overlay));
  ControlSpec wintab = CfgPlace("WintabPanel", ControlKind::RadioGroup, 2, 171, 351, 25);
  wintab.items = RadioItems();
  // Index 3 is Wintab in RadioItems.
  wintab.selection = 3;
  wintab.visible = false;
  c.push_back(std::move(wintab));
  // Image6 and Label9 form the status strip that Strip shows; MakeVisible hides both again.
  ControlSpec strip = CfgPicture("Image6", 0, 132, kConfigFormWidth, 38, "ConfigStatus.bmp");
  strip.visible = false;
  c.push_back(std::move(strip));
  ControlSpec status = CfgPlace("Label9", ControlKind::Label, 4, 133, kConfigFormWidth - 8, 36);
  status.visible = false;
  status.middle = true;
  status.fontSize = kCfgSmallFont;
  c.push_back(std::move(status));
  ControlSpec ok = CfgPlace("BtnOK", ControlKind::Button, 0, 196, 224, 25, ConfigText(8));
  // OK stays disabled until a selection becomes valid.
  ok.enabled = false;
  c.push_back(std::move(ok));
  c.push_back(CfgPlace("BtnCancel", ControlKind::Button, 224, 196, 227, 25, ConfigText(9)));
  return spec;
}

TSettingsLabels SettingsLabelsOf(const std::string& settings) {
  // These defaults are kept when no settings string is given or it does not parse.
  TSettingsLabels labels{ConfigText(15), u"Com: 0", {}};
  TParamStrParser parser;
  if (settings.empty() || !parser.Parse(settings)) return labels;
  const std::string& type = parser.DeviceTypeStr;
  if (WintabKinds.Contains(parser.Params.Kind)) {
    // For Wintab kinds the type label drops the first 8 characters of the type string, so a type
    // string of 8 characters or fewer shows as empty, and the port shows the Wintab entry's text.
    labels.Type = U16(type.size() > 8 ? type.substr(8) : std::string());
    labels.Port = ConfigText(2);
  } else {
    labels.Type = U16(type);
    // For a serial device with port 3 this gives "Com: 3".
    labels.Port = U16("Com: " + std::to_string(parser.Params.PortNumber));
  }
  labels.PID = parser.Params.DeviceID;
  return labels;
}

TPVConfigForm::TPVConfigForm(TConfigFormInput input)
    : TPVConfigFormBase(input.ParentWindow, input.DisableParent), FInput(std::move(input)) {
  // FormCreate: the link target from the branding.
  if (!FInput.CopyrightLinkText.empty()) FLink.SetHREF(FInput.CopyrightLinkText);
}

TPVConfigForm::~TPVConfigForm() { FWorker.Close(); }

platform::ModalResult TPVConfigForm::ShowModal() {
  // CreateParams gets the spec before it is shown, so it can adjust it.
  platform::FormSpec spec = ConfigFormSpec(FInput);
  CreateParams(spec);
  // Shown without the toolkit's modal loop, so that its window is known to
  // the boxes and the pad-ID window that must stay above it.
  std::shared_ptr<platform::ShownForm> form = platform::ShowForm(spec, *this);
  // Without a form the dialog counts as cancelled, and FSettingsOut is left untouched.
  if (!form) {
    Log("TPVConfigForm.ShowModal: no display; cancelled.");
    return platform::ModalResult::Cancel;
  }
  SetWindow(form->WindowId());
  // Blocks until the form closes. The result comes from the Close call in Ok or Cancel.
  form->Closed().Wait(platform::kInfinite);
  SetWindow(0);
  return form->Result();
}

// Runs fn on FWorker through Call. The callers' lambdas write results into locals captured by
// reference and read them after Driver returns. A std::exception is logged under the given name
// and gives false; callers that ignore the result keep whatever default they set before the call.
// Other exception types are not caught here.
bool TPVConfigForm::Driver(const char* what, std::function<void()> fn) {
  try {
    FWorker.Call(std::move(fn));
    return true;
  } catch (const std::exception& e) {
    Log(std::string("TPVConfigForm.") + what + ": exception. " + e.what());
  }
  return false;
}

void TPVConfigForm::Shown(FormView& view) {
  // Every handler checks FView, which Closed clears again, so callbacks that arrive before Shown
  // or after Closed do nothing.
  FView = &view;
  FLink.Attach(&view);
  view.SetText("VersionLabel", VersionLabelText(platform::LibraryVersion()));
  // Resets the search state, so the first search of each showing enumerates the ports again.
  FSearchPortList.clear();
  PadFoundInSearch = false;
  view.SetImage("Image1", TestPicture(false));
  const TSettingsLabels labels = SettingsLabelsOf(FInput.SettingsIn);
  view.SetText("SettingsType", labels.Type);
  view.SetText("SettingsPort", labels.Port);
  // The stored identity is taken only when settings were passed in; otherwise FPID keeps its
  // value.
  if (!FInput.SettingsIn.empty()) FPID = labels.PID;
  view.SetText("StartSearch", ConfigText(12));
  view.SetText("Manual", ConfigText(14));
  view.SetText("Button1", ConfigText(5));
  view.SetText("Button2", ConfigText(6));
  view.SetText("BtnOK", ConfigText(8));
  view.SetText("BtnCancel", ConfigText(9));
  // The dialog opens on the start page.
  MakeVisible(false);
  FPorts.clear();
  // Until doComList runs, the port list holds only the Wintab entry, and only when either kind of
  // tablet is allowed.
  if (FInput.UseWintabDevices || FInput.UseTabletPCDevices) FPorts.push_back(WintabEntry());
  std::vector<std::u16string> items;
  for (const auto& p : FPorts) items.push_back(U16(p));
  view.SetItems("ComboBox1", items);
}

void TPVConfigForm::MakeVisible(bool value) {
  if (!FView) return;
  FormView& v = *FView;
  // The pad page and the start page are always shown opposite to each other. Opening the pad page
  // also refreshes OK from FSelectionValid.
  for (const char* name : {"Image1", "Button1", "Button2", "ComboBox1", "ComboBox2"}) v.SetVisible(name, value);
  for (int i = 0; i < kIdentityBoxes; ++i) v.SetVisible(BoxName(i), value);
  for (const char* name : {"StartSearch", "Manual", "SettingsPicture", "SettingsTitle", "SettingsType", "SettingsPort"})
    v.SetVisible(name, !value);
  if (value) SetOkEnabled(FSelectionValid);
  v.SetVisible("Image6", false);
  v.SetVisible("Label9", false);
}

std::string TPVConfigForm::PortEntry(int index) const {
  // Out-of-range indexes, including -1 for no selection, give an empty entry.
  return index >= 0 && size_t(index) < FPorts.size() ? FPorts[size_t(index)] : std::string();
}

bool TPVConfigForm::IsWintabEntry(int index) const {
  // Index 0 is the Wintab entry only under the same condition that made Shown and doComList put it
  // first in FPorts.
  return (FInput.UseWintabDevices || FInput.UseTabletPCDevices) && index == 0 && !FPorts.empty();
}

int32_t TPVConfigForm::SelectedPort() const {
  const int index = FView ? FView->Selection("ComboBox1") : -1;
  if (index < 0 || IsWintabEntry(index)) return 0;
  const std::string entry = PortEntry(index);
  int32_t port = 0;
  // Only the digits of the entry count, so "COM12" gives 12 and "3" gives 3. A number above 999
  // gives 0, like the Wintab entry or no selection, which matches the three-digit widest entry.
  for (char ch : entry) {
    if (!std::isdigit(static_cast<unsigned char>(ch))) continue;
    port = port * 10 + (ch - '0');
    if (port > 999) return 0;
  }
  return port;
}

void TPVConfigForm::doComList() {
  std::vector<std::string> ports;
  // When enumeration fails, ports stays empty and the list holds at most the Wintab entry.
  Driver("doComList", [&] { ports = CallService("EnumPorts", WindowServices().EnumPorts); });
  if (ports.size() > kPortListMax) ports.resize(kPortListMax);
  FPorts.clear();
  if (FInput.UseWintabDevices || FInput.UseTabletPCDevices) FPorts.push_back(WintabEntry());
  for (const auto& p : ports) FPorts.push_back(p);
  if (!FView) return;
  std::vector<std::u16string> items;
  for (const auto& p : FPorts) items.push_back(U16(p));
  FView->SetItems("ComboBox1", items);
  // The lists are first reset to the first entry and ptNoPad, and then a still-valid earlier
  // choice is restored on top of that.
  FView->SetSelection("ComboBox1", 0);
  FView->SetSelection("ComboBox2", ptNoPad);
  if (FSelectionValid) {
    // A pad found before stays chosen in the lists.
    const std::string entry =
        WintabKinds.Contains(FSelected.Kind) ? FPorts.front() : std::to_string(FSelected.PortNumber);
    const auto at = std::find(FPorts.begin(), FPorts.end(), entry);
    if (at != FPorts.end()) {
      FView->SetSelection("ComboBox1", int(at - FPorts.begin()));
      FView->SetSelection("ComboBox2", FCheckedType >= 0 ? FCheckedType : ptNoPad);
    } else {
      FSelectionValid = false;
    }
  }
  // Refreshes TypeHasID and the Test button for the selections just set.
  CheckPad();
}

void TPVConfigForm::CheckPad() {
  if (!FView) return;
  const int type = FView->Selection("ComboBox2");
  // The range check guards the kPadTypeNames index. ptNoPad, no selection and any index past
  // ptSignature give false.
  TypeHasID = type >= ptOrad && type <= ptSignature && PadTypeHasID(kPadTypeNames[type]);
  CheckTest();
}

void TPVConfigForm::CheckTest() {
  if (!FView) return;
  const int type = FView->Selection("ComboBox2");
  // Test is enabled only for a real pad type while not busy. Choosing no pad, or nothing at all,
  // also ends a test that is running.
  if (type > ptNoPad) {
    FView->SetEnabled("Button2", !FBusy);
  } else {
    if (FTestRunning) EndUP();
    FView->SetEnabled("Button2", false);
  }
}

void TPVConfigForm::ShowPID() {
  if (!FView) return;
  // An identity that is not valid, or one whose bytes are all zero, shows three dots in each box.
  // Otherwise each box shows a byte in decimal, so {1,2,3,4,5} shows as "1" to "5".
  const TPadId shown = FIdentityValid ? FPID : TPadId{};
  const bool blank = std::all_of(shown.begin(), shown.end(), [](uint8_t b) { return b == 0; });
  for (int i = 0; i < kIdentityBoxes; ++i)
    FView->SetText(BoxName(i), blank ? std::u16string(3, kHiddenDigit) : U16(std::to_string(shown[size_t(i)])));
}

void TPVConfigForm::EndPadCheck() {
  ShowPID();
  if (!FView) return;
  FView->SetVisible("Panel2", false);
  // The Wintab panel stays visible only while a tablet name is known.
  FView->SetVisible("WintabPanel", !FTabletName.empty());
  FView->SetEnabled("Button1", true);
  FView->SetEnabled("ComboBox1", true);
}

void TPVConfigForm::ApplySerialType(const std::string& typeStr) {
  // Rebuilds the serial selection from the type string and the port parsed from ComboBox1, using
  // the TypeHasID that CheckPad worked out.
  FSelected = SerialTypeParams(typeStr, SelectedPort(), TypeHasID);
  // The lambda publishes a copy of the selection, not FSelected itself.
  const TDeviceParams published = FSelected;
  Driver("ApplySerialType",
         [&] { CallService("PublishConfiguredParams", WindowServices().PublishConfiguredParams, published); });
}

// Served, and ended by a close.
void TPVConfigForm::Delay(uint32_t ms) {
  // Cancel, Closing and Closed set FStop, which ends the wait early. Nothing waits at all once
  // closing has started.
  if (!FClosing) platform::WaitServing(FStop, ms);
}

void TPVConfigForm::SetOkEnabled(bool enabled) {
  // FOkEnabled records whether OK should be enabled; the button is actually enabled only while not
  // busy, and SetBusy applies the stored value again.
  FOkEnabled = enabled;
  if (FView) FView->SetEnabled("BtnOK", enabled && !FBusy);
}

void TPVConfigForm::SetBusy(bool busy) {
  FBusy = busy;
  if (!FView) return;
  // Busy disables every input except Cancel. Clearing busy lets CheckTest decide the Test button
  // again.
  for (const char* name : {"StartSearch", "Manual", "ComboBox1", "ComboBox2", "Button1", "WintabPanel"})
    FView->SetEnabled(name, !busy);
  FView->SetEnabled("BtnOK", FOkEnabled && !busy);
  if (busy)
    FView->SetEnabled("Button2", false);
  else
    CheckTest();
}

void TPVConfigForm::Strip(const std::u16string& text, uint32_t color) {
  if (!FView) return;
  FView->SetVisible("Image6", true);
  FView->SetVisible("Label9", true);
  FView->SetColor("Label9", color);
  FView->SetText("Label9", text);
}

std::u16string TPVConfigForm::ProbeText(const std::string& entry) const {
  // The Wintab entry is shown as it stands, and a port as "Com " plus its entry, followed on a new
  // line by the localized PadIDstr text.
  const bool wintab = entry == WintabEntry();
  return (wintab ? U16(entry) : U16("Com " + entry)) + u"\n" + GetLV(u"PadIDstr");
}

void TPVConfigForm::ManualConfiguration() {
  // Like the other actions, it is ignored while a probe or search is running.
  if (FBusy || !FView) return;
  FView->SetVisible("WintabPanel", FInput.UseWintabDevices || FInput.UseTabletPCDevices);
  Strip(ConfigText(23), kCfgBlue);
  FView->SetEnabled("StartSearch", false);
  FView->SetEnabled("Manual", false);
  // The blue strip stays up only while doComList enumerates the ports.
  doComList();
  FView->SetVisible("Image6", false);
  FView->SetVisible("Label9", false);
  // After enumeration, the Wintab panel is shown only for a valid selection with a known tablet
  // name.
  FView->SetVisible("WintabPanel", FSelectionValid && !FTabletName.empty());
  ShowPID();
  MakeVisible(true);
}

// A serial port's probe: true when a pad answered (and, with an identity, gave it).
bool TPVConfigForm::ProbeSerial(int32_t port, bool inSearch) {
  std::string answer;
  if (FClosing) return false;
  // FStop is cleared so that an earlier stop does not end this probe. It is passed to CheckCom so
  // that Cancel can interrupt it.
  FStop.Reset();
  if (!Driver("CheckCom", [&] {
        answer = CallService("CheckCom", WindowServices().CheckCom, uint8_t(port), &FStop);
      }))
    return false;
  if (ConfigWindowCancelled() || FClosing) return false;
  const int type = PadTypeOfAnswer(answer);
  // During a search a port with no answer leaves the earlier find alone. A manual check clears the
  // selection and the identity.
  if (type == ptNoPad) {
    if (!inSearch) {
      FView->SetSelection("ComboBox2", ptNoPad);
      CheckedTypeStr = answer;
      FCheckedType = ptNoPad;
      FSelectionValid = false;
      FIdentityValid = false;
      CheckPad();
    }
    return false;
  }
  const bool hasID = PadTypeHasID(kPadTypeNames[type]);
  TDeviceParams candidate = SerialTypeParams(answer, port, hasID);
  TDeviceParams before{};
  TPadId pid{};
  bool identified = true;
  // The service is switched to the candidate before the identity is read: the current params are
  // saved, then the port, the type and the candidate params are set. Pads without an identity get
  // a reset ID instead.
  Driver("GetPID", [&] {
    const auto& s = WindowServices();
    before = CallService("ReadConfiguredParams", s.ReadConfiguredParams);
    CallService("SetCom", s.SetCom, uint8_t(port));
    CallService("SetPadType", s.SetPadType, answer);
    CallService("PublishConfiguredParams", s.PublishConfiguredParams, candidate);
    if (hasID) {
      identified = CallService("GetPID", s.GetPID, pid);
    } else {
      CallService("ResetPID", s.ResetPID);
    }
    // Outside a search, a refused identity still counts as a find, with a zero identity and
    // FIdentityValid false.
    if (!identified && inSearch) {
      // A refused identity: the selection and the configured device stay as they were.
      CallService("PublishConfiguredParams", s.PublishConfiguredParams, before);
      CallService("SetPID", s.SetPID, FIdentityValid ? FPID : TPadId{});
    }
  });
  if (FClosing) return false;
  if (!identified && inSearch) return false;
  CheckedTypeStr = answer;
  FCheckedType = type;
  FTabletName.clear();
  FView->SetItems("ComboBox2", BaseTypeItems());
  FView->SetSelection("ComboBox2", type);
  CheckPad();
  FSelected = candidate;
  FPID = identified ? pid : TPadId{};
  // An identity is valid only for a pad type that has one and only when it was read successfully.
  FIdentityValid = identified && hasID;
  FSelectionValid = true;
  return true;
}

bool TPVConfigForm::ProbeWintab(bool inSearch) {
  TWindowTabletProbe probe;
  if (!Driver("ProbeWintab", [&] {
        const auto& s = WindowServices();
        // The port code is set before the probe.
        CallService("SetCom", s.SetCom, uint8_t(2));
        probe = CallService("ProbeWintab", s.ProbeWintab);
      }))
    return false;
  if (FClosing || ConfigWindowCancelled()) return false;
  // A tablet that is absent, or whose Wintab ID or device name contains "pennavox", counts as no
  // tablet.
  if (!probe.Present || Contains(probe.WintabID, "pennavox") || Contains(probe.DeviceName, "pennavox")) {
    if (inSearch) return false;  // a probe's miss leaves an earlier find chosen
    FTabletName.clear();
    FView->SetItems("ComboBox2", BaseTypeItems());
    FView->SetSelection("ComboBox2", ptNoPad);
    FView->SetVisible("WintabPanel", false);
    CheckPad();
    return false;
  }
  // On a find, the tablet becomes the selection with an empty identity, and its kind is read from
  // the radio choice that ShowWintabPanel has just set.
  ShowWintabPanel(probe.DeviceName);
  Driver("ResetPID", [&] { CallService("ResetPID", WindowServices().ResetPID); });
  FPID = {};
  FIdentityValid = false;
  ShowPID();
  FSelected = {};
  FSelected.Kind = KindOfWintabRadio(FView->Selection("WintabPanel"));
  FSelected.PortNumber = 0;
  FSelected.DeviceName = probe.DeviceName;
  CheckedTypeStr = probe.DeviceName;
  FCheckedType = ptTablet;
  FSelectionValid = true;
  return true;
}

void TPVConfigForm::ShowWintabPanel(const std::string& name) {
  FTabletName = name;
  // The tablet's name is appended after the pad types and selected as ptTablet. Tablets have no
  // identity.
  auto items = BaseTypeItems();
  items.push_back(U16(name));
  FView->SetItems("ComboBox2", items);
  FView->SetSelection("ComboBox2", ptTablet);
  TypeHasID = false;
  FView->SetEnabled("Button2", !FBusy);
  const TWintabChoice choice = WintabChoiceFor(name, FInput.UseWintabDevices, FInput.UseTabletPCDevices);
  auto radios = RadioItems();
  // A hidden choice keeps its place empty.
  if (!choice.TabletPCVisible) radios[0].clear();
  if (!choice.OthersVisible) radios[1].clear(), radios[2].clear(), radios[3].clear();
  FView->SetItems("WintabPanel", radios);
  FView->SetSelection("WintabPanel", choice.Selected);
  FView->SetVisible("WintabPanel", true);
}

void TPVConfigForm::CheckPadClick() {
  if (FBusy || !FView) return;
  FormView& v = *FView;
  const int index = v.Selection("ComboBox1");
  if (index < 0) return;
  // Busy for the whole check, so clicks and list changes are ignored while the probe runs.
  SetBusy(true);
  // The clear-screen setting is switched off during the probe and switched back on afterwards,
  // even when the form is closing.
  Driver("ClearScreenEnabled", [] { CallService("ClearScreenEnabled", WindowServices().ClearScreenEnabled, false); });
  v.SetText("Panel2", ProbeText(PortEntry(index)) + u"!\n" + GetLV(u"Pwait"));
  v.SetVisible("Panel2", true);
  if (FTestRunning) EndUP();
  // The pause before the probe ends early on a close.
  Delay(kCheckPauseMs);
  if (!FClosing) {
    if (IsWintabEntry(index)) {
      ProbeWintab(false);
    } else {
      v.SetVisible("WintabPanel", false);
      FTabletName.clear();
      ProbeSerial(SelectedPort(), false);
      // A serial pad that was found is published again after the probe.
      if (FSelectionValid && FSelected.Kind == dkPennavox) {
        const TDeviceParams published = FSelected;
        Driver("ApplySerialType",
               [&] { CallService("PublishConfiguredParams", WindowServices().PublishConfiguredParams, published); });
      }
    }
  }
  Driver("ClearScreenEnabled", [] { CallService("ClearScreenEnabled", WindowServices().ClearScreenEnabled, true); });
  // After a close the controls are not restored, since the view is going away.
  if (FClosing) return;
  SetBusy(false);
  EndPadCheck();
  SetOkEnabled(FSelectionValid);
}

void TPVConfigForm::AutomaticSearch() {
  if (FBusy || !FView) return;
  FormView& v = *FView;
  if (FTestRunning) EndUP();
  Strip(ConfigText(23), kCfgBlue);
  SetBusy(true);
  // Clears a cancellation left over from earlier, so that it cannot stop this search.
  ConfigWindowCancelled() = false;
  // The port list is rebuilt only when no find is pending. After a find the next click goes on
  // from the entry after it; for example, a find at entry 1 of 3 sets FResumeAt to 2, so the next
  // search probes only entry 2.
  if (!PadFoundInSearch) {
    doComList();
    std::vector<std::string> usb;
    Driver("ListUsbSerialPorts", [&] { usb = CallService("ListUsbSerialPorts", WindowServices().ListUsbSerialPorts); });
    FSearchPortList = SearchOrder(FPorts, usb);
    FResumeAt = 0;
  }
  PadFoundInSearch = false;
  if (FSearchPortList.empty()) {
    NoPadFound();
    return;
  }
  for (size_t i = FResumeAt; i < FSearchPortList.size(); ++i) {
    if (ConfigWindowCancelled() || FClosing) return;
    const std::string entry = FSearchPortList[i];
    Strip(ProbeText(entry) + u"! " + GetLV(u"Pwait"), kCfgBlack);
    const auto at = std::find(FPorts.begin(), FPorts.end(), entry);
    // Search entries come from FPorts, so the lookup finds them. The entry is selected in
    // ComboBox1 so that SelectedPort and IsWintabEntry read it.
    const int index = int(at - FPorts.begin());
    const bool wintab = IsWintabEntry(index);
    bool found = false;
    v.SetSelection("ComboBox1", index);
    if (wintab) {
      found = ProbeWintab(true);
      if (found) {
        // The start-page labels name the pad found, not the stored settings.
        v.SetText("SettingsType", U16(FTabletName));
        v.SetText("SettingsPort", ConfigText(2));
      }
    } else {
      found = ProbeSerial(SelectedPort(), true);
      if (found) {
        v.SetText("SettingsType", U16(CheckedTypeStr));
        v.SetText("SettingsPort", U16("Com: " + std::to_string(FSelected.PortNumber)));
      }
    }
    if (ConfigWindowCancelled() || FClosing) return;
    if (found) {
      PadFoundInSearch = true;
      FEverFound = true;
      FFoundEntry = index;
      FResumeAt = i + 1;
      ReportFound(wintab);
      return;
    }
    // Once something has been found, a later miss shows the red message while the search goes on.
    if (FEverFound) Strip(ConfigText(17), kCfgRed);
  }
  // With an earlier find, the next click starts past the end, probes nothing and goes straight to
  // NoPadFound, which selects that find again.
  FResumeAt = FSearchPortList.size();
  // Past the end: the list is used again only after a find.
  PadFoundInSearch = FEverFound;
  NoPadFound();
}

void TPVConfigForm::ReportFound(bool wintab) {
  FormView& v = *FView;
  SetBusy(false);
  EndPadCheck();
  // The start page stays, its labels naming the pad found, so that the
  // search can go on; "Manual pad configuration" opens the pad page on it.
  const std::u16string what = wintab ? ConfigText(2) : U16(CheckedTypeStr);
  Strip(what + u" - " + ConfigText(16), kCfgGreen);
  // Changes the search button's text after a find, while the user stays on the start page.
  v.SetText("StartSearch", ConfigText(13));
  SetOkEnabled(true);
}

void TPVConfigForm::NoPadFound() {
  FormView& v = *FView;
  SetBusy(false);
  if (FEverFound) {
    // The last find stays chosen: the user may still press OK.
    v.SetSelection("ComboBox1", FFoundEntry);
    // OK follows the saved selection, since probes with no answer during the search leave it in
    // place.
    Strip(ConfigText(17), kCfgRed);
    SetOkEnabled(FSelectionValid);
    return;
  }
  Strip(ConfigText(18), kCfgRed);
  platform::MessageRequest box;
  box.caption = U16(FInput.DialogsCaption);
  box.text = ConfigText(19);
  box.icon = platform::MessageIcon::Warning;
  // The warning box is owned by the form's window, so it stays above it. Unless the form was
  // closed meanwhile, the dialog is cancelled after the box.
  box.owner = Window();
  platform::ShowMessage(box);
  if (!FClosing) Cancel();
}

void TPVConfigForm::ManualSelectionChanged() {
  if (!FView) return;
  const int type = FView->Selection("ComboBox2");
  const int portIndex = FView->Selection("ComboBox1");
  // Any change by hand drops the identity that was read, because it belonged to the pad that was
  // probed.
  FIdentityValid = false;
  if (type == ptTablet) {
    // A tablet is valid only when the Wintab entry is chosen and a tablet name is known.
    FSelectionValid = !FTabletName.empty() && IsWintabEntry(portIndex);
    if (FSelectionValid) {
      FSelected.Kind = KindOfWintabRadio(FView->Selection("WintabPanel"));
      FSelected.DeviceName = FTabletName;
      CheckedTypeStr = FTabletName;
    }
  } else if (type > ptNoPad && portIndex >= 0 && !IsWintabEntry(portIndex) && SelectedPort() > 0) {
    // The probe's full answer is kept while the type is unchanged, so its LCD and version marks
    // still reach SerialTypeParams. A new type uses the list's own name.
    if (type != FCheckedType) {
      CheckedTypeStr = kPadTypeNames[type];
      FCheckedType = type;
    }
    ApplySerialType(CheckedTypeStr);
    FSelectionValid = true;
  } else {
    FSelectionValid = false;
  }
  SetOkEnabled(FSelectionValid);
  ShowPID();
}

void TPVConfigForm::Changed(FormView&, std::string_view control) {
  // Changes are ignored while a probe or search is running.
  if (FBusy) return;
  if (control == "ComboBox2") {
    // CheckPad runs first so that ApplySerialType uses TypeHasID for the newly chosen type.
    CheckPad();
    ManualSelectionChanged();
  } else if (control == "ComboBox1") {
    ManualSelectionChanged();
  } else if (control == "WintabPanel" && WintabKinds.Contains(FSelected.Kind)) {
    // Switching the radio choice changes only the kind of a Wintab selection.
    FSelected.Kind = KindOfWintabRadio(FView->Selection("WintabPanel"));
  }
}

void TPVConfigForm::PublishTabletParams() {
  TDeviceParams tablet{};
  tablet.Kind = KindOfWintabRadio(FView->Selection("WintabPanel"));
  tablet.PortNumber = 0;
  tablet.DeviceName = FTabletName;
  // The kind chosen on the panel decides the port code passed to SetCom.
  const uint8_t code = WintabPortOfKind(tablet.Kind);
  Driver("StartTest", [&] {
    const auto& s = WindowServices();
    CallService("SetCom", s.SetCom, code);
    CallService("SetPadType", s.SetPadType, std::string("wintab"));
    CallService("PublishConfiguredParams", s.PublishConfiguredParams, tablet);
  });
}

void TPVConfigForm::StartTest() {
  FormView& v = *FView;
  const int index = v.Selection("ComboBox1");
  const bool wintab = IsWintabEntry(index) && !FTabletName.empty();
  v.SetImage("Image1", TestPicture(true));
  v.Redraw("Image1");
  if (wintab) {
    PublishTabletParams();
    // Timer2 keeps the tablet's screen region up to date while the test runs. FRegion is reset so
    // that the first SendRegion always sends.
    FTimer2 = v.StartTimer(kConfigTimer2Ms, [this] { Timer2Timer(); });
    FRegion = {};
    SendRegion();
  } else {
    const uint8_t port = uint8_t(SelectedPort());
    const std::string type = CheckedTypeStr.empty() ? std::string(kPadTypeNames[ptNoPad]) : CheckedTypeStr;
    // A valid selection is published as it stands; otherwise the params are built from the checked
    // type, or from the no-pad name when nothing was checked.
    const TDeviceParams published = FSelectionValid ? FSelected : SerialTypeParams(type, port, TypeHasID);
    Driver("StartTest", [&] {
      const auto& s = WindowServices();
      CallService("SetCom", s.SetCom, port);
      CallService("SetPadType", s.SetPadType, type);
      CallService("PublishConfiguredParams", s.PublishConfiguredParams, published);
    });
  }
  const PVCanvas* canvas = v.Canvas("Image1");
  const TPadId pid = FIdentityValid ? FPID : TPadId{};
  // Running from here on: a Stop clicked while the start waits for the
  // worker ends the test once the start is done (the worker runs in order).
  FTestRunning = true;
  bool started = false;
  Driver("StartTest", [&] {
    const auto& s = WindowServices();
    CallService("RegisterCanvas", s.RegisterCanvas, canvas, kTestAreaWidth, kTestAreaHeight);
    started = CallService("StartRead", s.StartRead);
    if (started) {
      CallService("SetPID", s.SetPID, pid);
    } else {
      CallService("UnregisterCanvas", s.UnregisterCanvas);
    }
  });
  // When reading does not start, the canvas has already been unregistered on the worker.
  if (!started) {
    // No test runs: the button, the picture and the timers stay as they were.
    FTestRunning = false;
    Log("TPVConfigForm.StartTest: the capture did not start.");
    if (FTimer2 != 0) v.StopTimer(FTimer2);
    FTimer2 = 0;
    if (FClosing) return;
    v.SetImage("Image1", TestPicture(false));
    v.Redraw("Image1");
    Strip(ConfigText(18), kCfgRed);
    return;
  }
  if (FClosing || !FTestRunning) return;  // closed or stopped meanwhile
  // Timer1 is started only when the test is still running once the start has finished.
  FTimer1 = v.StartTimer(kConfigTimer1Ms, [this] { Timer1Timer(); });
  v.SetText("Button2", ConfigText(7));
}

void TPVConfigForm::StopTimers() {
  if (FView) {
    if (FTimer1 != 0) FView->StopTimer(FTimer1);
    if (FTimer2 != 0) FView->StopTimer(FTimer2);
  }
  FTimer1 = FTimer2 = 0;
}

void TPVConfigForm::EndUP() {
  // Returns at once when no test is running, so EndUP can be called again safely from CheckTest,
  // the clicks and Closed.
  if (!FTestRunning) return;
  FTestRunning = false;
  // The timers are stopped before the capture ends, so no tick posts a frame take after StopRead.
  StopTimers();
  if (FView) FView->SetText("Button2", ConfigText(6));
  Driver("EndUP", [] {
    const auto& s = WindowServices();
    CallService("UnregisterCanvas", s.UnregisterCanvas);
    CallService("StopRead", s.StopRead);
  });
  if (FView) {
    FView->SetImage("Image1", TestPicture(false));
    FView->Redraw("Image1");
  }
  Driver("EndUP", [] { CallService("ClearBioData", WindowServices().ClearBioData); });
}

void TPVConfigForm::Timer1Timer() {
  // Ticks that were already queued when the test ended do nothing.
  if (!FTestRunning) return;
  // The frames are taken off the window thread; the ink comes through the canvas.
  FWorker.Post([] {
    const auto& s = WindowServices();
    while (CallService("FramesAvailable", s.FramesAvailable)) CallService("GetFrame", s.GetFrame);
  });
  if (FView) FView->Redraw("Image1");
}

void TPVConfigForm::SendRegion() {
  if (!FView) return;
  const platform::Rect r = FView->ScreenRect("Image1");
  // Sends only when the area has moved or changed size, for example after the window is dragged.
  if (r.x == FRegion.x && r.y == FRegion.y && r.width == FRegion.width && r.height == FRegion.height) return;
  FRegion = r;
  // Called, not posted: a post is dropped while the test's frame take is pending.
  Driver("SetWintabRegion", [r] {
    // The region is passed as left, top, right, bottom: x 100, y 50, width 200, height 80 gives
    // 100, 50, 300, 130.
    CallService("SetWintabRegion", WindowServices().SetWintabRegion, r.x, r.y, r.x + r.width, r.y + r.height);
  });
}

void TPVConfigForm::Timer2Timer() {
  if (FTestRunning) SendRegion();
}

void TPVConfigForm::TestClick() {
  if (FBusy || !FView) return;
  // Button2 toggles: it stops a running test, and otherwise starts one only for a real pad type.
  if (FTestRunning) {
    EndUP();
    return;
  }
  if (FView->Selection("ComboBox2") <= ptNoPad) return;
  StartTest();
}

void TPVConfigForm::Ok() {
  // OK needs the button to be enabled, nothing running and a valid selection; a double-click is
  // held to the same conditions.
  if (!FOkEnabled || FBusy || !FSelectionValid) return;
  TDeviceParams out = FSelected;
  if (WintabKinds.Contains(out.Kind)) {
    // Without a view the kind falls back to index 3, which is dkWintab.
    out.Kind = KindOfWintabRadio(FView ? FView->Selection("WintabPanel") : 3);
    out.DeviceName = FTabletName;
    out.PortNumber = 0;
  } else {
    // The selection's own port: a later search's probes move the list's choice.
    out.DeviceName = CheckedTypeStr;
  }
  // The identity goes out only for a pad that has one and whose identity was read.
  out.DeviceID = out.HasID && FIdentityValid ? FPID : TPadId{};
  const std::string settings = DeviceParamsToParamStr(out);
  // When no settings string can be made, the form stays open.
  if (settings.empty()) {
    Log("TPVConfigForm.OK: the chosen device has no settings string.");
    return;
  }
  // The output is limited to 255 characters.
  FSettingsOut = settings.substr(0, 255);
  if (FView) FView->Close(platform::ModalResult::Ok);
}

void TPVConfigForm::Cancel() {
  // The cancellation flag and FStop end any probe or search in progress. The output falls back to
  // NoPadSettings when a pad is being configured, and otherwise to the settings passed in.
  ConfigWindowCancelled() = true;
  FStop.Set();
  FSettingsOut = FInput.InConfigurePad ? std::string(NoPadSettings) : FInput.SettingsIn;
  FClosing = true;
  if (FView) FView->Close(platform::ModalResult::Cancel);
}

void TPVConfigForm::Clicked(FormView& view, std::string_view control) {
  (void)view;
  // Cancel always works, while every other click is ignored once closing has started.
  if (control == "BtnCancel") {
    Cancel();
  } else if (FClosing) {
  } else if (control == "LinkLabel") {
    FLink.Click();
  } else if (control == "StartSearch") {
    AutomaticSearch();
  } else if (control == "Manual") {
    ManualConfiguration();
  } else if (control == "Button1") {
    CheckPadClick();
  } else if (control == "Button2") {
    TestClick();
  } else if (control == "BtnOK") {
    Ok();
  }
}

void TPVConfigForm::DoubleClicked(FormView&, std::string_view) {
  // A double-click on any control tries OK, subject to Ok's own checks.
  if (!FClosing) Ok();
}

bool TPVConfigForm::CloseRequested(FormView&) {
  // A close from the window frame goes through Cancel, so the output and the stop signal are set
  // as for the Cancel button.
  Cancel();
  return true;
}

// A probe or pause in progress ends now; the form itself ends after it.
void TPVConfigForm::Closing(FormView&) {
  // Stops the work in progress while the view is still available.
  FClosing = true;
  FStop.Set();
}

void TPVConfigForm::Closed(FormView&) {
  FClosing = true;
  FStop.Set();
  // The test is ended before FView is cleared, so the canvas is unregistered and the picture reset
  // while the view still exists.
  EndUP();
  StopTimers();
  FSearchPortList.clear();
  FLink.Attach(nullptr);
  FView = nullptr;
  SetWindow(0);
}

}  // namespace pvpad
