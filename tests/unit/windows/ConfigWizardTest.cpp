// The configuration wizard's logic without a display: a recording view stands
// for the controls, a scripted driver for the pad search and the identity
// exchange; the search's events come from a thread of their own through the
// window thread, as the real search's do.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "LogRecorder.h"
#include "base/LanguageTexts.h"
#include "model/DeviceNameOverride.h"
#include "platform/Codepage.h"
#include "platform/testing/FakeWindowThread.h"
#include "platform/testing/ManualClock.h"
#include "platform/testing/RecordingMessageSink.h"
#include "windows/ConfigWizard.h"

namespace pvpad {
namespace {

using platform::ModalResult;

// Unlike the form's view, it holds one item list and one selection for every control, since only
// the pad list box fills them. Text reads back what was set, converted to UTF-8.
class WizardView final : public platform::FormView {
 public:
  std::string Text(std::string_view c) const override {
    auto it = texts.find(std::string(c));
    return it == texts.end() ? std::string() : platform::Utf16ToUtf8(it->second);
  }
  void SetVisible(std::string_view c, bool v) override { visible[std::string(c)] = v; }
  void SetEnabled(std::string_view c, bool e) override { enabled[std::string(c)] = e; }
  void SetBusy(bool) override {}
  void SetText(std::string_view c, const std::u16string& t) override { texts[std::string(c)] = t; }
  void SetColor(std::string_view c, uint32_t color) override { colors[std::string(c)] = color; }
  void SetBounds(std::string_view c, platform::Rect r) override { bounds[std::string(c)] = r; }
  void SetItems(std::string_view, const std::vector<std::u16string>& i) override {
    items = i;
    if (selection >= int(items.size())) selection = -1;
  }
  int Selection(std::string_view) const override { return selection; }
  void SetSelection(std::string_view, int index) override { selection = index; }
  void Focus(std::string_view c) override { focused = std::string(c); }
  void Close(ModalResult r) override {
    ++closes;
    result = r;
  }
  // Shown and enabled, as a user sees a button that can be pressed.
  bool Active(const std::string& c) { return visible[c] && enabled[c]; }
  std::string TextOf(const std::string& c) const { return Text(c); }

  std::map<std::string, bool> visible, enabled;
  std::map<std::string, std::u16string> texts;
  std::map<std::string, uint32_t> colors;
  std::map<std::string, platform::Rect> bounds;
  std::vector<std::u16string> items;
  int selection = -1;
  std::string focused;
  // Counts Close calls, so a test can tell a single close from a second one.
  int closes = 0;
  ModalResult result = ModalResult::Cancel;
};

// Raises the counter it is given when made and lowers it when destroyed. searchesAlive returning
// to 0 proves that every search object was destroyed.
class FakeSearch final : public TWizardSearch {
 public:
  explicit FakeSearch(int& alive) : alive_(alive) { ++alive_; }
  ~FakeSearch() override { --alive_; }

 private:
  int& alive_;
};

class ScriptedDriver final : public TWizardDriver {
 public:
  // Keeps each request and its event callbacks in order, so a test can later fire the events of
  // any search, including one already freed.
  std::unique_ptr<TWizardSearch> StartSearch(const TWizardSearchRequest& request, TWizardSearchEvents e) override {
    requests.push_back(request);
    events.push_back(std::move(e));
    return std::make_unique<FakeSearch>(searchesAlive);
  }
  void FreeSearch(std::unique_ptr<TWizardSearch> search) override {
    ++frees;
    search.reset();
  }
  // Records the params the wizard asks an identity for and answers identityResult; a false answer
  // acts as a cancelled exchange.
  bool GetDeviceID(const TDeviceParams& params, uint64_t) override {
    identityAsked.push_back(params);
    return identityResult;
  }
  void ResetPID() override { ++resets; }
  TPadId ReadPID() override { return pid; }
  void SetOEMType(uint8_t oem) override { oemType = oem; }
  TDeviceKindSet AllowedKinds() override { return allowed; }

