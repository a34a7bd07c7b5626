// The configuration wizard on a real display, through the exported API of the
// installed library: virtual HID pads from a pads file, a virtual serial pad
// that gives its identity only after a press. Expected settings strings are
// written out here from the pads and the serial pad's options.
#include <gtest/gtest.h>

#include "model/DeviceKind.h"
#include "windows/ConfigWizard.h"

#include <algorithm>
#include <chrono>
#include <functional>
#include <future>
#include <string>
#include <thread>

#include "CaptureHost.h"
#include "FormChecks.h"
#include "HidPadHost.h"
#include "OpenSslDigest.h"
#include "X11Support.h"
#include "base/LanguageTexts.h"
#include "platform/Codepage.h"
#include "platform/Form.h"
#include "platform/Registry.h"
#include "platform/UiThread.h"
#include "serial/SerialPadTypes.h"

namespace pvpad::e2e {
namespace {

using namespace test::x11;
using std::chrono::seconds;

constexpr const char* kWizardCaption = "Pennavox Signature Device Driver";
constexpr const char* kWizardDriverKey = "SOFTWARE\\Pennavox\\Driver";
constexpr int kSerialCom = 212;
const std::string kWizardPics = PVPAD_WINPICS_DIR;

Rect WizardRect(const char* name) {
  for (const auto& c : ConfigWizardSpec({}, TWizardTexts::Read()).controls)
    if (c.name == name) return {c.x, c.y, c.width, c.height};
  throw std::logic_error(name);
}


bool Active(const Image& image, Rect button) { return CountPixels(image, button, IsDark) > 10; }

// The glyph as FLTK's own BMP reader decodes the built resource file.
BmpPicture ReadGlyph(const std::string& name) { return ReadBmpPicture(kWizardPics + "/" + name + ".bmp"); }
// Whether the glyph shows anywhere in the region (a list's frame shifts rows by a few pixels).
bool ShowsGlyph(const Image& image, Rect region, const BmpPicture& glyph) { return ShowsPictureWithin(image, region, glyph); }
bool IsNavy(uint32_t rgb) { return rgb == 0x000080; }

std::string HidPads(std::initializer_list<std::pair<THidKind, const char*>> pads) {
  std::string text;
  int n = 0;
  for (const auto& [kind, serial] : pads)
    text += "[hid pad " + std::to_string(++n) + "]\nkind = " + kind.ProductName + "\nserial = " + serial +
            "\nrelease = 0x0215\n\n";
  return text;
}

// Milliseconds from one log line's time stamp ("dd-mmm-yyyy hh:mm:ss.zzz ...") to a later one's.
long LogMillisecondsBetween(const std::string& from, const std::string& to) {
  const auto ms = [](const std::string& line) {
    if (line.size() < 24) return -1L;
    return std::stol(line.substr(12, 2)) * 3600000L + std::stol(line.substr(15, 2)) * 60000L +
           std::stol(line.substr(18, 2)) * 1000L + std::stol(line.substr(21, 3));
  };
  long d = ms(to) - ms(from);
  if (d < 0) d += 24L * 3600000L;  // past midnight
  return d;
}

const THidKind kV3 = kEncryptedKinds[0];      // kind 9
const THidKind kVintor = kEncryptedKinds[2];  // kind 16

// A found pad's settings string: the identity and port fields, "HID: ", the
// product name the pad reports, its ids and serial number.
std::string FoundV3(const std::string& serial) {
  return "000000000000000001HID: Pennavox vireoGlyph V3 (2A9E/0103/0000/" + serial + ")";
}
std::string FoundVintor(const std::string& serial) {
  return "000000000000000001HID: Pennavox GmbH vireoGlyph Pad Vintor (2A9E/0216/0000/" + serial + ")";
}

// Clicks a button at a point of its own: the next button may lie where the
// last one was, and a move to where the pointer already is never completes.
void ClickButton(unsigned long window, Rect r) {
  static int turn = 0;
  Click(window, r.x + r.width / 3 + (turn++ % 2) * r.width / 3, r.y + r.height / 2);
}

// A host of the installed library with the pads of `padsText` (none: no pad library).
class WizardHost {
 public:
  explicit WizardHost(const std::string& padsText) {
    if (padsText.empty()) {
      plain = std::make_unique<TCaptureHost>();
    } else {
      hid = std::make_unique<THidPadHost>(padsText, "");
    }
  }
  template <class F>
  F Fn(const char* name) {
    return hid ? hid->Function<F>(name) : plain->Function<F>(name);
  }
  std::vector<std::string> LogLines() { return hid ? hid->LogLines() : plain->LogLines(); }
  bool Logged(const std::string& text) {
    const auto lines = LogLines();
    return std::any_of(lines.begin(), lines.end(), [&](const std::string& l) { return l.find(text) != l.npos; });
  }
  // configurePad("", UseForm2 = 1, AutoSearch, UseRegistry, settings) on a thread of its own.
  std::future<std::pair<int, std::string>> Configure(bool autoSearch, bool useRegistry, const std::string& in = "") {
    auto configure = Fn<decltype(&::configurePad)>("configurePad");
    return std::async(std::launch::async, [=] {
      ShortText reserved = Short(""), settings = Short(in);
      const int result = configure(reserved.data(), 1, autoSearch ? 1 : 0, useRegistry ? 1 : 0, settings.data(), 255);
      return std::make_pair(result, std::string(reinterpret_cast<const char*>(settings.data() + 1), settings[0]));
    });
  }
  std::unique_ptr<THidPadHost> hid;
  std::unique_ptr<TCaptureHost> plain;
};

// Closes what a failed test left open, so that the pending export returns.
struct CloseLeftWindows {
  ~CloseLeftWindows() {
    for (const char* name : {"PAD ID", "Pad ID", kWizardCaption}) {
      try {
        const std::string out = Xdo(std::string("search --onlyvisible --name '^") + name + "$'");
        for (size_t at = 0; at < out.size();) {
          const size_t end = out.find('\n', at);
          RequestClose(std::stoul(out.substr(at, end - at)));
          if (end == std::string::npos) break;
          at = end + 1;
        }
      } catch (const std::exception&) {
      }
    }
  }
};

// The export's answer; a wizard that does not close fails the test with the
// library's last log lines (what it was doing), then the export is waited for.
template <class T>
T Await(std::future<T>& pending, WizardHost* host = nullptr, seconds limit = seconds(20)) {
  if (pending.wait_for(limit) != std::future_status::ready) {
    platform::LibraryUiThread().CloseWindows();
    std::string tail;
    if (host) {
      const auto lines = host->LogLines();
      for (size_t i = lines.size() > 60 ? lines.size() - 60 : 0; i < lines.size(); ++i) tail += lines[i] + "\n";
    }
    ADD_FAILURE() << "the wizard did not close; the log ends:\n" << tail;
  }
  return pending.get();
}

class ConfigWizardWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::Registry::DeleteValue(platform::Hive::CurrentUser, kWizardDriverKey, "PadSettings");
    platform::Registry::DeleteValue(platform::Hive::CurrentUser, kWizardDriverKey, "Allowed device types");
  }
  void TearDown() override {
    platform::Registry::DeleteValue(platform::Hive::CurrentUser, kWizardDriverKey, "PadSettings");
    platform::Registry::DeleteValue(platform::Hive::CurrentUser, kWizardDriverKey, "Allowed device types");
    platform::Registry::DeleteValue(platform::Hive::CurrentUser, kWizardDriverKey, "PadIdTimeLimit");
  }
};

