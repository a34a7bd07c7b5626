// The configuration window's logic without a display: a view that keeps the
// controls' items and selections, recording driver services, the fake window
// thread on a manual clock.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "base/LanguageTexts.h"
#include "driver/LibraryRoot.h"
#include "model/ParamStr.h"
#include "platform/Codepage.h"
#include "platform/testing/FakeWindowThread.h"
#include "platform/testing/ManualClock.h"
#include "platform/testing/RecordingMessageSink.h"
#include "windows/ConfigForm.h"
#include "windows/ConfigWindow.h"
#include "windows/WindowServices.h"

namespace pvpad {
namespace {

// Keeps what the form sets on each control in maps keyed by control name, so tests can read
// visibility, texts, colours, items and selections back after each call. Reading a control's text
// always gives an empty string, and only "Image1" has a screen rectangle.
class ControlsView final : public platform::FormView {
 public:
  std::string Text(std::string_view) const override { return {}; }
  void SetVisible(std::string_view c, bool v) override { visible[std::string(c)] = v; }
  void SetEnabled(std::string_view c, bool e) override { enabled[std::string(c)] = e; }
  void SetBusy(bool) override {}
  void SetText(std::string_view c, const std::u16string& t) override { texts[std::string(c)] = t; }
  void SetColor(std::string_view c, uint32_t color) override { colors[std::string(c)] = color; }
  // A selection at or past the end of the new list becomes -1. For example, index 3 after a fill
  // of three entries is reset, as a list box loses a selection it no longer holds.
  void SetItems(std::string_view c, const std::vector<std::u16string>& i) override {
    items[std::string(c)] = i;
    int& s = selection[std::string(c)];
    if (s >= int(i.size())) s = -1;
  }
  // A control that was never selected or filled reports -1, the "nothing chosen" value that OK's
  // checks rely on.
  int Selection(std::string_view c) const override {
    auto at = selection.find(std::string(c));
    return at == selection.end() ? -1 : at->second;
  }
  void SetSelection(std::string_view c, int i) override { selection[std::string(c)] = i; }
  platform::Rect ScreenRect(std::string_view c) const override { return c == "Image1" ? area : platform::Rect{}; }
  const PVCanvas* Canvas(std::string_view) override { return reinterpret_cast<const PVCanvas*>(this); }
  void Close(platform::ModalResult r) override {
    closed = true;
    result = r;
  }
  // Counts each start before handing it to the base view, so a test can prove that no timer was
  // started when a capture failed.
  platform::TimerId StartTimer(uint32_t ms, std::function<void()> onTick) override {
    ++timersStarted;
    return FormView::StartTimer(ms, std::move(onTick));
  }
  // As a user picks an entry: the selection, then the form hears of it.
  void Pick(platform::FormLogic& form, const std::string& control, int index) {
    // The index is stored before Changed and Clicked run, so the form's handlers already read the
    // new entry through Selection.
    selection[control] = index;
    form.Changed(*this, control);
    form.Clicked(*this, control);
  }
  std::map<std::string, bool> visible, enabled;
  std::map<std::string, std::u16string> texts;
  std::map<std::string, uint32_t> colors;
  std::map<std::string, std::vector<std::u16string>> items;
  std::map<std::string, int> selection;
  // Image1's place on screen. The tablet region is this rectangle's corners: 500,300 to
  // 500+218,300+80, which gives "Region 500,300,718,380". The canvas registers as 218x80.
  platform::Rect area{500, 300, 218, 80};
  bool closed = false;
  // Starts as Ok, so tests check `closed` as well before trusting this value.
  platform::ModalResult result = platform::ModalResult::Ok;
  int timersStarted = 0;
};

// Driver services that answer from a table and record each call in order.
struct FakeDriver {
  // Guards `calls` only: Record and Calls take it so that a call appended from another thread and
  // a snapshot being read do not interleave.
  std::mutex lock;
  std::vector<std::string> calls;
  std::map<int, std::string> answers;  // port -> checkCom's answer ("no pad" when missing)
  // EnumPorts answers these in this order. The search visits them after any USB serial ports, so
  // with usb {"203"} the order is 203, 201, 202.
  std::vector<std::string> ports{"201", "202", "203"};
  std::vector<std::string> usb;
  // When false, GetPID leaves its output untouched and returns false. The form then treats the
  // answering pad as no pad.
  bool pidOk = true;
  bool startOk = true;
  // GetPID copies this out. With it, a find at port 201 is written as "001002003004005201...":
  // five three-digit identity fields, then the port.
  TPadId pid{1, 2, 3, 4, 5};
  TWindowTabletProbe tablet;
  // ReadConfiguredParams returns whatever was published last, so the form can read the configured
  // device back and publish it again after a probe.
  TDeviceParams published{};