  std::vector<TWizardSearchRequest> requests;
  std::vector<TWizardSearchEvents> events;
  int searchesAlive = 0, frees = 0, resets = 0;
  std::vector<TDeviceParams> identityAsked;
  bool identityResult = true;
  // In a settings string these print in decimal as "033067101007025" (0x21=33, 0x43=67, 0x65=101,
  // 7, 0x19=25).
  TPadId pid{0x21, 0x43, 0x65, 0x07, 0x19};
  // Stays -1 until SetOEMType is called, so a test can tell that a failed exchange set no OEM
  // type.
  int oemType = -1;
  TDeviceKindSet allowed = AllDeviceKinds;
};

// HID params at port 0. Kind 9 with pid 0x0103 and serial "123456789" is written as "...HID:
// vireoGlyph V3 (2A9E/0103/0000/123456789)".
TDeviceParams Hid(int kind, uint32_t pid, const std::string& serial, const std::string& name = "vireoGlyph V3") {
  TDeviceParams p;
  p.Kind = TDeviceKind(kind);
  p.PortNumber = 0;
  p.DeviceName = name;
  p.HID_VID = 0x2A9E;
  p.HID_PID = pid;
  p.UniqueID = serial;
  p.DeviceVersion = 0x215;
  return p;
}

// A serial pad with an identity and OEM type 2; its glyph follows DeviceVersion (1 gives IDB_V1, 2
// gives IDB_V2).
TDeviceParams Serial(int port, const std::string& name = "ZPad USB V3", int version = 3) {
  TDeviceParams p;
  p.Kind = dkPennavox;
  p.PortNumber = port;
  p.DeviceName = name;
  p.HasID = true;
  p.DeviceVersion = version;
  p.OEMType = 2;
  return p;
}

TDeviceKindSet Kinds(std::initializer_list<int> kinds) {
  TDeviceKindSet set;
  for (int k : kinds) set.Include(k);
  return set;
}

// Both ends are included: KindRange(1, 17) holds the 17 kinds 1 to 17.
TDeviceKindSet KindRange(int from, int to) {
  TDeviceKindSet set;
  for (int k = from; k <= to; ++k) set.Include(k);
  return set;
}

class ConfigWizardLogic : public testing::Test {
 protected:
  void Make(TWizardOptions options = {}) {
    // The form holds the driver by reference, so the driver member must outlive every form made
    // here.
    form = std::make_unique<TPVConfigForm2>(driver, std::move(options));
  }
  void Show() {
    if (!form) Make();
    form->Shown(view);
  }
  // The search's thread delivers through the window thread and waits there.
  void FromSearchThread(const std::function<void()>& deliver) {
    // The worker blocks in RunOnWindowThread until the window thread runs `deliver`. This thread
    // spins on RunPending until something runs, then joins. Work posted by `deliver` itself is
    // left for a later RunPending.
    std::thread search([&] { platform::RunOnWindowThread(deliver); });
    while (thread.RunPending() == 0) std::this_thread::yield();
    search.join();
  }
  const TWizardSearchEvents& Search(size_t i) { return driver.events.at(i); }
  const TWizardSearchEvents& Last() { return driver.events.back(); }
  // Reports a find on the newest search. A non-zero code marks an error find, which shows a box
  // and is not listed.
  void Found(const TDeviceParams& p, int32_t code = 0) {
    const auto& e = Last();
    FromSearchThread([&] { e.OnDeviceFound(p, code); });
  }
  void Finish() {
    const auto& e = Last();
    FromSearchThread([&] { e.OnFinish(); });
  }
  void Pass(uint32_t ms) {
    for (uint32_t i = 0; i < ms; ++i) {
      clock.Advance(1);
      thread.RunPending();
    }
    // The extra run serves work posted by the last tick, such as the close a timer asks for.
    thread.RunPending();
  }
  void Press(const char* control) { form->Clicked(view, control); }
  std::string Status() { return view.TextOf("SimpleStatus"); }
  static std::string En(int index) { return platform::Utf16ToUtf8(ConfigText(index)); }

