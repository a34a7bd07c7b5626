// The pad-ID window on a real display, through the exported API of the
// installed library and a virtual serial pad that gives its identity only
// after a press of its button.
#include <gtest/gtest.h>

#include "model/DeviceKind.h"
#include "windows/PadIdForm.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <string>
#include <thread>

#include "CaptureHost.h"
#include "FormChecks.h"
#include "X11Support.h"
#include "base/LanguageTexts.h"
#include "platform/Form.h"
#include "platform/Registry.h"
#include "platform/UiThread.h"
#include "serial/SerialPadTypes.h"

namespace pvpad::e2e {
namespace {

using namespace test::x11;
using std::chrono::seconds;

constexpr int kCom = 211;
const std::string kWinpics = PVPAD_WINPICS_DIR;

// Looks up a control's rectangle by name in the same spec the window is built from, so pixel
// checks land where the form lays the control out; an unknown name throws `std::logic_error`
// carrying that name, which ends the test instead of checking an empty rectangle.
Rect RectOf(const char* name) {
  for (const auto& c : PadIdFormSpec().controls)
    if (c.name == name) return {c.x, c.y, c.width, c.height};
  throw std::logic_error(name);
}

// Counts Cancel as active when more than 10 pixels of its rectangle are dark; the tests expect a
// greyed Cancel to stay at or below that count.
bool ButtonActive(const Image& image, Rect button) { return CountPixels(image, button, IsDark) > 10; }

// Each test configures a virtual serial pad on `kCom`, runs `getPID` through the installed library
// on another thread, and reads or drives the window from the test thread.
class PadIdWindow : public ::testing::Test {
 protected:
  // The order matters: the 20000 ms time limit is written first, then the virtual pad is started
  // on `kCom`, and only then are the library's pad settings pointed at that port and the type's
  // expected name.
  void Configure(const std::string& type) {
    platform::Registry::WriteDword(platform::Hive::CurrentUser, kDriverKey, "PadIdTimeLimit", 20000);
    virt::VirtualSerialPadOptions options;
    options.Type = *virt::FindSerialPadType(type);
    options.ComNumber = kCom;
    options.AnswerDelay = std::chrono::milliseconds(5);
    options.Speed = 0;
    // The pad answers with its identity only after `PressButton`, so the window stays in its
    // countdown until the test presses.
    options.IdentityOnPress = true;
    options.Identity = {0x21, 0x43, 0x65, 0x07, 0x19};
    pad = std::make_unique<virt::VirtualSerialPad>(options);
    std::string error;
    ASSERT_TRUE(pad->Start(&error)) << error;
    ShortText settings = Short(SerialSettings({}, kCom, options.Type.ExpectedName)), reserved = Short("");
    ASSERT_TRUE(host.setPadSettings(settings.data(), reserved.data()));
  }
  // Removes the time limit so the value, including the 1500 ms one written by the time-limit test,
  // does not carry over into later tests.
  void TearDown() override {
    platform::Registry::DeleteValue(platform::Hive::CurrentUser, kDriverKey, "PadIdTimeLimit");
  }
  // `getPID` blocks while its modal window is open, so it runs on its own thread; it writes into
  // `pid`, which the tests read only after the future is ready.
  std::future<bool> StartGetPID() {
    return std::async(std::launch::async, [this] {
      ShortText reserved = Short("");
      return getPID(&pid, reserved.data()) != 0;
    });
  }
  // If the call does not return within `limit`, the failure is recorded and `FinalizeDLL(0)` is
  // called so the pending call can return; `get()` then waits for its result either way.
  bool Finished(std::future<bool>& pending, seconds limit = seconds(10)) {
    if (pending.wait_for(limit) != std::future_status::ready) {
      ADD_FAILURE() << "getPID did not return";
      host.FinalizeDLL(0);
    }
    return pending.get();
  }