TEST_F(ConfigWizardWindow, OneHidPadIsChosenAloneAndTheFoundPageShowsAboutFiveSeconds) {
  WizardHost host(HidPads({{kV3, "123456789"}}));
  const BmpPicture hidGlyph = ReadGlyph("IDB_HID");
  ASSERT_FALSE(hidGlyph.rgb.empty());
  const auto start = std::chrono::steady_clock::now();
  auto pending = host.Configure(true, false);
  CloseLeftWindows closer;
  const unsigned long window = FindWindow(kWizardCaption);
  const Image first = Capture(window);
  EXPECT_EQ(first.width, 561);
  EXPECT_EQ(first.height, 308);
  // The found page: one flat entry at top 70 with the HID glyph, OK active.
  const Rect row{16, 70, 337, kPadRowHeight + 4};
  EXPECT_TRUE(Eventually(
      window,
      [&](const Image& image) { return ShowsGlyph(image, row, hidGlyph) && Active(image, WizardRect("BitBtnOK")); },
      "wizard-found-en"));
  const auto [result, settings] = Await(pending);
  const auto shown = std::chrono::steady_clock::now() - start;
  EXPECT_EQ(result, 1);
  EXPECT_EQ(settings, FoundV3("123456789"));
  EXPECT_GE(shown, seconds(4)) << "the found page stays about 5 s";
  EXPECT_FALSE(WindowExists(window));
  EXPECT_TRUE(host.Logged("TPVConfigForm2.OnFinish: entering."));
}