  void Record(std::string call) {
    std::scoped_lock hold(lock);
    calls.push_back(std::move(call));
  }
  std::vector<std::string> Calls() {
    std::scoped_lock hold(lock);
    return calls;
  }
  // `rfind(prefix, 0) == 0` is a starts-with test. It filters a snapshot, so the lock is not held
  // while copying.
  std::vector<std::string> CallsStarting(const std::string& prefix) {
    std::vector<std::string> out;
    for (const auto& c : Calls())
      if (c.rfind(prefix, 0) == 0) out.push_back(c);
    return out;
  }
  // Each function captures `this`, so this driver must outlive the services made from it. The
  // fixture declares `services` after `driver`, so the services are destroyed first.
  TWindowServices Services() {
    TWindowServices s;
    s.SetCom = [this](uint8_t p) { Record("SetCom " + std::to_string(p)); };
    // The stop event is ignored here. A port with no table entry answers "no pad", which the form
    // reads as ptNoPad.
    s.CheckCom = [this](uint8_t p, platform::Event*) {
      Record("CheckCom " + std::to_string(p));
      auto at = answers.find(p);
      return at == answers.end() ? std::string("no pad") : at->second;
    };
    s.SetPadType = [this](const std::string& t) { Record("SetPadType " + t); };
    s.EnumPorts = [this] { return ports; };
    s.ListUsbSerialPorts = [this] { return usb; };
    s.GetPID = [this](TPadId& out) {
      Record("GetPID");
      if (pidOk) out = pid;
      return pidOk;
    };
    s.ResetPID = [this] { Record("ResetPID"); };
    // Only the identity's first byte is recorded, so pid {1,2,3,4,5} shows as "SetPID 1".
    s.SetPID = [this](const TPadId& p) { Record("SetPID " + std::to_string(p[0])); };
    s.ReadConfiguredParams = [this] { return published; };
    s.PublishConfiguredParams = [this](const TDeviceParams& p) {
      // Records the kind as its number, e.g. "Publish 1 ZPad USB", so tests can check which kind
      // was published.
      Record("Publish " + std::to_string(int(p.Kind)) + " " + p.DeviceName);
      published = p;
    };
    s.StartRead = [this] {
      Record("StartRead");
      return startOk;
    };
    s.StopRead = [this] { Record("StopRead"); };
    s.RegisterCanvas = [this](const PVCanvas*, int32_t w, int32_t h) {
      Record("RegisterCanvas " + std::to_string(w) + "x" + std::to_string(h));
    };
    s.UnregisterCanvas = [this] { Record("UnregisterCanvas"); };
    // Never offers a frame, so a running test draws nothing and needs no frame data.
    s.FramesAvailable = [] { return false; };
    s.GetFrame = [] { return TDataFrame{}; };
    s.ClearBioData = [this] { Record("ClearBioData"); };
    s.ClearScreenEnabled = [this](bool e) { Record(std::string("ClearScreenEnabled ") + (e ? "1" : "0")); };
    s.ProbeWintab = [this] {
      Record("ProbeWintab");
      return tablet;
    };
    s.SetWintabRegion = [this](int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
      Record("Region " + std::to_string(x1) + "," + std::to_string(y1) + "," + std::to_string(x2) + "," +
             std::to_string(y2));
    };
    return s;
  }
};

class ConfigFormLogic : public testing::Test {
 protected:
  // English texts make ConfigText(n) match the strings compared below. The library root is
  // installed for each test and removed in TearDown.
  void SetUp() override {
    SetLanguage("gb");
    InstallLibraryRoot(&root);
  }
  void TearDown() override { InstallLibraryRoot(nullptr); }
  // Every form gets the caption "Pad Driver", which the message boxes carry. The form is shown on
  // the shared view before it is returned.
  std::unique_ptr<TPVConfigForm> Make(TConfigFormInput in = {}) {
    in.DialogsCaption = "Pad Driver";
    auto form = std::make_unique<TPVConfigForm>(std::move(in));
    form->Shown(view);
    return form;
  }
  // Runs what falls due on the fake window thread for `ms` of the manual clock.
  void Pass(uint32_t ms) {
    // One millisecond per step, running due work after each. A timer due at any millisecond
    // therefore fires at that point, e.g. Pass(5) lets a first tick of 5 ms or less run.
    for (uint32_t i = 0; i < ms; ++i) {
      clock.Advance(1);
      thread.RunPending();
    }
  }
  int PortIndex(const std::string& entry) {
    const auto& items = view.items["ComboBox1"];
    for (size_t i = 0; i < items.size(); ++i)
      if (items[i] == std::u16string(entry.begin(), entry.end())) return int(i);
    return -1;
  }