  platform::ManualClock clock;
  platform::ScopedClock useClock{clock};
  platform::FakeWindowThread thread;
  platform::ScopedWindowThread useThread{thread};
  platform::RecordingMessageSink sink;
  platform::ScopedMessageSink useSink{sink};
  ScriptedDriver driver;
  WizardView view;
  std::unique_ptr<TPVConfigForm2> form;
};

TEST_F(ConfigWizardLogic, TheFirstPageWaitsForNextAndAutoSearchPressesItAtOnce) {
  // No search starts before Next. With AutoSearch set, the form presses Next itself on show, which
  // makes the shared driver's second request.
  Show();
  EXPECT_EQ(view.TextOf("SimpleCaption"), "Signature device installation");
  EXPECT_EQ(view.TextOf("SimpleTextField"),
            "If you use an external signature device, connect it to your computer now before you continue. Press "
            "\"Next\" to continue.");
  EXPECT_TRUE(view.Active("BitBtnNext"));
  EXPECT_FALSE(view.enabled["BitBtnOK"]);
  EXPECT_FALSE(view.visible["Simplelable"]);
  EXPECT_TRUE(driver.requests.empty());
  Press("BitBtnNext");
  ASSERT_EQ(driver.requests.size(), 1u);
  EXPECT_EQ(view.TextOf("SimpleCaption"), "Searching signature device");
  EXPECT_EQ(view.TextOf("SimpleTextField"),
            "Your computer is searching for your signature device -\n" + platform::Utf16ToUtf8(GetLV(u"Pwait")));
  EXPECT_EQ(view.TextOf("Simplelable"), "Search in progress");
  EXPECT_EQ(Status(), "Collecting Information...");
  EXPECT_EQ(view.colors["SimpleStatus"], 0x00FF0000u) << "blue";
  EXPECT_TRUE(view.visible["BitBtnNext"]);
  EXPECT_FALSE(view.enabled["BitBtnNext"]);
  EXPECT_FALSE(view.visible["ListBoxPads"]);

  WizardView fresh;
  TWizardOptions auto_;
  auto_.AutoSearch = true;
  TPVConfigForm2 autoForm(driver, auto_);
  autoForm.Shown(fresh);
  EXPECT_EQ(driver.requests.size(), 2u) << "ConfigAutoSearch presses Next on show";
  autoForm.Closed(fresh);
}

struct PhaseCase {
  const char* name;
  TDeviceKindSet allowed;
  TDeviceKindSet firstPhase;   // empty: not searched
  TDeviceKindSet serialPhase;  // empty: never offered
};

class WizardPhases : public ConfigWizardLogic, public testing::WithParamInterface<PhaseCase> {};

TEST_P(WizardPhases, KindsOfPhaseFollowTheAllowedKindsAndSearchMoreOnlyWhenSerialPadsAreAllowed) {
  const PhaseCase& c = GetParam();
  driver.allowed = c.allowed;
  Make();
  // Only the two search phases carry kinds; the device-choice and start phases have none.
  EXPECT_EQ(form->KindsOfPhase(ssSearchHIDWintabProlific), c.firstPhase);
  EXPECT_EQ(form->KindsOfPhase(ssSearchSerial), c.serialPhase);
  EXPECT_TRUE(form->KindsOfPhase(ssSelectDevice).Empty());
  EXPECT_TRUE(form->KindsOfPhase(ssStart).Empty());
  Show();
  Press("BitBtnNext");
  // With no kind allowed, Next goes straight to the nothing-found page without starting a search.
  if (c.firstPhase.Empty() && c.serialPhase.Empty()) {
    EXPECT_TRUE(driver.requests.empty());
    EXPECT_EQ(view.TextOf("SimpleCaption"), "No signature pad has been found!");
    return;
  }
  ASSERT_EQ(driver.requests.size(), 1u);
  const TWizardSearchRequest& first = driver.requests[0];
  const bool firstSearched = !c.firstPhase.Empty();
  // The first request searches the first phase's kinds on Prolific ports. When that phase is
  // empty, the serial kinds are searched on the other ports instead.
  EXPECT_EQ(first.Kinds, firstSearched ? c.firstPhase : c.serialPhase);
  EXPECT_EQ(first.ProlificPorts, firstSearched);
  EXPECT_EQ(first.OtherPorts, !firstSearched);
  Finish();  // nothing found
  // "Search more" appears only when a first phase ran and serial kinds remain; "serial only" meets
  // both conditions with Kinds({1}) twice.
  EXPECT_EQ(view.visible["BitBtnSearchMore"], firstSearched && !c.serialPhase.Empty());
  if (firstSearched && !c.serialPhase.Empty()) {
    Press("BitBtnSearchMore");
    ASSERT_EQ(driver.requests.size(), 2u);
    EXPECT_EQ(driver.requests[1].Kinds, Kinds({1}));
    EXPECT_FALSE(driver.requests[1].ProlificPorts);
    EXPECT_TRUE(driver.requests[1].OtherPorts);
    Finish();
    EXPECT_FALSE(view.visible["BitBtnSearchMore"]) << "no phase left";
  }
}

INSTANTIATE_TEST_SUITE_P(
    AllowedKinds, WizardPhases,
    testing::Values(PhaseCase{"all", AllDeviceKinds, KindRange(1, 17), Kinds({1})},
                    PhaseCase{"hid only", KindRange(6, 17), KindRange(6, 17), {}},
                    PhaseCase{"kind 9 only", Kinds({9}), Kinds({9}), {}},
                    PhaseCase{"serial only", Kinds({1}), Kinds({1}), Kinds({1})},
                    PhaseCase{"wintab and serial", Kinds({1, 4}), Kinds({1, 4}), Kinds({1})},
                    PhaseCase{"none", Kinds({0}), {}, {}}),
    [](const testing::TestParamInfo<PhaseCase>& info) {
      std::string n = info.param.name;
      for (char& ch : n)
        if (ch == ' ') ch = '_';
      return n;
    });

TEST(ConfigWizardEntries, EntryTextsPerKind) {
  // The override keyed by vendor and product ids names `renamed` regardless of its DeviceName. It
  // is set on a global object and stays set after this test.
  globDeviceNameOverride().SetName(0x1234, 0x5678, "Host's own pad");
  TDeviceParams wintab;
  wintab.DeviceName = "PENWORKS";
  struct Case {
    TDeviceParams params;
    const char* text;
  };
  auto kind = [&](int k) {
    TDeviceParams p = wintab;
    p.Kind = TDeviceKind(k);
    return p;
  };
  TDeviceParams renamed = Hid(13, 0x5678, "S1", "  ignored  ");
  renamed.HID_VID = 0x1234;
  const Case cases[] = {
      {Serial(7), "ZPad USB V3 (COM7)"},
      {Serial(211, "oradPad"), "oradPad (COM211)"},
      {kind(2), "Tablet PC Computer (PENWORKS)"},
      {kind(3), "Interlink ePad / ePad Ink (PENWORKS)"},
      {kind(4), "Wintab device (PENWORKS)"},
      {kind(5), "Topaz (PENWORKS)"},
      {Hid(9, 0x0103, "S1", "  vireoGlyph V3 \t"), "vireoGlyph V3"},
      {renamed, "Host's own pad"},
      {kind(0), ""},
      {kind(18), ""},
  };
  // Serial pads read "name (COMn)", kinds 2 to 5 a kind prefix with the name in parentheses, HID
  // pads the name trimmed of spaces and tabs, and kinds 0 and 18 an empty text.
  for (const Case& c : cases) EXPECT_EQ(TPVConfigForm2::EntryText(c.params), c.text) << c.text;
}

TEST(ConfigWizardEntries, GlyphForKindAsATable) {
  const std::pair<int, const char*> byKind[] = {{0, ""},
                                                {2, "IDB_TABLETPC"},
                                                {3, "IDB_INTERLINK"},
                                                {4, "IDB_WINTAB"},
                                                {5, "IDB_TOPAZ"},
                                                {6, "IDB_HID"},
                                                {7, "IDB_WINTAB"},
                                                {8, "IDB_TABLETPC"},
                                                {9, "IDB_HID"},
                                                {12, "IDB_HID"},
                                                {17, "IDB_HID"},
                                                {18, ""}};
  for (const auto& [kind, glyph] : byKind) {
    TDeviceParams p;
    p.Kind = TDeviceKind(kind);
    EXPECT_EQ(TPVConfigForm2::GlyphForKind(p), glyph) << "kind " << kind;
  }
  // For the serial kind the glyph comes from DeviceVersion, not from the name.
  EXPECT_EQ(TPVConfigForm2::GlyphForKind(Serial(1, "KQ Pad", 1)), "IDB_V1");
  EXPECT_EQ(TPVConfigForm2::GlyphForKind(Serial(1, "ZPad", 2)), "IDB_V2");
}

TEST_F(ConfigWizardLogic, FindsAreFilteredErrorsShownOnceAndTheSameHidPadListedOnce) {
  Show();
  Press("BitBtnNext");
  Found(Hid(9, 0x0103, "A"));
  Found(Hid(9, 0x0103, "A"));  // the same pad again
  Found(Hid(9, 0x0103, "B"));
  TDeviceParams otherUsage = Hid(9, 0x0103, "A");
  otherUsage.HID_Usage = 2;
  Found(otherUsage);
  Found(Hid(16, 0x0216, "C"), 6);
  Found(Hid(16, 0x0216, "D"), 6);
  TDeviceParams silent;  // a port that did not answer
  silent.Kind = dkNoDevice;
  silent.DeviceName = "no pad";
  Found(silent);
  TDeviceParams beyond = Hid(9, 0x0103, "E");
  beyond.Kind = TDeviceKind(18);
  Found(beyond);
  // Kept: A, B, and A with another usage. Dropped: the repeat of A, the two error finds C and D,
  // the silent port and kind 18.
  EXPECT_EQ(form->DevicesFound.size(), 3u);
  EXPECT_EQ(view.items.size(), 3u);
  EXPECT_TRUE(view.visible["ListBoxPads"]);
  const auto boxes = sink.Shown();
  // Two finds with error code 6 give a single box.
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].caption, u"Error");
  EXPECT_EQ(boxes[0].text, u"Error code 6.");
  Finish();
  EXPECT_EQ(view.TextOf("SimpleCaption"), "More than one signature device has been found:");
  EXPECT_EQ(view.TextOf("SimpleTextField"), "Please choose the device you want to use.");
  EXPECT_EQ(Status(), "Press \"Next\" button to configure device.");
  EXPECT_FALSE(view.enabled["BitBtnNext"]);
  EXPECT_TRUE(view.visible["BitBtnSearchMore"]);
  EXPECT_TRUE(driver.identityAsked.empty()) << "several finds wait for the user";
  // A click on an entry enables Next; a double click is Next.
  view.selection = 1;
  form->Clicked(view, "ListBoxPads");
  EXPECT_TRUE(view.Active("BitBtnNext"));
  form->DoubleClicked(view, "ListBoxPads");
  ASSERT_EQ(driver.identityAsked.size(), 1u);
  EXPECT_EQ(driver.identityAsked[0].UniqueID, "B");
  EXPECT_EQ(view.TextOf("SimpleCaption"), platform::Utf16ToUtf8(ConfigText(0)));
}