TEST_F(ConfigWizardWindow, ACaptureWithNoPadConfiguredRunsTheWizardAndStartsOnTheFoundPad) {
  THidPadHost host(HidPads({{kV3, "123456789"}}), "");
  ShortText reserved = Short(""), settings = Short("");
  auto pending = std::async(std::launch::async, [&] {
    // AllowDialog, the registry as store.
    return host.startCapture(reserved.data(), 1, 1, 0, 1, settings.data(), 255) != 0;
  });
  ASSERT_EQ(pending.wait_for(seconds(20)), std::future_status::ready);
  EXPECT_TRUE(pending.get());
  const auto lines = host.LogLines();
  const auto at = [&](const std::string& text) {
    return std::find_if(lines.begin(), lines.end(), [&](const std::string& l) { return l.find(text) != l.npos; });
  };
  const auto finish = at("TPVConfigForm2.OnFinish: entering."), closed = at("getPadSettings: step 4.");
  ASSERT_NE(finish, lines.end()) << "the wizard ran";
  EXPECT_LT(at("getPadSettings: step 3."), closed);
  ASSERT_NE(closed, lines.end());
  // Timed by the log (the search's own time varies with the machine's load):
  // the found page closes at once, not after its five seconds.
  EXPECT_LT(LogMillisecondsBetween(*finish, *closed), 4000) << "the quick check closes at once";
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(settings.data() + 1), settings[0]), FoundV3("123456789"));
  EXPECT_EQ(platform::Registry::ReadString(platform::Hive::CurrentUser, kWizardDriverKey, "PadSettings").value_or(""),
            FoundV3("123456789"));
  const uint32_t pad = host.Pad();
  uint8_t report[64] = {3, 1, 1, 0, 50, 0, 60, 0, 99, 0};
  EXPECT_EQ(host.PadCom<decltype(&PvVirtualInputReport)>("PvVirtualInputReport")(pad, 0, report, sizeof report), 0u);
  const auto until = std::chrono::steady_clock::now() + seconds(5);
  while (host.FramesEx().empty() && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  const auto frames = host.FramesEx();
  ASSERT_FALSE(frames.empty()) << "the capture runs on the chosen pad";
  EXPECT_TRUE(host.Stop());
}

