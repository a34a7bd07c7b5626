// The configuration window on a real display, through the exported API of
// the installed library and virtual serial pads on COM 201-204.
#include <gtest/gtest.h>

#include "model/DeviceKind.h"
#include "windows/ConfigForm.h"
#include "windows/ConfigWizard.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "CaptureHost.h"
#include "FormChecks.h"
#include "X11Support.h"
#include "base/LanguageTexts.h"
#include "platform/Form.h"
#include "platform/Registry.h"
#include "platform/UiThread.h"
#include "script/StrokeScript.h"
#include "serial/SerialPadTypes.h"

namespace pvpad::e2e {
namespace {

using namespace test::x11;
using std::chrono::seconds;

// Folder of the built window pictures, fixed at compile time; GermanTextsShow reads the settings
// backdrop from it.
const std::string kWinpics = PVPAD_WINPICS_DIR;

// Looks the control up in the form's spec built from an empty input and gives its designed
// rectangle, which the callers use as coordinates inside the window; a name the spec lacks throws
// logic_error carrying that name, so a misspelt control fails the test instead of clicking
// somewhere else.
Rect ControlRect(const char* name) {
  for (const auto& c : ConfigFormSpec({}).controls)
    if (c.name == name) return {c.x, c.y, c.width, c.height};
  throw std::logic_error(name);
}

void ClickControl(unsigned long window, const char* name) {
  // The click goes to the control's centre: a control at x 10 with width 100 is clicked at x 60.
  const Rect r = ControlRect(name);
  Click(window, r.x + r.width / 2, r.y + r.height / 2);
}

class ConfigWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    // Every test of this fixture runs with PadIdTimeLimit at 20000 under the current user's driver
    // key; TearDown removes the value again.
    platform::Registry::WriteDword(platform::Hive::CurrentUser, kDriverKey, "PadIdTimeLimit", 20000);
  }
  void TearDown() override {
    // The virtual pads the test started go before the registry value is removed.
    pads.clear();
    platform::Registry::DeleteValue(platform::Hive::CurrentUser, kDriverKey, "PadIdTimeLimit");
  }
  virt::VirtualSerialPad& AddPad(int com, const char* type, bool silent = false) {
    virt::VirtualSerialPadOptions options;
    // The type is dereferenced unchecked, so the name must be one FindSerialPadType knows.
    options.Type = *virt::FindSerialPadType(type);
    options.ComNumber = com;
    options.AnswerDelay = std::chrono::milliseconds(5);
    options.Speed = 0;
    options.Silent = silent;
    return Start(options);
  }
  virt::VirtualSerialPad& Start(virt::VirtualSerialPadOptions options) {
    // The pad is owned by the vector before it starts, so a pad whose start fails is still
    // destroyed in TearDown; the reference returned stays valid when the vector grows because only
    // the unique_ptr moves.
    pads.push_back(std::make_unique<virt::VirtualSerialPad>(options));
    std::string error;
    // EXPECT, not ASSERT: a failed start is reported and the test goes on with the pad object.
    EXPECT_TRUE(pads.back()->Start(&error)) << error;
    return *pads.back();
  }
  // configurePad("", 0, 0, 0, settings) on another thread, as a host's button would.
  std::future<bool> Configure(const std::string& settings = "") {
    // The settings buffer is a member so that it outlives the async call: configurePad writes its
    // answer into it and the test reads it after Done, so only one Configure may be pending per
    // test.
    text = Short(settings);
    // The future holds true when configurePad answered non-zero.
    return std::async(std::launch::async, [this] {
      ShortText command = Short("");
      return host.configurePad(command.data(), 0, 0, 0, text.data(), 255) != 0;
    });
  }
  bool Done(std::future<bool>& pending) {
    if (pending.wait_for(seconds(30)) != std::future_status::ready) {
      ADD_FAILURE() << "the window did not close";
      // A window still open after 30 s is shut down through FinalizeDLL so that get() below does
      // not block the test for good.
      host.FinalizeDLL(0);
    }
    return pending.get();
  }
  bool Found(unsigned long window, const std::string& shot) {
    // A search counts as successful once more than 30 green pixels show in the Image6 strip.
    const Rect strip = ControlRect("Image6");
    return Eventually(
        window, [&](const Image& image) { return CountPixels(image, strip, IsGreen) > 30; }, shot);
  }
  // Eventually's 5 s are short for a search over silent ports: ask a few times.
  bool FoundWithin(unsigned long window, const std::string& shot, int rounds = 4) {
    // Each round is one full Eventually with the same screenshot name; four rounds give the search
    // four times as long.
    for (int i = 0; i < rounds; ++i)
      if (Found(window, shot)) return true;
    return false;
  }