TEST_F(ConfigWizardLogic, ALoneSilentPortGivesTheNothingFoundPage) {
  Show();
  Press("BitBtnNext");
  TDeviceParams silent;
  silent.Kind = dkNoDevice;
  Found(silent);
  Finish();
  // A silent port is not listed, so one silent find counts as nothing found, not as a single find
  // to take.
  EXPECT_TRUE(driver.identityAsked.empty()) << "no blank entry is chosen";
  EXPECT_EQ(view.TextOf("SimpleCaption"), "No signature pad has been found!");
}

TEST_F(ConfigWizardLogic, OneFindContinuesAloneAndOkComesOneMillisecondAfterTheFoundPageInTheQuickCheck) {
  TWizardOptions options;
  options.InFastGetDeviceSettings = true;
  Make(options);
  Show();
  Press("BitBtnNext");
  Found(Hid(9, 0x0103, "123456789"));
  const auto& e = Last();
  // Two finish reports (the check takes no lock): one press.
  size_t askedInside = 99;
  FromSearchThread([&] {
    e.OnFinish();
    e.OnFinish();
    askedInside = driver.identityAsked.size();
  });
  EXPECT_EQ(askedInside, 0u) << "the press is posted, not run inside the event";
  thread.RunPending();
  ASSERT_EQ(driver.identityAsked.size(), 1u);
  // The search is freed before the identity exchange, and no search object is left alive.
  EXPECT_EQ(driver.frees, 1) << "the search is stopped and freed before the identity";
  EXPECT_EQ(driver.searchesAlive, 0);
  EXPECT_EQ(view.TextOf("SimpleCaption"), "Congratulations!");
  EXPECT_EQ(view.TextOf("SimpleTextField"),
            "Your signature device has been found. The configuration will now be stored automatically. This window "
            "will close automatically in 5 seconds");
  EXPECT_EQ(Status(), "Press OK to save the settings of this pad.");
  EXPECT_EQ(view.TextOf("Simplelable"), "Search completed!");
  EXPECT_TRUE(view.Active("BitBtnOK"));
  EXPECT_FALSE(view.visible["BitBtnNext"]);
  // The found page places the list at y 70, one row high, and the status at y 120 with height 70.
  EXPECT_EQ(view.bounds["ListBoxPads"].y, 70);
  EXPECT_GE(view.bounds["ListBoxPads"].height, kPadRowHeight);
  EXPECT_LT(view.bounds["ListBoxPads"].height, 2 * kPadRowHeight) << "one entry";
  EXPECT_EQ(view.bounds["SimpleStatus"].y, 120);
  EXPECT_EQ(view.bounds["SimpleStatus"].height, 70);
  EXPECT_FALSE(view.enabled["ListBoxPads"]);
  EXPECT_EQ(view.closes, 0);
  // In the quick check, OK closes the window 1 ms after the found page, with Ok.
  Pass(1);
  EXPECT_EQ(view.closes, 1);
  EXPECT_EQ(view.result, ModalResult::Ok);
  EXPECT_TRUE(form->Confirmed());
  EXPECT_EQ(form->SettingsOut(), "000000000000000001HID: vireoGlyph V3 (2A9E/0103/0000/123456789)");
  // Later ticks ask no second identity.
  Pass(10);
  EXPECT_EQ(driver.identityAsked.size(), 1u);
}