// The wizard a capture start runs applies the pad it found before it is
// stored: a pad whose key's hash the host's list refuses starts nothing, the
// buffer and the stored text stay as they were (last error 8); an admitted
// one starts and is stored.
TEST_F(ConfigWizardWindow, ACaptureStartsOnTheWizardsPadOnlyWhenItsKeyIsAdmitted) {
  THidPadHost host(HidPads({{kV3, "123456789"}}), "");
  host.SetDriverOptions(PVPAD_OPT_IMAGE_INK_ONLY, 0);  // the library starts, its pad library with it
  const uint32_t pad = host.Pad();
  ASSERT_NE(pad, 0u);
  const std::string own = OpenSslDigestHex(host.Data(pad, PVV_DATA_RAM_ID + 2), host.Folder(), "sha256", false);
  ASSERT_EQ(own.size(), 64u);
  const std::string before = "000000000000000007ZPad USB V3";  // no pad at COM 7
  int wizards = 0;
  for (const TKeyHashListCase& c : KeyHashListCases(own)) {
    SCOPED_TRACE(c.name);
    host.AllowOnly(c.list);
    // The stored pad is not there: the start asks the wizard.
    platform::Registry::WriteString(platform::Hive::CurrentUser, kWizardDriverKey, "PadSettings", before);
    ShortText reserved = Short(""), settings = Short("");
    auto pending = std::async(std::launch::async, [&] {
      // AllowDialog, the registry as store.
      return host.startCapture(reserved.data(), 1, 1, 0, 1, settings.data(), 255) != 0;
    });
    CloseLeftWindows closer;
    ASSERT_EQ(pending.wait_for(seconds(30)), std::future_status::ready);
    const bool started = pending.get();
    const std::string stored =
        platform::Registry::ReadString(platform::Hive::CurrentUser, kWizardDriverKey, "PadSettings").value_or("");
    if (c.admitted) {
      EXPECT_TRUE(started);
      EXPECT_EQ(FromShort(settings.data()), FoundV3("123456789"));
      EXPECT_EQ(stored, FoundV3("123456789"));
      EXPECT_TRUE(host.Stop());
    } else {
      EXPECT_FALSE(started);
      EXPECT_EQ(FromShort(settings.data()), before) << "the stored text the start read in, not the refused pad's";
      EXPECT_EQ(stored, before);
      EXPECT_EQ(host.GetPVPadError(), PVPAD_ERROR_KEY_HASH_REFUSED);
    }
    EXPECT_EQ(CountLines(host.LogLines(), "TPVConfigForm2.OnFinish: entering."), ++wizards) << "the wizard ran";
  }
}

TEST_F(ConfigWizardWindow, TwoPadsGiveTheSelectionPageAndTheClickedRowIsTheAnswer) {
  WizardHost host(HidPads({{kV3, "111111111"}, {kVintor, "222222222"}}));
  const BmpPicture hidGlyph = ReadGlyph("IDB_HID");
  auto pending = host.Configure(true, false);
  CloseLeftWindows closer;
  const unsigned long window = FindWindow(kWizardCaption);
  const Rect list = WizardRect("ListBoxPads");
  const Rect firstRow{list.x, list.y, list.width, kPadRowHeight + 3};
  const Rect secondRow{list.x, list.y + kPadRowHeight, list.width, kPadRowHeight + 3};
  ASSERT_TRUE(Eventually(
      window,
      [&](const Image& image) {
        return ShowsGlyph(image, firstRow, hidGlyph) && ShowsGlyph(image, secondRow, hidGlyph) &&
               !Active(image, WizardRect("BitBtnNext"));
      },
      "wizard-select-en"));
  Click(window, list.x + 150, list.y + kPadRowHeight + kPadRowHeight / 2);
  ASSERT_TRUE(Eventually(
      window,
      [&](const Image& image) {
        return CountPixels(image, {list.x + 40, list.y + kPadRowHeight + 2, 200, kPadRowHeight - 4}, IsNavy) > 100 &&
               Active(image, WizardRect("BitBtnNext"));
      },
      "wizard-select-clicked-en"));
  ClickButton(window, WizardRect("BitBtnNext"));
  ASSERT_TRUE(Eventually(window, [&](const Image& image) { return Active(image, WizardRect("BitBtnOK")); },
                         "wizard-select-found-en"));
  ClickButton(window, WizardRect("BitBtnOK"));
  const auto [result, settings] = Await(pending);
  EXPECT_EQ(result, 1);
  // The pad library's search lists its pads in the pads file's order.
  EXPECT_EQ(settings, FoundVintor("222222222"));
  EXPECT_FALSE(WindowExists(window));
}