  // Each Scoped* member follows the object it installs. It is built after that object and
  // destroyed before it, so nothing stays installed that points at a destroyed member.
  TLibraryRoot root;
  platform::ManualClock clock;
  platform::ScopedClock useClock{clock};
  platform::FakeWindowThread thread;
  platform::ScopedWindowThread useThread{thread};
  platform::RecordingMessageSink sink;
  platform::ScopedMessageSink useSink{sink};
  FakeDriver driver;
  ScopedWindowServices services{driver.Services()};
  ControlsView view;
};

// The record of a serial type and its settings string, written out by hand.
struct SerialTypeCase {
  const char* type;
  bool lcd, hasID;
  int32_t version;
  const char* settings;  // at port 202, no identity
};

TEST(ConfigFormTypes, ASerialTypeGivesItsRecordAndSettingsString) {
  const SerialTypeCase cases[] = {
      {"ZPad USB LCD V3", true, true, 3, "000000000000000202ZPad USB LCD V3"},
      {"KQ Pad USB", false, true, 1, "000000000000000202KQ Pad USB"},
      {"oradR Pad S LCD V2", true, false, 2, "000000000000000202oradR Pad S LCD V2"},
      {"Signature Device LCD V4", true, false, 4, "000000000000000202Signature Device LCD V4"},
      {"oradR Pad USB", false, false, 1, "000000000000000202oradR Pad USB"},
      {"zpad lcd v4 v2", true, true, 2, "000000000000000202zpad lcd v4 v2"},  // V2 is tested first
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.type);
    // The answer's pad type decides hasID through its name. "zpad lcd v4 v2" still has the ZPad
    // type by its first four characters, so it has an ID.
    const bool hasID = PadTypeHasID(kPadTypeNames[PadTypeOfAnswer(c.type)]);
    EXPECT_EQ(hasID, c.hasID);
    const TDeviceParams p = SerialTypeParams(c.type, 202, hasID);
    EXPECT_EQ(p.Kind, dkPennavox);
    EXPECT_EQ(p.HasLCD, c.lcd);
    EXPECT_EQ(p.DeviceVersion, c.version);
    EXPECT_EQ(p.OEMType, 1);
    // With no identity given, the string is fifteen zeros (five three-digit fields), then the port
    // "202", then the type name as given.
    EXPECT_EQ(DeviceParamsToParamStr(p), c.settings);
  }
}

TEST(ConfigFormTypes, CheckAnswersSelectThePadTypeByTheirFirstFourCharacters) {
  const std::pair<const char*, int> cases[] = {
      {"ZPad USB", ptZPad},          {"zpad", ptZPad},           {"KQ Pad USB", ptKQ},
      {"kq pad", ptKQ},              {"oradR Pad USB", ptOrad},  {"orad", ptOrad},
      {"no pad", ptNoPad},           {"Signature Device", ptSignature},
      {"Unknown answer", ptSignature}, {"KQPad", ptSignature},  // no prefix matches
  };
  // Only the first four characters count, in any case. "KQPad" starts "KQPa", not "KQ P", so like
  // any unmatched answer it gives ptSignature. "no pad" gives ptNoPad.
  for (const auto& [answer, type] : cases) EXPECT_EQ(PadTypeOfAnswer(answer), type) << answer;
}

TEST(ConfigFormTypes, TheSearchOrderPutsUsbSerialPortsFirstEachOnce) {
  const std::vector<std::string> list{"Wintab device", "1", "5", "7", "9"};
  // USB serial ports present in the list come first, in USB order and each once ("12" is not in
  // the list and is dropped). The rest keep list order without repeats, and an empty list stays
  // empty.
  EXPECT_EQ(SearchOrder(list, {"7", "12", "5", "7"}),
            (std::vector<std::string>{"7", "5", "Wintab device", "1", "9"}));
  EXPECT_EQ(SearchOrder({"1", "1", "2"}, {}), (std::vector<std::string>{"1", "2"}));
  EXPECT_TRUE(SearchOrder({}, {"3"}).empty());
}

TEST(ConfigFormTypes, TheWintabPanelFollowsTheAllowedDevicesAndTheName) {
  struct Case {
    const char* name;
    bool wintab, tabletPC;
    bool tabletVisible, othersVisible;
    int selected;
  } cases[] = {
      {"Wacom Intuos", true, true, true, true, 0},
      {"Wacom Intuos", true, false, false, true, 3},
      {"Wacom Intuos", false, true, true, false, 0},
      {"Interlink ePad", true, false, false, true, 1},
      {"EPAD-ink", true, true, true, true, 1},
      {"Default Context", true, false, false, true, 1},
      {"TOPAZ SignatureGem", true, false, false, true, 2},
      {"Topaz", false, true, true, false, 0},  // the keywords need Wintab devices
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.name) + (c.wintab ? " wintab" : "") + (c.tabletPC ? " tabletpc" : ""));
    // While Wintab is allowed, a keyword in the name picks radio 1 or 2. Without a keyword the
    // pick is 0 when tablet PC is allowed, else 3. Without Wintab only the tablet PC radio shows,
    // and 0 is picked.
    const TWintabChoice choice = WintabChoiceFor(c.name, c.wintab, c.tabletPC);
    EXPECT_EQ(choice.TabletPCVisible, c.tabletVisible);
    EXPECT_EQ(choice.OthersVisible, c.othersVisible);
    EXPECT_EQ(choice.Selected, c.selected);
  }
  // The radio's index gives the kind that OK writes: 0 to 3, in the order shown.
  EXPECT_EQ(KindOfWintabRadio(0), dkTabletPC);
  EXPECT_EQ(KindOfWintabRadio(1), dkInterlink);
  EXPECT_EQ(KindOfWintabRadio(2), dkTopaz);
  EXPECT_EQ(KindOfWintabRadio(3), dkWintab);
}