  TCaptureHost host;
  // Exported functions are resolved by name from the host's loaded library and typed after the
  // library's own declarations.
  decltype(&::getPID) getPID = host.Function<decltype(&::getPID)>("getPID");
  decltype(&::setLang) setLang = host.Function<decltype(&::setLang)>("setLang");
  std::unique_ptr<virt::VirtualSerialPad> pad;
  PIDType pid{};
};

TEST_F(PadIdWindow, ASettlingPadShowsTheOverlayThenTheCountdownAndAPressGivesTheIdentity) {
  Configure("zpad-usb");
  const Rect cancel = RectOf("BitBtn1"), overlay = RectOf("Panel2"), right = RectOf("Image8");
  const BmpPicture serial = ReadBmpPicture(kWinpics + "/PadIdSerial.bmp");
  ASSERT_FALSE(serial.rgb.empty());
  auto pending = StartGetPID();
  const unsigned long window = FindWindow("Pad ID");
  // Once drawn (a window not yet painted reads black): the overlay's text over
  // a light panel, Cancel grey, no countdown yet.
  const Rect panelText{overlay.x, overlay.y, overlay.width, cancel.y - overlay.y};
  // Light means all three channels are above 150. For example, 0xC8C8C8 passes with 200 each, but
  // 0xC89696 fails because 0x96 is 150, which is not above 150.
  auto light = [](uint32_t p) { return (p & 0xFF) > 150 && ((p >> 8) & 0xFF) > 150 && ((p >> 16) & 0xFF) > 150; };
  // The settling stage: more than half of the overlay area above Cancel is light, with over 20
  // dark text pixels, Cancel is not active, and the serial picture is not yet shown at `Image8`.
  EXPECT_TRUE(Eventually(
      window,
      [&](const Image& image) {
        return CountPixels(image, panelText, light) > panelText.width * panelText.height / 2 &&
               CountPixels(image, panelText, IsDark) > 20 && !ButtonActive(image, cancel) &&
               !ShowsPictureAt(image, right, serial);
      },
      "padid-settling-en"));
  // The window's size is taken from a capture made after it has been painted.
  const Image first = Capture(window);
  EXPECT_EQ(first.width, 235);
  EXPECT_EQ(first.height, 239);
  // The countdown stage follows: Cancel becomes active and the serial pad's picture appears on the
  // right.
  EXPECT_TRUE(Eventually(
      window, [&](const Image& image) { return ButtonActive(image, cancel) && ShowsPictureAt(image, right, serial); },
      "padid-countdown-en"));
  pad->PressButton();
  // `FindOtherWindow` skips the pad-ID window itself, which shares the caption apart from its
  // letter case.
  const unsigned long box = FindOtherWindow("PAD ID", window);
  ASSERT_NE(box, 0u) << "the identity box opens above the pad-ID window";
  Focus(box);
  Key("Return");
  ASSERT_TRUE(Finished(pending));
  // The first 5 bytes of `pid` must be exactly the identity given to the virtual pad in
  // `Configure`.
  EXPECT_EQ(std::vector<uint8_t>(pid.bytes, pid.bytes + 5), (std::vector<uint8_t>{0x21, 0x43, 0x65, 0x07, 0x19}));
  // The library closed the virtual port once after the exchange.
  EXPECT_TRUE(pad->WaitForCloses(1, seconds(5)));
  EXPECT_FALSE(WindowExists(window));
}

TEST_F(PadIdWindow, AFirstGenerationPadCanCancelAtOnceByEveryWayOut) {
  Configure("kq-usb");
  const Rect cancel = RectOf("BitBtn1"), closeImage = RectOf("CloseImage");
  // The three ways are tried in turn against the same configured pad, each with a fresh `getPID`
  // call and window.
  for (const char* way : {"Cancel", "close image", "close request"}) {
    SCOPED_TRACE(way);
    const auto start = std::chrono::steady_clock::now();
    auto pending = StartGetPID();
    const unsigned long window = FindWindow("Pad ID");
    ASSERT_TRUE(Eventually(window, [&](const Image& image) { return ButtonActive(image, cancel); }, "padid-first-gen"));
    if (std::string(way) == "Cancel") {
      Click(window, cancel.x + cancel.width / 2, cancel.y + cancel.height / 2);
    } else if (std::string(way) == "close image") {
      Click(window, closeImage.x + 10, closeImage.y + closeImage.height / 2);
    } else {
      RequestClose(window);
    }
    // A cancelled window makes `getPID` return false, and it must do so within 10 s, well before
    // the 20000 ms limit set in `Configure`.
    EXPECT_FALSE(Finished(pending));
    EXPECT_LT(std::chrono::steady_clock::now() - start, seconds(10)) << "long before the time limit";
    EXPECT_FALSE(WindowExists(window));
  }
  // Each of the three ways must log one modal result of 2, so exactly 3 matching lines are
  // expected.
  const auto lines = host.LogLines();
  EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                          [](const std::string& l) { return l.find("TSyncPidTF.ShowModal: result 2.") != l.npos; }),
            3);
}