class SerialWizard : public ConfigWizardWindow {
 protected:
  void StartPad() {
    platform::Registry::WriteDword(platform::Hive::CurrentUser, kWizardDriverKey, "PadIdTimeLimit", 20000);
    virt::VirtualSerialPadOptions options;
    options.Type = *virt::FindSerialPadType("zpad-usb");
    options.ComNumber = kSerialCom;
    options.AnswerDelay = std::chrono::milliseconds(5);
    options.Speed = 0;
    options.IdentityOnPress = true;
    options.IdentityAtOpens = 1;  // the search's probe sees it; the exchange needs the press
    options.Identity = {0x21, 0x43, 0x65, 0x07, 0x19};
    expectedName = options.Type.ExpectedName;
    pad = std::make_unique<virt::VirtualSerialPad>(options);
    std::string error;
    ASSERT_TRUE(pad->Start(&error)) << error;
  }
  // The nothing-found page of the first phase, then "Search for serial devices", then the pad-ID window.
  unsigned long ToPadIdWindow(unsigned long& wizard) {
    wizard = FindWindow(kWizardCaption);
    EXPECT_TRUE(Eventually(
        wizard, [&](const Image& image) { return Active(image, WizardRect("BitBtnSearchMore")); },
        "wizard-nothing-found-en"));
    ClickButton(wizard, WizardRect("BitBtnSearchMore"));
    return FindWindow("Pad ID");
  }
  std::unique_ptr<virt::VirtualSerialPad> pad;
  std::string expectedName;
};

TEST_F(SerialWizard, ASerialPadIsFoundInTheSerialPhaseAndAPressGivesItsIdentity) {
  WizardHost host("");
  StartPad();
  auto pending = host.Configure(true, false);
  CloseLeftWindows closer;
  unsigned long wizard = 0;
  const unsigned long padId = ToPadIdWindow(wizard);
  EXPECT_EQ(TransientFor(padId), wizard) << "the pad-ID window stays above the wizard";
  EXPECT_TRUE(Eventually(padId, [&](const Image& image) { return Active(image, {0, 185, 234, 26}); },
                         "wizard-padid-en"));
  pad->PressButton();
  // The exchange ends with a beep, no box (GetDeviceID asks for it).
  const auto gone = std::chrono::steady_clock::now() + seconds(10);
  while (WindowExists(padId) && std::chrono::steady_clock::now() < gone)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_FALSE(WindowExists(padId));
  // The found page presses OK by itself after 5 s (a capture of a window gone meanwhile would end the program).
  const auto [result, settings] = Await(pending);
  EXPECT_EQ(result, 1);
  EXPECT_EQ(settings, SerialSettings({0x21, 0x43, 0x65, 0x07, 0x19}, kSerialCom, expectedName));
}

TEST_F(SerialWizard, CancelInThePadIdWindowReturnsToTheSelectionPage) {
  WizardHost host("");
  StartPad();
  auto pending = host.Configure(true, false);
  CloseLeftWindows closer;
  unsigned long wizard = 0;
  const unsigned long padId = ToPadIdWindow(wizard);
  EXPECT_TRUE(Eventually(padId, [&](const Image& image) { return Active(image, {0, 185, 234, 26}); },
                         "wizard-padid-cancel-en"));
  RequestClose(padId);
  const BmpPicture serialGlyph = ReadGlyph("IDB_V2");
  const Rect list = WizardRect("ListBoxPads");
  EXPECT_TRUE(Eventually(
      wizard,
      [&](const Image& image) {
        return ShowsGlyph(image, {list.x, list.y, list.width, kPadRowHeight + 3}, serialGlyph) &&
               !Active(image, WizardRect("BitBtnNext"));
      },
      "wizard-padid-cancelled-en"));
  ClickButton(wizard, WizardRect("BitBtnCancel"));
  const auto [result, settings] = Await(pending);
  EXPECT_EQ(result, 0);
}