TEST(ConfigFormTypes, TheVersionLabelDropsAThirdNumberOfZero) {
  // A third number of 0 is dropped; the fourth number never shows.
  EXPECT_EQ(VersionLabelText({2, 7, 0, 11}), u"Version 2.7");
  EXPECT_EQ(VersionLabelText({2, 7, 3, 11}), u"Version 2.7.3");
}

TEST_F(ConfigFormLogic, TheSearchTriesUsbSerialPortsFirstAndOkGivesTheFoundPad) {
  driver.usb = {"203"};
  driver.answers[202] = "oradR Pad USB";
  auto form = Make();
  form->AutomaticSearch();
  // The search stops at the first port that answers, so 203 is not tried a second time after 202.
  EXPECT_EQ(driver.CallsStarting("CheckCom"), (std::vector<std::string>{"CheckCom 203", "CheckCom 201", "CheckCom 202"}));
  EXPECT_TRUE(form->OkEnabled());
  EXPECT_EQ(view.colors["Label9"], 0x00008000u) << "green";
  EXPECT_EQ(view.texts["Label9"], u"oradR Pad USB - " + ConfigText(16));
  EXPECT_EQ(view.texts["StartSearch"], ConfigText(13));
  // UseWintabDevices is off by default, so no tablet is probed and the port list holds only the
  // three ports.
  EXPECT_TRUE(driver.CallsStarting("ProbeWintab").empty()) << "Wintab not allowed: not probed";
  EXPECT_EQ(view.items["ComboBox1"].size(), 3u) << "nor listed";
  form->Clicked(view, "BtnOK");
  EXPECT_TRUE(view.closed);
  EXPECT_EQ(view.result, platform::ModalResult::Ok);
  // The answer's pad type has no identity, so the string is fifteen zeros, port "202" and the
  // answer.
  EXPECT_EQ(form->ConfigSettingsOut(), "000000000000000202oradR Pad USB");
}