  TCaptureHost host;
  // These lookups run when the fixture is constructed and use `host`, which is declared before
  // them and so is initialised first; moving them above `host` would call Function on an
  // unconstructed object.
  decltype(&::getPadSettings) getPadSettings = host.Function<decltype(&::getPadSettings)>("getPadSettings");
  decltype(&::setLang) setLang = host.Function<decltype(&::setLang)>("setLang");
  std::vector<std::unique_ptr<virt::VirtualSerialPad>> pads;
  ShortText text;
};

TEST_F(ConfigWindow, TheSearchFindsThePadBehindASilentPortAndOkGivesItsSettings) {
  // The silent pad at COM 201 comes first, so the search has to pass over a port that never
  // answers before it reaches COM 202.
  AddPad(201, "oradr-usb", true);
  AddPad(202, "oradr-usb");
  auto pending = Configure();
  const unsigned long window = FindWindow(kConfigCaption);
  const Image first = Capture(window);
  // The captured window has the form's designed size.
  EXPECT_EQ(first.width, kConfigFormWidth);
  EXPECT_EQ(first.height, kConfigFormHeight);
  SaveScreenshot(first, "config-start-en");
  ClickControl(window, "StartSearch");
  ASSERT_TRUE(FoundWithin(window, "config-found-en"));
  ClickControl(window, "BtnOK");
  EXPECT_TRUE(Done(pending));
  // The answer names COM 202, the pad that answered, not the silent port at 201.
  EXPECT_EQ(FromShort(text.data()), "000000000000000202oradR Pad USB");
  EXPECT_FALSE(WindowExists(window));
}

TEST_F(ConfigWindow, ADoubleClickOnTheWindowAfterAFindIsOk) {
  AddPad(203, "oradr-s-lcd");
  auto pending = Configure();
  const unsigned long window = FindWindow(kConfigCaption);
  ClickControl(window, "StartSearch");
  ASSERT_TRUE(FoundWithin(window, "config-found-lcd"));
  // A double click at window point (100, 235), 80 ms apart, must end the window with a true answer
  // like OK does.
  Xdo("mousemove --sync --window " + std::to_string(window) + " 100 235");
  Xdo("click --repeat 2 --delay 80 1");
  EXPECT_TRUE(Done(pending));
  EXPECT_EQ(FromShort(text.data()), "000000000000000203oradR Pad S LCD V2");
}

TEST_F(ConfigWindow, AFoundPadWithAnIdentityAsksForItAndOkCarriesIt) {
  virt::VirtualSerialPadOptions options;
  options.Type = *virt::FindSerialPadType("kq-usb");
  options.ComNumber = 201;
  options.AnswerDelay = std::chrono::milliseconds(5);
  options.Speed = 0;
  // The identity comes with the answer at open: a pad with an identity type
  // that keeps it back is no pad to the port's probe.
  options.Identity = {0x21, 0x43, 0x65, 0x07, 0x19};
  // The returned reference is not kept; the pad is reached only through the fixture's vector.
  Start(options);
  auto pending = Configure();
  const unsigned long window = FindWindow(kConfigCaption);
  ClickControl(window, "StartSearch");
  // The pad-ID window is looked for as a window other than the configuration window itself.
  const unsigned long padId = FindOtherWindow("Pad ID", window);
  ASSERT_NE(padId, 0u) << "the pad-ID window opens above the configuration window";
  EXPECT_EQ(TransientFor(padId), window);
  // The box inside the pad-ID window is focused and Return accepts it; the search then goes on to
  // the found strip.
  const unsigned long box = FindOtherWindow("PAD ID", padId);
  ASSERT_NE(box, 0u);
  Focus(box);
  Key("Return");
  ASSERT_TRUE(FoundWithin(window, "config-found-identity"));
  ClickControl(window, "BtnOK");
  EXPECT_TRUE(Done(pending));
  EXPECT_EQ(FromShort(text.data()), "033067101007025201KQ Pad USB");
}