TEST_F(PadIdWindow, TheTimeLimitEndsAForgottenWindow) {
  Configure("kq-usb");
  // Overrides the 20000 ms written by `Configure`. Nothing is pressed, so `Finished` (waiting up
  // to 10 s) sees the window end at about 1.5 s.
  platform::Registry::WriteDword(platform::Hive::CurrentUser, kDriverKey, "PadIdTimeLimit", 1500);
  auto pending = StartGetPID();
  const unsigned long window = FindWindow("Pad ID");
  EXPECT_FALSE(Finished(pending));
  EXPECT_FALSE(WindowExists(window));
  EXPECT_TRUE(pad->WaitForCloses(1, seconds(5))) << "the exchange's capture is stopped";
  const auto lines = host.LogLines();
  EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const std::string& l) {
    return l.find("TSyncPidTF.ShowModal: time limit reached.") != l.npos;
  }));
}

TEST_F(PadIdWindow, TheDragBarMovesTheWindowAndGermanTextsShow) {
  Configure("zpad-usb");
  ShortText german = Short("d");
  // The language is switched through the library's own `setLang` before the window opens, so every
  // text below is German.
  setLang(german.data());
  auto pending = StartGetPID();
  const unsigned long window = FindWindow("Pad ID");
  const platform::FormSpec spec = PadIdFormSpec();
  const BmpPicture header = ReadBmpPicture(kWinpics + "/PadIdHeader.bmp");
  const BmpPicture left = ReadBmpPicture(kWinpics + "/PadIdLeft.bmp");
  const ShownText title{"Label5", "Pad-Identifikation", PictureBackdrop(header, 0, 0)};
  std::vector<std::string> missing;
  // The settling pad's overlay, then the request, the serial pad's instruction and Cancel.
  EXPECT_TRUE(
      Eventually(window, ShowsTexts(spec, {title, {"Panel2", "Bitte warten..."}}, missing), "padid-settling-de"))
      << Listed(missing);
  EXPECT_TRUE(Eventually(window,
                         ShowsTexts(spec,
                                    {title,
                                     {"Label3", "benötigt die ID Ihres Signatur-Pads."},
                                     {"Label4",
                                      "Bitte halten Sie die größere Taste Ihres Pads 5 Sekunden lang gedrückt, bis "
                                      "eine Bestätigung angezeigt wird.",
                                      PictureBackdrop(left, 1, 89)},
                                     {"BitBtn1", "Abbrechen"}},
                                    missing),
                         "padid-countdown-de"))
      << Listed(missing);
  const std::string id = std::to_string(window);
  // Parses `xdotool`'s "Position: X,Y ..." line. The prefix "Position: " is 10 characters long, so
  // "Position: 120,80 (screen: 0)" yields "120,80".
  auto position = [&] {
    const std::string out = Xdo("getwindowgeometry " + id);
    const size_t at = out.find("Position: ");
    return out.substr(at + 10, out.find(' ', at + 10) - at - 10);
  };
  const std::string before = position();
  // Press on the drag bar and move in steps, as a hand would.
  Xdo("mousemove --sync --window " + id + " 100 20");
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  Xdo("mousedown 1");
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  // Four relative steps of (10, 8) move the pointer 40 pixels right and 32 down in all.
  for (int i = 0; i < 4; ++i) {
    Xdo("mousemove_relative --sync 10 8");
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  Xdo("mouseup 1");
  // The window manager may report the new position late, so the test polls for up to 5 s before
  // comparing.
  const auto until = std::chrono::steady_clock::now() + seconds(5);
  while (position() == before && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_NE(position(), before);
  // The press gives the identity and the box of congratulations, in German too.
  pad->PressButton();
  const unsigned long box = FindOtherWindow("PAD ID", window);
  ASSERT_NE(box, 0u);
  EXPECT_TRUE(Eventually(
      box,
      [&](const Image& image) {
        // The congratulation words are searched anywhere in the box's captured image.
        missing = MissingWords(image, {0, 0, image.width, image.height},
                               "Gratulation ! Ihre Pad-ID wurde erfolgreich übertragen", TextLook{});
        return missing.empty();
      },
      "padid-box-de"))
      << Listed(missing);
  Focus(box);
  Key("Return");
  EXPECT_TRUE(Finished(pending));
}

// Every text of the window fits its control in all seven languages.
TEST(PadIdWindowTexts, EveryLabelFitsItsBoxInEveryLanguage) {
  // Pure layout measurement in the seven language codes, with no window opened.
  for (const char* code : {"gb", "d", "es", "pl", "f", "nl", "it"}) {
    SCOPED_TRACE(code);
    SetLanguage(code);
    for (const auto& c : PadIdFormSpec().controls) {
      if (c.text.empty()) continue;
      // Buttons and labels turn their spec text into a caption differently, so each is measured as
      // it would be drawn.
      const std::string text = c.kind == platform::ControlKind::Button ? platform::ButtonCaption(c.text)
                                                                       : platform::LabelCaption(c.text);
      // Wrapped at the control's width it must fit its height, and no word may be wider than the control.
      const CaptionSize size = MeasureCaption(text, c.bold, c.fontSize, c.width);
      EXPECT_LE(size.widest, c.width) << c.name << ": " << text;
      EXPECT_LE(size.height, c.height) << c.name << ": " << text;
    }
  }
  // Resets to English so later tests read English texts.
  SetLanguage("gb");
}

}  // namespace
}  // namespace pvpad::e2e