TEST_F(ConfigFormLogic, SearchForMorePadsResumesAfterTheFindAndKeepsItAtTheEnd) {
  driver.answers[201] = "KQ Pad USB";
  driver.answers[202] = "no pad";
  auto form = Make();
  form->AutomaticSearch();
  ASSERT_TRUE(form->OkEnabled());
  EXPECT_EQ(driver.CallsStarting("GetPID").size(), 1u);
  // The second search resumes after the found port 201, tries 202 and 203, and keeps the earlier
  // find as the result for OK.
  form->AutomaticSearch();  // "Search for more pads"
  EXPECT_EQ(driver.CallsStarting("CheckCom"),
            (std::vector<std::string>{"CheckCom 201", "CheckCom 202", "CheckCom 203"}));
  EXPECT_TRUE(sink.Shown().empty()) << "no box after an earlier find";
  EXPECT_FALSE(view.closed);
  EXPECT_EQ(view.colors["Label9"], 0x000000FFu) << "red";
  EXPECT_EQ(view.texts["Label9"], ConfigText(17));
  EXPECT_TRUE(form->OkEnabled());
  form->Clicked(view, "BtnOK");
  EXPECT_EQ(form->ConfigSettingsOut(), "001002003004005201KQ Pad USB") << "the pad found, with its identity";
}

// The first answer at 201 is published as kind 1 to ask for its identity. The refused GetPID makes
// it no pad, the earlier configured device is published back, and 203's answer, which needs no
// identity, becomes the result.
TEST_F(ConfigFormLogic, ARefusedIdentityCountsAsNoPadAndTheSearchGoesOn) {
  driver.answers[201] = "ZPad USB";
  driver.answers[203] = "oradR Pad USB";
  driver.pidOk = false;
  driver.published.DeviceName = "configured before";
  auto form = Make();
  form->AutomaticSearch();
  EXPECT_EQ(driver.CallsStarting("CheckCom").size(), 3u);
  EXPECT_EQ(driver.CallsStarting("Publish").front(), "Publish 1 ZPad USB");
  const auto publishes = driver.CallsStarting("Publish");
  EXPECT_NE(std::find(publishes.begin(), publishes.end(), "Publish 0 configured before"), publishes.end())
      << "the configured device is put back";
  form->Clicked(view, "BtnOK");
  EXPECT_EQ(form->ConfigSettingsOut(), "000000000000000203oradR Pad USB");
}

TEST_F(ConfigFormLogic, NothingFoundShowsTheBoxAndCancels) {
  for (bool inConfigure : {false, true}) {
    SCOPED_TRACE(inConfigure);
    // Each round gets a fresh view and its own message sink, so `closed`, `result` and the boxes
    // of the previous round do not carry over.
    view = ControlsView{};
    platform::RecordingMessageSink boxes;
    platform::ScopedMessageSink useBoxes(boxes);
    TConfigFormInput in;
    in.SettingsIn = "000000000000000007oradR Pad USB";
    in.InConfigurePad = inConfigure;
    auto form = Make(in);
    form->AutomaticSearch();
    ASSERT_EQ(boxes.Shown().size(), 1u);
    EXPECT_EQ(boxes.Shown()[0].caption, u"Pad Driver");
    EXPECT_EQ(boxes.Shown()[0].text, ConfigText(19));
    EXPECT_TRUE(view.closed);
    EXPECT_EQ(view.result, platform::ModalResult::Cancel);
    // While configuring a pad, Cancel answers NoPadSettings; otherwise the given string comes back
    // unchanged.
    EXPECT_EQ(form->ConfigSettingsOut(), inConfigure ? std::string(NoPadSettings) : in.SettingsIn);
    EXPECT_TRUE(ConfigWindowCancelled());
  }
}