TEST_F(ConfigWizardWindow, CancelAndTheCloseImageLeaveTheStoredStringAsItWas) {
  WizardHost host(HidPads({{kV3, "123456789"}}));
  const std::string stored = "000000000000000007ZPad USB V3";
  for (const char* way : {"BitBtnCancel", "CloseImage"}) {
    SCOPED_TRACE(way);
    platform::Registry::WriteString(platform::Hive::CurrentUser, kWizardDriverKey, "PadSettings", stored);
    auto pending = host.Configure(false, true);
    CloseLeftWindows closer;
    const unsigned long window = FindWindow(kWizardCaption);
    ASSERT_TRUE(Eventually(window, [&](const Image& image) { return Active(image, WizardRect("BitBtnNext")); },
                           "wizard-start-en"));
    const Rect target = WizardRect(way);
    Click(window, target.x + target.width / 2, target.y + target.height / 2);
    const auto [result, settings] = Await(pending);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(platform::Registry::ReadString(platform::Hive::CurrentUser, kWizardDriverKey, "PadSettings").value_or(""),
              stored);
    EXPECT_FALSE(WindowExists(window));
  }
}

TEST_F(ConfigWizardWindow, OnlyHidKindsAllowedNeverOffersTheSerialSearch) {
  platform::Registry::WriteString(platform::Hive::CurrentUser, kWizardDriverKey, "Allowed device types", "vireoGlyphV3");
  WizardHost host(HidPads({{kVintor, "222222222"}}));
  auto pending = host.Configure(true, false);
  CloseLeftWindows closer;
  const unsigned long window = FindWindow(kWizardCaption);
  // The kind-16 pad is not allowed: nothing found, "Search again" and Close only.
  ASSERT_TRUE(Eventually(
      window, [&](const Image& image) { return Active(image, WizardRect("BitBtnSearchAgain")); },
      "wizard-hid-only-en"));
  const Image page = Capture(window);
  EXPECT_EQ(CountPixels(page, WizardRect("BitBtnSearchMore"), IsDark), 0) << "no serial search offered";
  ClickButton(window, WizardRect("BitBtnCancel"));
  EXPECT_EQ(Await(pending).first, 0);
}