TEST_F(ConfigWizardLogic, WithoutTheQuickCheckTheFoundPageStaysFiveSeconds) {
  Show();
  Press("BitBtnNext");
  Found(Hid(16, 0x0216, "X"));
  Finish();
  thread.RunPending();
  EXPECT_EQ(view.TextOf("SimpleCaption"), "Congratulations!");
  // Two milliseconds before kSaveTimerMs the window is still open; the close comes within the next
  // two.
  Pass(kSaveTimerMs - 2);
  EXPECT_EQ(view.closes, 0);
  Pass(2);
  EXPECT_EQ(view.closes, 1);
  EXPECT_EQ(view.result, ModalResult::Ok);
}

TEST_F(ConfigWizardLogic, AnOlderSearchsEventsChangeNothing) {
  test::ScopedLogRecorder log;
  Show();
  Press("BitBtnNext");
  Finish();  // nothing found: "Search again"
  ASSERT_TRUE(view.visible["BitBtnSearchAgain"]);
  Press("BitBtnSearchAgain");
  ASSERT_EQ(driver.requests.size(), 2u);
  // "Search again" frees the first search before starting the second.
  EXPECT_EQ(driver.frees, 1) << "the first search is freed before the next";
  const auto& stale = Search(0);
  // Events of the freed first search change nothing: no find, no box, no page change, and its
  // finish is not even logged.
  FromSearchThread([&] {
    stale.OnDeviceFound(Hid(9, 0x0103, "OLD"), 0);
    stale.OnDeviceFound(Hid(9, 0x0103, "OLD"), 6);
    stale.OnProgress(4, 4);
    stale.OnFinish();
  });
  EXPECT_TRUE(form->DevicesFound.empty());
  EXPECT_TRUE(sink.Shown().empty());
  EXPECT_EQ(view.TextOf("SimpleCaption"), "Searching signature device");
  EXPECT_EQ(log.Count("TPVConfigForm2.OnFinish: entering."), 1) << "only the first search's own finish";
  const auto& current = Last();
  // The current search's progress is handled and logged with its Max and Position.
  FromSearchThread([&] { current.OnProgress(10, 3); });
  EXPECT_EQ(log.Count("TPVConfigForm.OnProgress: Max = 10, Position = 3."), 1);
  // A find after the search's own finish, while the pad-ID exchange of a press runs.
  Found(Hid(9, 0x0103, "NEW"));
  Finish();
  thread.RunPending();
  ASSERT_EQ(driver.identityAsked.size(), 1u);
  // Once the press has started the identity exchange, a late find from the same search is not
  // added.
  FromSearchThread([&] { current.OnDeviceFound(Hid(9, 0x0103, "LATE"), 0); });
  EXPECT_EQ(form->DevicesFound.size(), 1u);
}