TEST_F(ConfigFormLogic, OkIsEnabledOnlyForAValidChoice) {
  // Without Wintab the list is 201, 202, 203, so entry 1 is port 202 and entry 0 is 201, which
  // answers "no pad".
  driver.answers[202] = "oradR Pad USB";
  struct Case {
    const char* what;
    int port;  // the entry's index
    int type;
    bool check;
    bool ok;
  } cases[] = {
      {"nothing chosen", -1, -1, false, false},
      {"manual no pad", 1, ptNoPad, false, false},
      {"manual port and type", 1, ptOrad, false, true},
      {"found pad", 1, -1, true, true},
      {"no pad answer", 0, -1, true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    view = ControlsView{};
    auto form = Make();
    form->ManualConfiguration();
    // The manual page always starts with OK disabled, whatever was chosen before.
    EXPECT_FALSE(form->OkEnabled());
    if (c.port >= 0) view.Pick(*form, "ComboBox1", c.port);
    if (c.type >= 0) view.Pick(*form, "ComboBox2", c.type);
    if (c.check) form->CheckPadClick();
    EXPECT_EQ(form->OkEnabled(), c.ok);
    EXPECT_EQ(view.enabled["BtnOK"], c.ok);
    form->DoubleClicked(view, "Background");
    EXPECT_EQ(view.closed, c.ok) << "a double click is OK only when OK is enabled";
    if (c.ok) {
      // A checked pad gives its answer as the name; a manual choice gives the type list's name for
      // the chosen type.
      EXPECT_EQ(form->ConfigSettingsOut(), c.check ? "000000000000000202oradR Pad USB"
                                                   : "000000000000000202oradRPad / oradPad ");
    }
    // Closing ends this round's form before the next one is made on a fresh view.
    form->Closed(view);
  }
}

// A test whose capture does not start runs no test: the canvas goes again, no
// timer ticks, the button and the picture stay, the red strip says why.
TEST_F(ConfigFormLogic, ATestWhoseCaptureDidNotStartShowsTheStripAndNoTest) {
  driver.answers[202] = "ZPad USB";
  driver.startOk = false;
  auto form = Make();
  form->ManualConfiguration();
  view.Pick(*form, "ComboBox1", 1);
  form->CheckPadClick();
  const std::u16string button = view.texts["Button2"];
  // Clearing the record and the timer count leaves only what TestClick does for the comparison
  // below.
  driver.calls.clear();
  view.timersStarted = 0;
  form->TestClick();
  EXPECT_FALSE(form->TestRunning());
  // Port, type, publish and canvas come before StartRead. A failed start unregisters the canvas
  // and sends no SetPID.
  EXPECT_EQ(driver.Calls(), (std::vector<std::string>{"SetCom 202", "SetPadType ZPad USB", "Publish 1 ZPad USB",
                                                      "RegisterCanvas 218x80", "StartRead", "UnregisterCanvas"}));
  EXPECT_EQ(view.timersStarted, 0);
  EXPECT_EQ(view.texts["Button2"], button);
  EXPECT_NE(view.texts["Button2"], ConfigText(7));
  EXPECT_EQ(view.texts["Label9"], ConfigText(18));
  EXPECT_EQ(view.colors["Label9"], 0x000000FFu);
  EXPECT_TRUE(view.visible["Label9"]);
  form->Closed(view);
  EXPECT_TRUE(driver.CallsStarting("StopRead").empty()) << "no test to stop";
}

TEST_F(ConfigFormLogic, TheTestStartsAndStopsInItsOrder) {
  driver.answers[202] = "ZPad USB";
  auto form = Make();
  form->ManualConfiguration();
  view.Pick(*form, "ComboBox1", 1);
  form->CheckPadClick();
  driver.calls.clear();
  form->TestClick();
  ASSERT_TRUE(form->TestRunning());
  EXPECT_EQ(driver.Calls(), (std::vector<std::string>{"SetCom 202", "SetPadType ZPad USB", "Publish 1 ZPad USB",
                                                      "RegisterCanvas 218x80", "StartRead", "SetPID 1"}));
  EXPECT_EQ(view.texts["Button2"], ConfigText(7));
  driver.calls.clear();
  form->TestClick();
  EXPECT_FALSE(form->TestRunning());
  // Stopping reverses the start: the canvas goes first, then the read stops, then the captured
  // data is cleared.
  EXPECT_EQ(driver.Calls(), (std::vector<std::string>{"UnregisterCanvas", "StopRead", "ClearBioData"}));
  EXPECT_EQ(view.texts["Button2"], ConfigText(6));
  // "no pad" and closing stop a running test.
  for (const char* way : {"no pad", "close"}) {
    SCOPED_TRACE(way);
    form->TestClick();
    ASSERT_TRUE(form->TestRunning());
    driver.calls.clear();
    if (std::string(way) == "no pad")
      view.Pick(*form, "ComboBox2", ptNoPad);
    else
      form->Closed(view);
    EXPECT_FALSE(form->TestRunning());
    EXPECT_EQ(driver.CallsStarting("StopRead").size(), 1u);
    if (std::string(way) == "no pad") {
      EXPECT_FALSE(view.enabled["Button2"]);
      view.Pick(*form, "ComboBox2", ptZPad);
    }
  }
}

TEST_F(ConfigFormLogic, AFoundTabletIsTestedWithItsRegionAndOkGivesTheRadiosKind) {
  driver.tablet = {true, "WINTAB_SPEC 1.1", "Topaz SigLite"};
  TConfigFormInput in;
  in.UseWintabDevices = true;
  auto form = Make(in);
  form->AutomaticSearch();
  // With Wintab allowed, the tablet entry is first in the list and answers at once, so no serial
  // port is checked.
  EXPECT_TRUE(driver.CallsStarting("CheckCom").empty()) << "the tablet is the list's first entry here";
  ASSERT_TRUE(form->OkEnabled());
  EXPECT_EQ(view.selection["WintabPanel"], 2) << "Topaz by its name";
  EXPECT_EQ(view.items["ComboBox2"].back(), u"Topaz SigLite");
  driver.calls.clear();
  form->TestClick();
  // The tablet is tested through port 4, and its kind is published as 5.
  EXPECT_EQ(driver.CallsStarting("SetCom"), (std::vector<std::string>{"SetCom 4"}));
  EXPECT_EQ(driver.CallsStarting("Publish"), (std::vector<std::string>{"Publish 5 Topaz SigLite"}));
  Pass(5);
  // The first region follows within 5 ms of the start. It is Image1's rectangle as x1,y1,x2,y2.
  EXPECT_EQ(driver.CallsStarting("Region"), (std::vector<std::string>{"Region 500,300,718,380"}));
  view.area.x += 40;  // the window was dragged
  // A timer period later the region follows the moved window: 500+40=540 and 718+40=758.
  Pass(kConfigTimer2Ms + 5);
  EXPECT_EQ(driver.CallsStarting("Region").back(), "Region 540,300,758,380");
  form->TestClick();
  view.Pick(*form, "WintabPanel", 3);
  // OK takes the kind from the radio picked last (3), not the one the name chose, and names the
  // device after "Wintab: ".
  form->Ok();
  EXPECT_EQ(form->ConfigSettingsOut(), "000000000000000003Wintab: Topaz SigLite");
}

// The Wintab entry of the port list in a language with letters beyond ASCII,
// on the start page and after the manual page filled the list again.
TEST_F(ConfigFormLogic, TheWintabEntryKeepsItsLettersInEveryLanguage) {
  // A language other than English; the entry must equal that language's ConfigText(2) both when
  // the form opens and after the manual page refills the list.
  SetLanguage("d");
  TConfigFormInput in;
  in.UseWintabDevices = true;
  auto form = Make(in);
  ASSERT_FALSE(view.items["ComboBox1"].empty());
  EXPECT_EQ(view.items["ComboBox1"][0], ConfigText(2));
  form->ManualConfiguration();
  ASSERT_FALSE(view.items["ComboBox1"].empty());
  EXPECT_EQ(view.items["ComboBox1"][0], ConfigText(2));
  // Sets English back for the rest of the test's teardown.
  SetLanguage("gb");
}

TEST_F(ConfigFormLogic, APennavoxInterfaceCountsAsNoTablet) {
  // A probe with the test's name in either its ID or its device name, in any case, and an empty
  // probe: each leaves OK disabled and shows the one nothing-found box.
  for (const auto& probe : {TWindowTabletProbe{true, "PENNAVOX virtual", "Tablet"},
                            TWindowTabletProbe{true, "WINTAB", "pennavox pen"}, TWindowTabletProbe{}}) {
    SCOPED_TRACE(probe.WintabID + "/" + probe.DeviceName);
    view = ControlsView{};
    platform::RecordingMessageSink boxes;
    platform::ScopedMessageSink useBoxes(boxes);
    driver.tablet = probe;
    TConfigFormInput in;
    in.UseTabletPCDevices = true;
    auto form = Make(in);
    form->AutomaticSearch();
    EXPECT_FALSE(form->OkEnabled());
    EXPECT_EQ(boxes.Shown().size(), 1u);
  }
}

TEST_F(ConfigFormLogic, CancelDuringAProbeEndsTheSearchAndAsksTheProbeToStop) {
  platform::Event* stop = nullptr;
  std::unique_ptr<TPVConfigForm> form;
  TWindowServices s = driver.Services();
  // Replaces the check so that a Cancel click posted to the window thread must be served while the
  // search waits. The probe's stop event is expected to be non-null.
  s.CheckCom = [&](uint8_t, platform::Event* e) {
    stop = e;
    // The user's click, served inside the search's wait on the window thread.
    thread.Post([&] { form->Clicked(view, "BtnCancel"); });
    // A slow port: only the stop event ends it early.
    if (!e->Wait(10000)) ADD_FAILURE() << "the probe was not stopped";
    return std::string("no pad");
  };
  // These services replace the fixture's for this test only, and are removed before the fixture's
  // are.
  ScopedWindowServices use(std::move(s));
  form = Make();
  form->AutomaticSearch();
  EXPECT_TRUE(view.closed);
  EXPECT_EQ(view.result, platform::ModalResult::Cancel);
  ASSERT_NE(stop, nullptr);
  EXPECT_TRUE(sink.Shown().empty()) << "no box after Cancel";
}

}  // namespace
}  // namespace pvpad