TEST_F(ConfigWizardWindow, GermanPages) {
  const platform::FormSpec spec = ConfigWizardSpec({}, TWizardTexts::Read());
  const Backdrop background = PictureBackdrop(ReadGlyph("WizardBackground"), 0, 0);
  std::vector<std::string> missing;
  // The German start page on a host with these pads, Next, `searched` on the
  // page the search ends on, then Cancel (or Close).
  auto inGerman = [&](const std::string& pads, const std::function<void(unsigned long)>& searched) {
    WizardHost host(pads);
    auto setLang = host.Fn<decltype(&::setLang)>("setLang");
    ShortText german = Short("d"), english = Short("gb");
    setLang(german.data());
    auto pending = host.Configure(false, false);
    CloseLeftWindows closer;
    const unsigned long window = FindWindow(kWizardCaption);
    EXPECT_TRUE(Eventually(window,
                           ShowsTexts(spec,
                                      {{"SimpleCaption", "Installation des Signaturgeräts", background},
                                       {"SimpleTextField",
                                        "Wenn Sie ein externes Signaturgerät verwenden, schließen Sie es jetzt an "
                                        "Ihren Computer an, bevor Sie fortfahren. Klicken Sie auf \"Weiter\", um "
                                        "fortzufahren.",
                                        background},
                                       {"BitBtnNext", "Weiter >"},
                                       {"BitBtnCancel", "Abbrechen"}},
                                      missing),
                           "wizard-start-de"))
        << Listed(missing);
    ClickButton(window, WizardRect("BitBtnNext"));
    searched(window);
    ClickButton(window, WizardRect("BitBtnCancel"));
    EXPECT_EQ(Await(pending).first, 0);
    setLang(english.data());
  };
  inGerman(HidPads({{kV3, "123456789"}}), [&](unsigned long window) {
    ASSERT_TRUE(Eventually(window, [&](const Image& image) { return Active(image, WizardRect("BitBtnOK")); },
                           "wizard-found-de"));
    // The page may still be drawing when OK shows; it presses OK by itself
    // after 5 s, which bounds the looks.
    EXPECT_TRUE(Eventually(window,
                           ShowsTexts(spec,
                                      {{"Simplelable", "Suche abgeschlossen!", background},
                                       {"SimpleCaption", "Gratulation !", background},
                                       {"SimpleTextField",
                                        "Ihr Signaturgerät wurde gefunden. Die Konfiguration wird jetzt automatisch "
                                        "gespeichert. Dieses Fenster schließt sich in 5 Sekunden automatisch",
                                        background},
                                       {"BitBtnSearchMore", "Nach seriellen Geräten suchen"}},
                                      missing),
                           "wizard-found-texts-de"))
        << Listed(missing);
  });
  // No pad: Cancel becomes Close.
  inGerman("", [&](unsigned long window) {
    EXPECT_TRUE(Eventually(
        window,
        ShowsTexts(spec,
                   {{"SimpleCaption", "Es wurde kein Signatur-Pad gefunden!", background},
                    {"LabelMainMessageLong",
                     "Es wurden keine \"Zuza&Zov\"-Geräte gefunden. Wenn Sie ein \"Zuza&Zov\"-Signaturgerät "
                     "besitzen, stellen Sie bitte sicher, dass es angeschlossen ist, und klicken Sie auf [Erneut "
                     "suchen].\n\nWenn Sie ein serielles Zentapad, oradRoamixPad oder oradPad besitzen, klicken Sie "
                     "auf [Nach seriellen Geräten suchen].",
                     background},
                    {"BitBtnSearchMore", "Nach seriellen Geräten suchen"},
                    {"BitBtnSearchAgain", "Erneut suchen"},
                    {"BitBtnCancel", "Schließen"}},
                   missing),
        "wizard-nopad-de"))
        << Listed(missing);
  });
}

// Every text of the wizard fits its control in all seven languages.
TEST(ConfigWizardTexts, EveryLabelFitsItsBoxInEveryLanguage) {
  for (const char* code : {"gb", "d", "es", "pl", "f", "nl", "it"}) {
    SCOPED_TRACE(code);
    SetLanguage(code);
    platform::FormSpec spec = ConfigWizardSpec({}, TWizardTexts::Read());
    // The texts the pages put into the labels, each in the control it goes to.
    const TWizardTexts t = TWizardTexts::Read();
    const std::vector<std::pair<const char*, std::u16string>> pageTexts = {
        {"SimpleCaption", t.Installation}, {"SimpleCaption", t.Searching},      {"SimpleCaption", t.SeveralFound},
        {"SimpleCaption", t.Congratulations}, {"SimpleCaption", t.NoPadFound},  {"SimpleTextField", t.Intro},
        {"SimpleTextField", t.SearchingText + u"\n" + t.Pwait},                  {"SimpleTextField", t.ChooseDevice},
        {"SimpleTextField", t.Found},      {"SimpleTextField", t.NoPadFoundLong}, {"Simplelable", t.InProgress},
        {"Simplelable", t.Completed},      {"SimpleStatus", t.Collecting},      {"SimpleStatus", t.PressNext},
        {"SimpleStatus", t.NoPadFound},    {"SimpleStatus", t.PressOk},         {"LabelMainMessageLong", t.NoDevicesLong},
        {"BitBtnNext", t.Next},            {"BitBtnOK", t.Ok},                  {"BitBtnSearchAgain", t.SearchAgain},
        {"BitBtnSearchMore", t.SearchSerial}, {"BitBtnCancel", t.Cancel},       {"BitBtnCancel", t.Close},
    };
    for (const auto& entry : pageTexts) {
      const std::string name = entry.first;
      const std::u16string& value = entry.second;
      const auto c = std::find_if(spec.controls.begin(), spec.controls.end(),
                                  [&](const platform::ControlSpec& s) { return s.name == name; });
      ASSERT_NE(c, spec.controls.end()) << name;
      const bool button = c->kind == platform::ControlKind::Button;
      const std::string text = button ? platform::ButtonCaption(value) : platform::LabelCaption(value);
      // The status label has its smaller designed place only on the search pages.
      const int height = name == "SimpleStatus" && value == t.PressOk ? 70 : c->height;
      // A button's caption takes one line; a label wraps at its width.
      const CaptionSize size = MeasureCaption(text, c->bold, c->fontSize, button ? 0 : c->width - 6);
      const int w = size.width, h = size.height, widest = size.widest;
      EXPECT_LE(button ? w : widest, c->width - (button ? 6 : 0)) << name << ": " << text;
      EXPECT_LE(h, height) << name << ": " << text;
    }
  }
  SetLanguage("gb");
}

}  // namespace
}  // namespace pvpad::e2e