TEST_F(ConfigWizardLogic, BothNothingFoundPagesAndSearchAgainAfterEach) {
  Show();
  Press("BitBtnNext");
  Finish();
  EXPECT_EQ(view.TextOf("Simplelable"), "Search completed!");
  EXPECT_EQ(view.TextOf("SimpleCaption"), "No signature pad has been found!");
  EXPECT_TRUE(view.visible["LabelMainMessageLong"]);
  // Only the first 32 characters of the long message's caption are compared.
  EXPECT_EQ(platform::LabelCaption(ConfigText(36)).substr(0, 32), "No Zuza&Zov devices found. If yo");
  EXPECT_EQ(Status(), "");
  EXPECT_EQ(view.TextOf("SimpleTextField"), "");
  EXPECT_TRUE(view.visible["BitBtnSearchAgain"]);
  EXPECT_TRUE(view.visible["BitBtnSearchMore"]);
  EXPECT_FALSE(view.visible["BitBtnNext"]);
  EXPECT_FALSE(view.enabled["BitBtnOK"]);
  // The nothing-found page renames Cancel to "Close" and gives it the focus.
  EXPECT_EQ(view.TextOf("BitBtnCancel"), "Close");
  EXPECT_EQ(view.focused, "BitBtnCancel");
  // "Search again" repeats the first phase.
  Press("BitBtnSearchAgain");
  ASSERT_EQ(driver.requests.size(), 2u);
  // "Search again" repeats the first phase on Prolific ports; "Search more" then searches the
  // other ports.
  EXPECT_TRUE(driver.requests[1].ProlificPorts);
  EXPECT_FALSE(view.visible["LabelMainMessageLong"]);
  Finish();
  Press("BitBtnSearchMore");
  ASSERT_EQ(driver.requests.size(), 3u);
  EXPECT_TRUE(driver.requests[2].OtherPorts);
  Finish();
  EXPECT_EQ(Status(), "No signature pad has been found!");
  EXPECT_EQ(view.colors["SimpleStatus"], 0x000000FFu) << "red";
  EXPECT_EQ(view.TextOf("SimpleTextField"),
            "No signature pad has been found! Please close the driver window, and make sure that your pad is "
            "connected. Afterwards, please try again!");
  EXPECT_FALSE(view.visible["LabelMainMessageLong"]);
  // After the serial phase finds nothing, no phase is left, so only Close remains.
  EXPECT_FALSE(view.visible["BitBtnSearchAgain"]) << "after the serial phase only Close";
  EXPECT_FALSE(view.visible["BitBtnSearchMore"]);
  EXPECT_EQ(view.TextOf("BitBtnCancel"), "Close");
  // "Close": the string given, or "no pad" while configurePad runs.
  Press("BitBtnCancel");
  EXPECT_EQ(view.result, ModalResult::Cancel);
  EXPECT_FALSE(form->Confirmed());
  // No settings string was given and configurePad is not running, so Close answers an empty
  // string.
  EXPECT_EQ(form->SettingsOut(), "");
}