namespace pvpad {
namespace {

// The start page shows the settings string it was given, whatever the
// configured pad: a Wintab name from its ninth character with "Wintab
// device", a HID name without its ids, else "Com: " and the string's port.
TEST_F(ConfigFormLogic, TheStartPageNamesTheGivenSettingsTypeAndPort) {
  struct Case {
    const char* settings;
    std::u16string type, port;
    TPadId pid;
  };
  const Case cases[] = {
      {"033067101007025005ZPad USB V3", u"ZPad USB V3", u"Com: 5", {33, 67, 101, 7, 25}},
      {"000000000000000004Wintab: Topaz Virtual 7", u"Topaz Virtual 7", u"Wintab device", {}},
      {"000000000000000001HID: vireoGlyph V3 (2A9E/0103/0000/123456789)", u"HID: vireoGlyph V3", u"Com: 1", {}},
      {"", u"No pad", u"Com: 0", {}},
      {"12345", u"No pad", u"Com: 0", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.settings);
    const TSettingsLabels labels = SettingsLabelsOf(c.settings);
    EXPECT_EQ(platform::Utf16ToUtf8(labels.Type), platform::Utf16ToUtf8(c.type));
    EXPECT_EQ(platform::Utf16ToUtf8(labels.Port), platform::Utf16ToUtf8(c.port));
    EXPECT_EQ(labels.PID, c.pid);
  }
  // The window shows the given string's, not the configured pad's.
  TConfigFormInput in;
  in.SettingsIn = "000000000000000004Wintab: Topaz Virtual 7";
  // The configured pad points at serial port 7, but the labels must still come from SettingsIn.
  in.Configured.Kind = dkPennavox;
  in.Configured.PortNumber = 7;
  auto form = Make(in);
  EXPECT_EQ(platform::Utf16ToUtf8(view.texts["SettingsType"]), "Topaz Virtual 7");
  EXPECT_EQ(platform::Utf16ToUtf8(view.texts["SettingsPort"]), "Wintab device");
  form->Closed(view);
}

}  // namespace
}  // namespace pvpad