TEST_F(ConfigWindow, CancelAndTheCloseImageKeepTheStoredSettingsAndTheConfiguredPad) {
  AddPad(201, "oradr-usb");
  virt::VirtualSerialPadOptions options;
  options.Type = *virt::FindSerialPadType("zpad-usb");
  options.ComNumber = 204;
  options.AnswerDelay = std::chrono::milliseconds(5);
  options.Speed = 0;
  options.PlayOnEveryOpen = virt::SampleSignature();
  Start(options);
  // The expected settings string is built from the ZPad's identity, port and name, and stored
  // before any window opens.
  const std::string configured = SerialSettings({0x12, 0x34, 0x56, 0x78, 0x1A}, 204, "ZPad USB V3");
  ShortText settings = Short(configured), reserved = Short("");
  ASSERT_TRUE(host.setPadSettings(settings.data(), reserved.data()));
  // Both ways run against the same stored string; the first letter tells "Cancel" from "close
  // image".
  for (const char* way : {"Cancel", "close image"}) {
    SCOPED_TRACE(way);
    auto pending = Configure(configured);
    const unsigned long window = FindWindow(kConfigCaption);
    // A search that finds the pad at COM 201 changes the configured device.
    ClickControl(window, "StartSearch");
    ASSERT_TRUE(FoundWithin(window, std::string("config-cancel-") + (way[0] == 'C' ? "button" : "image")));
    if (way[0] == 'C')
      ClickControl(window, "BtnCancel");
    else
      Click(window, kConfigFormWidth - 14, 16);
    EXPECT_FALSE(Done(pending));
    // The buffer handed in with the stored string comes back unchanged.
    EXPECT_EQ(FromShort(text.data()), configured) << "the stored string stays";
  }
  // The pad configured before the window is the one the next start opens.
  auto startRead = host.Function<decltype(&::startRead)>("startRead");
  auto stopRead = host.Function<decltype(&::stopRead)>("stopRead");
  // The open count is taken before startRead, so one more open proves the start reached the ZPad
  // at COM 204 and not the pad the searches found.
  const int opens = pads.back()->Opens();
  ASSERT_TRUE(startRead());
  EXPECT_TRUE(pads.back()->WaitForOpens(opens + 1, std::chrono::milliseconds(5000))) << "the ZPad at COM 204";
  // stopRead only needs places to write into; zero-initialised values suffice.
  PIDType pid{};
  GMTStampType stamp{};
  stopRead(&pid, &stamp);
}