#include "HidPadHost.h"

namespace pvpad::e2e {
namespace {

// `kHidSecure` and `kHidPlain` are serials of the two virtual HID pads, and `kHidKeyHex` is the
// AES key given to the secure one.
constexpr const char* kHidSecure = "V1SECURE1";  // release 1.00 with a key
constexpr const char* kHidPlain = "V1PLAIN01";
constexpr const char* kHidKeyHex = "8a1f0c3e5d7b9264f1e0d3c2b5a49786";

class PadIdWindowHid : public ::testing::Test {
 protected:
  // The key file under `XDG_CONFIG_HOME` is removed first, so any entry found later was written
  // during this test.
  void SetUp() override {
    const char* config = std::getenv("XDG_CONFIG_HOME");
    ASSERT_NE(config, nullptr);
    keyFile_ = std::string(config) + "/Pennavox/Driver/hidkeys.ini";
    std::filesystem::remove(keyFile_);
    platform::Registry::WriteDword(platform::Hive::CurrentUser, kDriverKey, "PadIdTimeLimit", 20000);
    // Declares two virtual HID pads of the same kind: the plain one at release 0x0200 and the
    // secure one at release 0x0100 with an `aeskey`.
    const std::string pads = std::string("[hid plain]\nkind = vireoGlyph V1\nserial = ") + kHidPlain +
                             "\nrelease = 0x0200\n\n[hid secure]\nkind = vireoGlyph V1\nserial = " + kHidSecure +
                             "\nrelease = 0x0100\naeskey = " + kHidKeyHex + "\n";
    host = std::make_unique<THidPadHost>(pads, "");
    host->SetDriverOptions(PVPAD_OPT_NO_PAD_SEARCH | PVPAD_OPT_PAD_ID_BEEP, 0);
  }
  void TearDown() override {
    host.reset();
    platform::Registry::DeleteValue(platform::Hive::CurrentUser, kDriverKey, "PadIdTimeLimit");
  }
  bool Configure(const std::string& serial) {
    // The settings string names the HID pad by its serial, so each test picks which of the two
    // virtual pads the library uses.
    ShortText settings = Short("000000000000000001HID: vireoGlyph V1 (2A9E/0101/0000/" + serial + ")"),
              reserved = Short("");
    return host->setPadSettings(settings.data(), reserved.data()) != 0;
  }
  // Presses the pad once it got `command`.
  std::thread PressAfter(const std::string& serial, uint8_t command) {
    // Polls the pad's received commands every 10 ms for up to 10 s. The first command whose byte 1
    // equals `command` triggers one press, and the thread then ends. `serial` is captured by value
    // so the thread keeps its own copy.
    return std::thread([this, serial, command] {
      const uint32_t pad = host->Pad(serial);
      auto count = host->PadCom<decltype(&PvVirtualCommandCount)>("PvVirtualCommandCount");
      auto get = host->PadCom<decltype(&PvVirtualGetCommand)>("PvVirtualGetCommand");
      const auto until = std::chrono::steady_clock::now() + seconds(10);
      while (std::chrono::steady_clock::now() < until) {
        uint32_t n = 0;
        count(pad, &n);
        for (uint32_t i = 0; i < n; ++i) {
          // Each command is read into a 65-byte buffer; only commands longer than 1 byte are
          // compared.
          std::vector<uint8_t> data(65);
          uint32_t length = 0;
          uint64_t stamp = 0;
          if (get(pad, i, data.data(), 65, &length, &stamp) == 0 && length > 1 && data[1] == command) {
            host->SetValue(pad, PVV_VALUE_PRESS, 0);
            return;
          }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
    });
  }
  // Returns the whole key file, or an empty string when it does not exist.
  std::string KeyFileText() const {
    std::ifstream in(keyFile_, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }
  bool Logged(const std::string& text) const {
    const auto lines = host->LogLines();
    return std::any_of(lines.begin(), lines.end(), [&](const std::string& l) { return l.find(text) != l.npos; });
  }

  std::string keyFile_;
  std::unique_ptr<THidPadHost> host;
};

// The press is sent only after the pad has received command 7, so the window has reached the point
// of asking before the key is stored.
TEST_F(PadIdWindowHid, KindSixSettlesBrieflyShowsTheHidPictureAndAPressStoresTheKey) {
  ASSERT_TRUE(Configure(kHidSecure));
  auto getPID = host->Function<decltype(&::getPID)>("getPID");
  const BmpPicture hid = ReadBmpPicture(kWinpics + "/PadIdHid.bmp");
  const Rect cancel = RectOf("BitBtn1"), right = RectOf("ImageHID");
  PIDType pid{};
  auto pending = std::async(std::launch::async, [&] {
    ShortText reserved = Short("");
    return getPID(&pid, reserved.data()) != 0;
  });
  const unsigned long window = FindWindow("Pad ID");
  EXPECT_TRUE(Eventually(
      window, [&](const Image& image) { return ButtonActive(image, cancel) && ShowsPictureAt(image, right, hid); },
      "padid-hid-en"));
  std::thread user = PressAfter(kHidSecure, 7);
  ASSERT_EQ(pending.wait_for(seconds(15)), std::future_status::ready);
  user.join();
  EXPECT_TRUE(pending.get());
  // A stored key appears as a line starting with the pad's serial followed by '='.
  EXPECT_NE(KeyFileText().find(std::string(kHidSecure) + "="), std::string::npos);
  EXPECT_TRUE(Logged("TFormGetPID.Timer2Timer: entering."));
  EXPECT_TRUE(Logged("MessageBeep: information."));
  EXPECT_FALSE(WindowExists(window));
}

TEST_F(PadIdWindowHid, SetAesKeyShowsTheSameWindow) {
  ASSERT_TRUE(Configure(kHidPlain));
  auto setAESKey = host->Function<decltype(&::SetAESKey)>("SetAESKey");
  const std::string key = "\x10\x32\x54\x76\x98\xba\xdc\xfe\x01\x23\x45\x67\x89\xab\xcd\xef\x11\x22\x33\x44\x55\x66"
                          "\x77\x88";
  // `SetAESKey` gets a 24-byte key and opens the same pad-ID window; it completes when the pad is
  // pressed after receiving command 6.
  auto pending = std::async(std::launch::async, [&] { return setAESKey(key.data(), 24) != 0; });
  const unsigned long window = FindWindow("Pad ID");
  EXPECT_TRUE(Eventually(window, [&](const Image& image) { return ButtonActive(image, RectOf("BitBtn1")); },
                         "padid-setaeskey"));
  std::thread user = PressAfter(kHidPlain, 6);
  ASSERT_EQ(pending.wait_for(seconds(15)), std::future_status::ready);
  user.join();
  EXPECT_TRUE(pending.get());
  EXPECT_NE(KeyFileText().find(std::string(kHidPlain) + "="), std::string::npos);
}

}  // namespace
}  // namespace pvpad::e2e