namespace pvpad::e2e {
namespace {

// The host shuts the library down from another thread while the wizard
// searches or waits: the wizard closes as cancelled, its search ends before
// the library's objects go, and the next call starts the library again.
TEST_F(ConfigWizardWindow, FinalizeFromAnotherThreadWhileTheWizardSearches) {
  WizardHost host(HidPads({{kV3, "111111111"}, {kVintor, "222222222"}}));
  auto finalize = host.Fn<decltype(&::FinalizeDLL)>("FinalizeDLL");
  for (int delayMs : {0, 30, 300}) {
    SCOPED_TRACE(delayMs);
    auto pending = host.Configure(true, false);
    CloseLeftWindows closer;
    const unsigned long window = FindWindow(kWizardCaption);
    std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
    finalize(0);
    const auto [result, settings] = Await(pending, &host);
    EXPECT_EQ(result, 0);
    EXPECT_FALSE(WindowExists(window));
  }
  // The library starts again and the wizard works as before.
  auto pending = host.Configure(true, false);
  CloseLeftWindows closer;
  const unsigned long window = FindWindow(kWizardCaption);
  const Rect list = WizardRect("ListBoxPads");
  const BmpPicture hidGlyph = ReadGlyph("IDB_HID");
  ASSERT_TRUE(Eventually(
      window,
      [&](const Image& image) {
        return ShowsGlyph(image, {list.x, list.y + kPadRowHeight, list.width, kPadRowHeight + 3}, hidGlyph);
      },
      "wizard-after-finalize-en"));
  ClickButton(window, WizardRect("BitBtnCancel"));
  EXPECT_EQ(Await(pending).first, 0);
}

}  // namespace
}  // namespace pvpad::e2e

namespace pvpad::e2e {
namespace {

// The same while the serial phase probes a port that does not answer: the
// port's thread is still running when the shut-down begins.
TEST_F(SerialWizard, FinalizeWhileTheSerialPhaseProbesAPort) {
  WizardHost host("");
  virt::VirtualSerialPadOptions options;
  options.Type = *virt::FindSerialPadType("zpad-usb");
  options.ComNumber = kSerialCom;
  options.Silent = true;
  pad = std::make_unique<virt::VirtualSerialPad>(options);
  std::string error;
  ASSERT_TRUE(pad->Start(&error)) << error;
  auto finalize = host.Fn<decltype(&::FinalizeDLL)>("FinalizeDLL");
  auto pending = host.Configure(true, false);
  CloseLeftWindows closer;
  const unsigned long wizard = FindWindow(kWizardCaption);
  ASSERT_TRUE(Eventually(wizard, [&](const Image& image) { return Active(image, WizardRect("BitBtnSearchMore")); },
                         "wizard-before-serial-en"));
  ClickButton(wizard, WizardRect("BitBtnSearchMore"));
  ASSERT_TRUE(pad->WaitForOpens(1, seconds(10))) << "the port is being probed";
  finalize(0);
  EXPECT_EQ(Await(pending).first, 0);
  EXPECT_TRUE(host.Logged("TFastPadSearch terminated"));
}

}  // namespace
}  // namespace pvpad::e2e