TEST_F(ConfigWindow, OnlyASilentPortShowsTheRedStripAndTheBoxThenNothing) {
  AddPad(201, "oradr-usb", true);
  // The settings handed in name COM 9, where no pad is; the only pad present is silent.
  ShortText in = Short("000000000000000009oradR Pad USB"), reserved = Short("");
  unsigned char out[256] = {};
  // getPadSettings writes its answer into `out`; an empty result means the window was cancelled.
  auto pending = std::async(std::launch::async, [&] {
    getPadSettings(in.data(), reserved.data(), out);
    return FromShort(out);
  });
  const unsigned long window = FindWindow(kConfigCaption);
  ClickControl(window, "StartSearch");
  // The box carries the branding caption as well: another window of that name.
  unsigned long box = 0;
  // The box is polled for up to 20 s, every 100 ms.
  const auto until = std::chrono::steady_clock::now() + seconds(20);
  while (!box && std::chrono::steady_clock::now() < until) {
    const std::string out = [&] {
      try {
        // xdo's search lists matching window ids one per line; a failing search is taken as no
        // windows.
        return Xdo(std::string("search --onlyvisible --name '^") + kConfigCaption + "$'");
      } catch (const std::exception&) {
        return std::string();
      }
    }();
    // Each id other than the configuration window is taken as the box; when several differ, the
    // last one listed wins.
    for (size_t at = 0; at < out.size();) {
      const size_t end = out.find('\n', at);
      // For the last id, `end` is npos, so substr reads to the end of the output.
      const unsigned long id = std::stoul(out.substr(at, end - at));
      if (id != window) box = id;
      if (end == std::string::npos) break;
      at = end + 1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  ASSERT_NE(box, 0u);
  const Image strip = Capture(window);
  SaveScreenshot(strip, "config-nothing-en");
  // Red text has to be in the strip while the box is still open.
  EXPECT_GT(CountPixels(strip, ControlRect("Image6"), IsRed), 5) << "the strip's text left of the box";
  Focus(box);
  Key("Return");
  // Return on the box ends the call within 10 s.
  ASSERT_EQ(pending.wait_for(seconds(10)), std::future_status::ready);
  EXPECT_EQ(pending.get(), "") << "cancelled";
}

TEST_F(ConfigWindow, TheTestDrawsInkInARedFrameAndStopShowsThePlainPicture) {
  virt::VirtualSerialPadOptions options;
  options.Type = *virt::FindSerialPadType("oradr-usb");
  options.ComNumber = 202;
  options.AnswerDelay = std::chrono::milliseconds(5);
  options.Speed = 0;
  options.PlayOnEveryOpen = virt::SampleSignature();
  virt::VirtualSerialPad& pad = Start(options);
  auto pending = Configure();
  // An X call that fails must not leave the window open behind the test.
  struct CloseOnThrow {
    TCaptureHost& host;
    ~CloseOnThrow() {
      if (std::uncaught_exceptions() > 0) host.FinalizeDLL(0);
    }
  } guard{host};
  const unsigned long window = FindWindow(kConfigCaption);
  ClickControl(window, "StartSearch");
  ASSERT_TRUE(FoundWithin(window, "config-test-found"));
  ClickControl(window, "Manual");  // the pad page, on the pad found
  const Rect area = ControlRect("Image1");
  // The inner rectangle is 3 px in from each edge, so the frame's own pixels are not counted as
  // ink: a 200 px wide area gives 194.
  const Rect inside{area.x + 3, area.y + 3, area.width - 6, area.height - 6};
  // Counted here so that the Stop below can be checked as one more close.
  const int opensBefore = int(pad.Opens());
  // A click on the button while it is disabled (the page's own check still runs) is lost.
  const Rect test = ControlRect("Button2");
  // A click while Button2 is still disabled would be lost, so the test waits until its caption is
  // drawn dark.
  ASSERT_TRUE(Eventually(
      window, [&](const Image& image) { return CountPixels(image, test, IsDark) > 20; }, "config-test-ready"));
  ClickControl(window, "Button2");
  EXPECT_TRUE(Eventually(
      window,
      [&](const Image& image) {
        // The red frame is taken to be there when the top two rows of the area hold more red
        // pixels than the area is wide; more than 40 dark pixels inside count as ink.
        return CountPixels(image, {area.x, area.y, area.width, 2}, IsRed) > area.width &&
               CountPixels(image, inside, IsDark) > 40;
      },
      "config-test-ink-en"));
  ClickControl(window, "Button2");  // "Stop"
  // The port closes once more than it had before the test started.
  EXPECT_TRUE(pad.WaitForCloses(opensBefore + 1, std::chrono::milliseconds(5000))) << "Stop closes the pad's port";
  EXPECT_TRUE(Eventually(
      window,
      [&](const Image& image) {
        // After Stop the area has neither red nor dark pixels.
        return CountPixels(image, area, IsRed) == 0 && CountPixels(image, inside, IsDark) == 0;
      },
      "config-test-stopped"));
  ClickControl(window, "BtnCancel");
  EXPECT_FALSE(Done(pending));
}

// The pad's port held by another program: the test does not start. The
// capture gives the canvas back, the test area keeps its plain picture and the
// red strip says no pad was found.
TEST_F(ConfigWindow, ATestOnAPortHeldElsewhereDoesNotStartAndSaysSo) {
  virt::VirtualSerialPad& pad = AddPad(202, "oradr-usb");
  auto pending = Configure();
  // A failed check must not leave the window open behind the test.
  struct CloseIfOpen {
    TCaptureHost& host;
    std::future<bool>& pending;
    ~CloseIfOpen() {
      if (pending.valid() && pending.wait_for(seconds(0)) != std::future_status::ready) host.FinalizeDLL(0);
    }
  } guard{host, pending};
  const unsigned long window = FindWindow(kConfigCaption);
  ClickControl(window, "StartSearch");
  ASSERT_TRUE(FoundWithin(window, "config-held-found"));
  ClickControl(window, "Manual");
  const Rect test = ControlRect("Button2"), area = ControlRect("Image1"), strip = ControlRect("Label9");
  ASSERT_TRUE(Eventually(
      window, [&](const Image& image) { return CountPixels(image, test, IsDark) > 20; }, "config-held-ready"));
  // The page's own check has let the port go; another program takes it.
  const int opens = pad.Opens();
  ASSERT_TRUE(pad.WaitForCloses(opens, std::chrono::milliseconds(5000)));
  struct HeldPort {
    int fd;
    ~HeldPort() {
      if (fd >= 0) ::close(fd);
    }
  } held{::open(pad.SlavePath().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC)};
  ASSERT_GE(held.fd, 0);
  ASSERT_EQ(::ioctl(held.fd, TIOCEXCL), 0);
  // Only log lines written after this point are searched for the failure sequence.
  const int logged = int(host.LogLines().size());
  ClickControl(window, "Button2");
  // One line of red text, as wide as "No signature pad has been found!" in the strip's font.
  const int textWidth = MeasureCaption("No signature pad has been found!", false, 11, 0).width;
  // Width of the red run in the strip, from its leftmost to its rightmost red pixel: red at x 20
  // and x 219 gives 200; no red gives 0.
  auto redExtent = [&](const Image& image) {
    int left = image.width, right = -1;
    for (int y = strip.y; y < strip.y + strip.height; ++y)
      for (int x = strip.x; x < strip.x + strip.width; ++x)
        if (IsRed(image.At(x, y))) left = std::min(left, x), right = std::max(right, x);
    return right < left ? 0 : right - left + 1;
  };
  ASSERT_TRUE(Eventually(
      window, [&](const Image& image) { return redExtent(image) > 0; }, "config-held-strip"));
  const Image failed = Capture(window);
  SaveScreenshot(failed, "config-held-failed");
  // The red text may be up to 6 px narrower than the measured caption and 1 px wider.
  EXPECT_GE(redExtent(failed), textWidth - 6);
  EXPECT_LE(redExtent(failed), textWidth + 1);
  EXPECT_EQ(CountPixels(failed, area, IsRed), 0) << "no red frame: no test runs";
  // The four lines must appear in this order among the lines logged after the click.
  EXPECT_TRUE(InOrder(host.LogLines(),
                      {"StartRead2.TryOpenPort: Error opening \\\\.\\COM202: in use by another program",
                       "StartReadFoo: Exiting. Result = False", "TWrapper.UnRegisterCanvas: removing OnChange handler.",
                       "TPVConfigForm.StartTest: the capture did not start."},
                      logged));
  ClickControl(window, "BtnCancel");
  EXPECT_FALSE(Done(pending));
}

// Two threads ask for a configuration: the window (or the wizard) of the
// first shows; the second, of the other kind, answers 0 at once and shows none.
TEST_F(ConfigWindow, ASecondRequestWhileOneIsOpenAnswersCancelled) {
  struct Order {
    const char* name;
    // 0 asks for the configuration window, 1 for the wizard; `width` is the expected width of
    // whichever opened first.
    PVBool firstForm2;
    int width;
  };
  for (const Order& order : {Order{"window first", 0, kConfigFormWidth}, Order{"wizard first", 1, kWizardWidth}}) {
    SCOPED_TRACE(order.name);
    // The first call writes into the fixture's buffer; the second has a buffer of its own, so it
    // cannot disturb the first's answer.
    text = Short("");
    auto first = std::async(std::launch::async, [&] {
      ShortText command = Short("");
      return host.configurePad(command.data(), order.firstForm2, 0, 0, text.data(), 255) != 0;
    });
    const unsigned long window = FindWindow(kConfigCaption);
    auto second = std::async(std::launch::async, [&] {
      ShortText command = Short(""), own = Short("");
      // The second call asks for the other kind, so the refusal holds across both kinds.
      return host.configurePad(command.data(), PVBool(!order.firstForm2), 0, 0, own.data(), 255) != 0;
    });
    ASSERT_EQ(second.wait_for(seconds(10)), std::future_status::ready);
    EXPECT_FALSE(second.get());
    EXPECT_GE(FindLine(host.LogLines(), "getPadSettings: a configuration window is open; cancelled."), 0);
    // The open window's width tells which kind of window is showing.
    EXPECT_EQ(Capture(window).width, order.width);
    // Closing the window ends the first call with a false answer.
    RequestClose(window);
    EXPECT_FALSE(Done(first));
    EXPECT_FALSE(WindowExists(window));
  }
}

TEST_F(ConfigWindow, GermanTextsShow) {
  // A silent pad is enough: only texts are checked, not a search.
  AddPad(202, "kq-usb", true);
  ShortText german = Short("d");
  setLang(german.data());
  auto pending = Configure();
  const unsigned long window = FindWindow(kConfigCaption);
  const platform::FormSpec spec = ConfigFormSpec({});
  // The settings labels are drawn over the ConfigSettings picture, placed at (0, 33).
  const Backdrop settings = PictureBackdrop(ReadBmpPicture(kWinpics + "/ConfigSettings.bmp"), 0, 33);
  std::vector<std::string> missing;
  EXPECT_TRUE(Eventually(window,
                         ShowsTexts(spec,
                                    {{"SettingsTitle", "Aktuelle Einstellungen des Signatur-Pads:", settings},
                                     {"SettingsType", "Kein Pad", settings},
                                     {"StartSearch", "&Automatische Pad-Suche starten >>"},
                                     {"Manual", "&Manuelle Pad-Konfiguration"},
                                     {"BtnCancel", "Abbrechen"}},
                                    missing),
                         "config-start-de"))
      << Listed(missing);
  ClickControl(window, "Manual");
  // The pad page: "Check Pad", and "Test pad" disabled while no pad answered.
  EXPECT_TRUE(Eventually(
      window, ShowsTexts(spec, {{"Button1", "Pad prüfen"}, {"Button2", "Pad testen", {}, true}}, missing),
      "config-manual-de"))
      << Listed(missing);
  ClickControl(window, "BtnCancel");
  EXPECT_FALSE(Done(pending));
  // The language is set back to English after the window closes so later tests see English texts.
  ShortText english = Short("gb");
  setLang(english.data());
}

// The virtual tablet behind the layer the driver loads: the search probes it
// (no serial port is there) and OK gives the kind of the radio button chosen.
TEST(ConfigWindowWintab, TheSearchFindsTheTabletAndOkGivesTheChosenKind) {
  const std::string folder = test::MakeTempFolder("lib");
  // The layer is installed into the temporary folder with one virtual tablet; its name is what the
  // answer reports.
  TInstalledWintab layer(folder,
                         "[tablet]\ninterface = Test Wintab\ndevice = Topaz Virtual 7\nx = 0 9999\ny = 0 4999\n"
                         "speed = 0\n");
  TCaptureHost host(TInstallOptions{true, folder, ""});
  // The host is told through useWintabDevices, with arguments 0 and 1, to take Wintab devices into
  // account.
  host.Function<decltype(&::useWintabDevices)>("useWintabDevices")(0, 1);
  ShortText text = Short("");
  auto pending = std::async(std::launch::async, [&] {
    ShortText command = Short("");
    return host.configurePad(command.data(), 0, 0, 0, text.data(), 255) != 0;
  });
  const unsigned long window = FindWindow(kConfigCaption);
  ClickControl(window, "StartSearch");
  const Rect strip = ControlRect("Image6");
  ASSERT_TRUE(Eventually(
      window, [&](const Image& image) { return CountPixels(image, strip, IsGreen) > 30; }, "config-found-wintab"));
  ClickControl(window, "BtnOK");
  // OK must end the call within 20 s.
  ASSERT_EQ(pending.wait_for(seconds(20)), std::future_status::ready);
  EXPECT_TRUE(pending.get());
  // "Topaz" in the name chooses the Topaz button: kind 5.
  EXPECT_EQ(FromShort(text.data()), "000000000000000004Wintab: Topaz Virtual 7");
}

// Every text of the window fits its control in all seven languages.
TEST(ConfigWindowTexts, EveryLabelFitsItsBoxInEveryLanguage) {
  for (const char* code : {"gb", "d", "es", "pl", "f", "nl", "it"}) {
    SCOPED_TRACE(code);
    SetLanguage(code);
    TConfigFormInput in;
    in.CopyrightLinkText = "https://pennavox.example/";
    for (const auto& c : ConfigFormSpec(in).controls) {
      // Controls without text are skipped; they have nothing to fit.
      if (c.text.empty()) continue;
      const bool button = c.kind == platform::ControlKind::Button;
      // Buttons and labels go through their own caption conversions before measuring.
      const std::string text = button ? platform::ButtonCaption(c.text) : platform::LabelCaption(c.text);
      // Buttons and labels wrap at their width.
      const CaptionSize size = MeasureCaption(text, c.bold, c.fontSize, c.width);
      EXPECT_LE(size.widest, c.width) << c.name << ": " << text;
      EXPECT_LE(size.height, c.height) << c.name << ": " << text;
    }
    // The strip's texts, which the logic sets later.
    for (int index : {16, 17, 18, 23}) {
      const std::u16string found = index == 16 ? u"Signature Device LCD V4 - " : u"";
      const std::string text = platform::LabelCaption(found + ConfigText(index));
      // Each strip text has to fit within 36 px of height when wrapped at the form's width less 8.
      EXPECT_LE(MeasureCaption(text, false, 11, kConfigFormWidth - 8).height, 36) << index << ": " << text;
    }
  }
  // The last language tried is not English, so English is set back for the tests that follow.
  SetLanguage("gb");
}

}  // namespace
}  // namespace pvpad::e2e