TEST_F(ConfigWizardLogic, CancelAndTheCloseImageAnswerTheGivenStringOrNoPadInConfigurePad) {
  for (bool configure : {false, true}) {
    for (const char* way : {"BitBtnCancel", "CloseImage", "close box"}) {
      SCOPED_TRACE(std::string(way) + (configure ? " in configurePad" : ""));
      TWizardOptions options;
      options.InConfigurePad = configure;
      options.SettingsIn = "000000000000000007ZPad USB V3";
      WizardView v;
      TPVConfigForm2 f(driver, options);
      f.Shown(v);
      f.Clicked(v, "BitBtnNext");
      if (std::string(way) == "close box") {
        // The close box is refused and the form closes the window itself with Cancel, the same
        // result as the two buttons.
        EXPECT_FALSE(f.CloseRequested(v));
      } else {
        f.Clicked(v, way);
      }
      EXPECT_EQ(v.closes, 1);
      EXPECT_EQ(v.result, ModalResult::Cancel);
      EXPECT_EQ(f.SettingsOut(), configure ? "000000000000000001no pad" : "000000000000000007ZPad USB V3");
      f.Closed(v);
      // Closed must end the search that Next started, leaving no search object alive.
      EXPECT_EQ(driver.searchesAlive, 0) << "the running search ends with the window";
    }
  }
}

TEST_F(ConfigWizardLogic, ASerialPadGetsTheExchangedIdentityAndAFailedExchangeKeepsTheList) {
  // Kinds 1 and 9 give a first phase that finds nothing here, then a serial phase through "Search
  // more".
  driver.allowed = Kinds({1, 9});
  Show();
  Press("BitBtnNext");
  Finish();
  Press("BitBtnSearchMore");
  ASSERT_EQ(driver.requests.size(), 2u);
  Found(Serial(7));
  Found(Serial(9, "KQ Pad", 1));
  Finish();
  view.selection = 0;
  form->Clicked(view, "ListBoxPads");
  driver.identityResult = false;  // cancelled in the pad-ID window
  Press("BitBtnNext");
  ASSERT_EQ(driver.identityAsked.size(), 1u);
  EXPECT_EQ(view.TextOf("SimpleCaption"), "More than one signature device has been found:");
  // A failed exchange keeps the choice page and both entries, and sets no OEM type.
  EXPECT_EQ(view.items.size(), 2u);
  EXPECT_TRUE(view.visible["ListBoxPads"]);
  EXPECT_EQ(driver.oemType, -1);
  driver.identityResult = true;
  // The selection is still 0; the click enables Next again for the second try.
  form->Clicked(view, "ListBoxPads");
  Press("BitBtnNext");
  ASSERT_EQ(driver.identityAsked.size(), 2u);
  // A successful exchange reduces the list to the chosen pad, and its OEM type 2 is passed on.
  EXPECT_EQ(view.items, std::vector<std::u16string>{u"ZPad USB V3 (COM7)"});
  EXPECT_EQ(driver.oemType, 2);
  Press("BitBtnOK");
  // The identity fields come from the driver's pid, 0x21 giving 033 up to 0x19 giving 025,
  // followed by port 007.
  EXPECT_EQ(form->SettingsOut(), "033067101007025007ZPad USB V3") << "the identity in decimal, then the port";
}

TEST_F(ConfigWizardLogic, WintabKindsNeedNoExchange) {
  Show();
  Press("BitBtnNext");
  TDeviceParams tablet;
  tablet.Kind = dkWintab;
  tablet.DeviceName = "PENWORKS";
  Found(tablet);
  Finish();
  thread.RunPending();
  EXPECT_TRUE(driver.identityAsked.empty());
  // Wintab kinds skip GetDeviceID and only reset the identity once.
  EXPECT_EQ(driver.resets, 1);
  EXPECT_EQ(view.TextOf("SimpleCaption"), "Congratulations!");
}

TEST_F(ConfigWizardLogic, ARowIsNavyWhenSelectedWithItsGlyphAndCentredWrappedText) {
  Show();
  Press("BitBtnNext");
  Found(Hid(9, 0x0103, "A", "vireoGlyph V3 with a rather long name"));
  const auto width = [](std::u16string_view t) { return int(t.size()) * 7; };  // 7 pixels a character
  // Arguments: entry 0, 200 pixels wide, one row high, selected, the measuring function above, and
  // 10.
  const platform::RowDrawing selected = form->DrawEntry(0, 200, kPadRowHeight, true, width, 10);
  EXPECT_EQ(selected.background, 0x00800000u);
  EXPECT_EQ(selected.textColor, 0x00FFFFFFu);
  ASSERT_TRUE(selected.glyph.has_value());
  EXPECT_LE(selected.glyph->Width(), 37);
  EXPECT_LE(selected.glyph->Height(), kPadRowHeight);
  EXPECT_EQ(selected.glyphX, 3);
  EXPECT_EQ(selected.glyphY, 0);
  // 157 pixels wide: 22 characters a line at most.
  ASSERT_EQ(selected.lines.size(), 2u);
  // Lines wrap at spaces. "vireoGlyph V3 with a" is 20 characters; adding " rather" would make 27,
  // past the 22 that fit.
  EXPECT_EQ(selected.lines[0].text, u"vireoGlyph V3 with a");
  EXPECT_EQ(selected.lines[1].text, u"rather long name");
  EXPECT_EQ(selected.lines[0].x, 40);
  EXPECT_EQ(selected.lines[0].y, (kPadRowHeight - 2 * 11) / 2);
  EXPECT_EQ(selected.lines[1].y, selected.lines[0].y + 11);
  const platform::RowDrawing plain = form->DrawEntry(0, 200, kPadRowHeight, false, width, 10);
  EXPECT_EQ(plain.background, 0x00FFFFFFu);
  EXPECT_EQ(plain.textColor, 0u);
  // An index past the list draws no text.
  EXPECT_TRUE(form->DrawEntry(5, 200, kPadRowHeight, false, width, 10).lines.empty()) << "no such entry";
}

TEST(ConfigWizardVersion, TheThirdNumberShowsOnlyWhenNotZero) {
  // Uses the library's real version, so only the label's shape is checked: "Version " followed by
  // two or three numbers.
  const std::string text = platform::Utf16ToUtf8(VersionLabelText(platform::LibraryVersion()));
  EXPECT_EQ(text.rfind("Version ", 0), 0u);
  const int dots = int(std::count(text.begin(), text.end(), '.'));
  EXPECT_TRUE(dots == 1 || dots == 2) << text;
}

}  // namespace
}  // namespace pvpad
