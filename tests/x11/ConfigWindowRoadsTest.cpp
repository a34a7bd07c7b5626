// The configuration window's roads a user takes, through the exported API of
// the installed library on Xvfb: what the host gets back from configurePad,
// what it stores, and what a capture on the stored string then gives. No run
// may show the "Internal error" box.
#include <gtest/gtest.h>

#include "windows/PadIdForm.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <future>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "CaptureHost.h"
#include "WintabApi.h"
#include "X11Support.h"
#include "platform/Form.h"
#include "platform/Registry.h"
#include "script/StrokeScript.h"
#include "serial/SerialPadTypes.h"

namespace pvpad::e2e {
namespace {
namespace roads {

using namespace test::x11;
using std::chrono::milliseconds;
using std::chrono::seconds;

constexpr const char* kInternalErrorBox = "MessageBox: Internal error";  // the log line of every such box

// Where the window's controls are (client pixels), to click them.
constexpr Rect kStartSearch{4, 48, 215, 44}, kManual{4, 100, 215, 30}, kPadTypeList{60, 82, 137, 24},
    kCheckPad{60, 138, 137, 25}, kTestPad{228, 138, 217, 25}, kOk{0, 196, 224, 25}, kStrip{0, 132, 451, 38};
// The test area, onto which a Wintab test maps the tablet.
constexpr Rect kTestArea{226, 47, 218, 80};

void ClickAt(unsigned long window, Rect r) { Click(window, r.x + r.width / 2, r.y + r.height / 2); }

// An enabled button's caption is drawn dark, a disabled one's grey.
bool ShowsEnabled(unsigned long window, Rect button, const std::string& shot) {
  return Eventually(window, [&](const Image& image) { return CountPixels(image, button, IsDark) > 20; }, shot);
}

// The pad page: the start buttons gone from the left, "Check Pad" enabled.
bool ShowsPadPage(unsigned long window, const std::string& shot) {
  const Rect corner{4, 48, 50, 40};
  return Eventually(
      window,
      [&](const Image& image) {
        return CountPixels(image, corner, [](uint32_t p) { return p == 0xFFFFFFu; }) >
                   corner.width * corner.height * 9 / 10 &&
               CountPixels(image, kCheckPad, IsDark) > 20;
      },
      shot);
}

// Opens the list's menu by a click and moves `down` items below the chosen one.
void PickInList(unsigned long window, Rect list, int down) {
  const std::vector<unsigned long> before = PopupWindows();
  ClickAt(window, list);
  unsigned long menu = 0;
  for (const auto until = std::chrono::steady_clock::now() + seconds(10);
       !menu && std::chrono::steady_clock::now() < until;) {
    for (unsigned long w : PopupWindows())
      if (std::find(before.begin(), before.end(), w) == before.end()) menu = w;
    if (!menu) std::this_thread::sleep_for(milliseconds(20));
  }
  if (!menu) throw std::runtime_error("the list's menu did not open");
  std::string keys;
  for (int i = 0; i < down; ++i) keys += "Down ";
  Key(keys + "Return");
  for (const auto until = std::chrono::steady_clock::now() + seconds(10);
       WindowExists(menu) && std::chrono::steady_clock::now() < until;)
    std::this_thread::sleep_for(milliseconds(20));
}

class ConfigWindowRoads : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::Registry::WriteDword(platform::Hive::CurrentUser, kDriverKey, "PadIdTimeLimit", 20000);
    platform::Registry::DeleteValue(platform::Hive::CurrentUser, kDriverKey, "PadSettings");
    host = std::make_unique<TCaptureHost>();
  }
  void TearDown() override {
    // A case that stopped early leaves its window open: it closes as cancelled.
    if (pending.valid()) {
      if (pending.wait_for(seconds(0)) != std::future_status::ready) host->FinalizeDLL(0);
      pending.wait();
    }
    for (const std::string& line : host->LogLines())
      EXPECT_EQ(line.find(kInternalErrorBox), std::string::npos) << line;
    host.reset();
    layer.reset();
    pads.clear();
    platform::Registry::DeleteValue(platform::Hive::CurrentUser, kDriverKey, "PadIdTimeLimit");
    platform::Registry::DeleteValue(platform::Hive::CurrentUser, kDriverKey, "PadSettings");
  }
  virt::VirtualSerialPad& AddPad(virt::VirtualSerialPadOptions options) {
    options.AnswerDelay = milliseconds(5);
    options.Speed = 0;
    pads.push_back(std::make_unique<virt::VirtualSerialPad>(options));
    std::string error;
    EXPECT_TRUE(pads.back()->Start(&error)) << error;
    return *pads.back();
  }
  static virt::VirtualSerialPadOptions PadOf(const char* type, int com) {
    virt::VirtualSerialPadOptions options;
    options.Type = *virt::FindSerialPadType(type);
    options.ComNumber = com;
    options.PlayOnEveryOpen = virt::SampleSignature();
    return options;
  }
  // configurePad("", 0, 0, UseRegistry, settings) on another thread, as a host's button would.
  void Configure() {
    text = Short("");
    pending = std::async(std::launch::async, [this] {
      ShortText command = Short("");
      return host->configurePad(command.data(), 0, 0, 1, text.data(), 255) != 0;
    });
  }
  bool Done() {
    if (pending.wait_for(seconds(30)) != std::future_status::ready) {
      ADD_FAILURE() << "the window did not close";
      host->FinalizeDLL(0);
    }
    return pending.get();
  }
  std::string Stored() {
    ShortText stored(256, 0);
    host->GetRegistryPadSettings(stored.data());
    return FromShort(stored.data());
  }
  bool Found(unsigned long window, const std::string& shot) {
    // A search over a port whose pad-ID exchange was cancelled takes longer than one Eventually.
    for (int i = 0; i < 4; ++i)
      if (Eventually(window, [&](const Image& image) { return CountPixels(image, kStrip, IsGreen) > 30; }, shot))
        return true;
    return false;
  }
  // A capture on the stored string: the pad's port is opened and its strokes arrive.
  void ExpectCaptureOn(const std::string& settings, virt::VirtualSerialPad& pad, bool checkpad = true) {
    const int opens = pad.Opens();
    ASSERT_TRUE(host->Start(settings, checkpad)) << settings;
    EXPECT_TRUE(pad.WaitForOpens(opens + 1, seconds(5)));
    EXPECT_TRUE(host->WaitForFrames(10));
    EXPECT_TRUE(host->Stop());
  }

  std::unique_ptr<TInstalledWintab> layer;
  std::unique_ptr<TCaptureHost> host;
  std::vector<std::unique_ptr<virt::VirtualSerialPad>> pads;
  ShortText text;
  std::future<bool> pending;
};

// The search meets a pad with an identity whose pad-ID window the user
// cancels: that port counts as no pad and the search finds the next one.
TEST_F(ConfigWindowRoads, CancelInThePadIdWindowGoesOnToTheNextPortsPad) {
  virt::VirtualSerialPadOptions first = PadOf("kq-usb", 201);
  first.IdentityOnPress = true;  // the probe's open still sends it; the exchange waits for a press
  first.IdentityAtOpens = 1;
  AddPad(first);
  virt::VirtualSerialPad& orad = AddPad(PadOf("oradr-usb", 202));
  Configure();
  const unsigned long window = FindWindow(kConfigCaption);
  ClickAt(window, kStartSearch);
  const unsigned long padId = FindOtherWindow("Pad ID", window);
  ASSERT_NE(padId, 0u);
  Rect cancel{};
  for (const auto& c : PadIdFormSpec().controls)
    if (c.name == "BitBtn1") cancel = {c.x, c.y, c.width, c.height};
  ASSERT_TRUE(ShowsEnabled(padId, cancel, "roads-padid-cancel"));
  ClickAt(padId, cancel);
  ASSERT_TRUE(Found(window, "roads-next-port-found"));
  EXPECT_GE(FindLine(host->LogLines(), "TSyncPidTF.ShowModal: result 2."), 0);
  ClickAt(window, kOk);
  EXPECT_TRUE(Done());
  EXPECT_EQ(FromShort(text.data()), "000000000000000202oradR Pad USB");
  EXPECT_EQ(Stored(), "000000000000000202oradR Pad USB");
  ExpectCaptureOn(Stored(), orad);
}

// The manual page's Check Pad on a port with a pad with an identity: the
// pad-ID exchange gives the identity, and OK answers the pad with it.
TEST_F(ConfigWindowRoads, CheckPadOnTheManualPageFindsThePadAndItsIdentity) {
  virt::VirtualSerialPadOptions options = PadOf("kq-usb", 203);
  options.Identity = {0x21, 0x43, 0x65, 0x07, 0x19};
  virt::VirtualSerialPad& pad = AddPad(options);
  Configure();
  const unsigned long window = FindWindow(kConfigCaption);
  ClickAt(window, kManual);
  ASSERT_TRUE(ShowsPadPage(window, "roads-manual"));
  ClickAt(window, kCheckPad);
  const unsigned long padId = FindOtherWindow("Pad ID", window);
  ASSERT_NE(padId, 0u);
  const unsigned long box = FindOtherWindow("PAD ID", padId);
  ASSERT_NE(box, 0u);
  Focus(box);
  Key("Return");
  // OK is enabled once the check has ended with a pad.
  ASSERT_TRUE(ShowsEnabled(window, kOk, "roads-checked"));
  ClickAt(window, kOk);
  EXPECT_TRUE(Done());
  EXPECT_EQ(FromShort(text.data()), "033067101007025203KQ Pad USB");
  EXPECT_EQ(Stored(), "033067101007025203KQ Pad USB");
  ExpectCaptureOn(Stored(), pad);
  EXPECT_EQ(host->RecordIdentity(), (std::array<int, 5>{33, 67, 101, 7, 25}));
}

// OK on the manual page without Check Pad: disabled while "no pad" is chosen;
// with a port and a pad type chosen it answers that port with the type's name.
TEST_F(ConfigWindowRoads, OkWithoutACheckAnswersThePortAndTheChosenType) {
  virt::VirtualSerialPad& pad = AddPad(PadOf("oradr-usb", 204));
  Configure();
  const unsigned long window = FindWindow(kConfigCaption);
  ClickAt(window, kManual);
  ASSERT_TRUE(ShowsPadPage(window, "roads-manual-no-pad"));
  ClickAt(window, kOk);  // nothing is chosen yet: no answer
  PickInList(window, kPadTypeList, 1);  // "no pad" -> "oradRPad / oradPad "
  ASSERT_TRUE(ShowsEnabled(window, kOk, "roads-type-chosen"));
  EXPECT_EQ(pending.wait_for(seconds(0)), std::future_status::timeout) << "OK without a choice closed the window";
  ClickAt(window, kOk);
  EXPECT_TRUE(Done());
  EXPECT_EQ(FromShort(text.data()), "000000000000000204oradRPad / oradPad ");
  EXPECT_EQ(Stored(), "000000000000000204oradRPad / oradPad ");
  EXPECT_EQ(pad.Opens(), 0) << "no check, no probe";
  // The type's name is not the pad's own answer: the capture starts on the
  // configured port without looking for the pad there.
  ExpectCaptureOn(Stored(), pad, false);
}

// A tablet-PC test in the window maps the tablet onto the test area; a drag
// of the window moves that region, and a later capture keeps the last one.
TEST_F(ConfigWindowRoads, TheWintabRegionFollowsADragOfTheWindow) {
  const std::string folder = test::MakeTempFolder("lib");
  host.reset();
  layer = std::make_unique<TInstalledWintab>(
      folder, "[tablet]\ninterface = Test Wintab\ndevice = Region Tablet\nx = 0 9999\ny = 0 4999\n"
              "pressure = 0 255\nrate = 100\nspeed = 0\n");
  host = std::make_unique<TCaptureHost>(TInstallOptions{true, folder, ""});
  host->Function<decltype(&::useWintabDevices)>("useWintabDevices")(1, 0);
  auto sensorSize = [&] {
    TSensorSize s{};
    host->Function<decltype(&::GetSensorSize)>("GetSensorSize")(&s);
    return std::array<int, 6>{s.MinX, s.MinY, s.MaxX, s.MaxY, s.HorizDPI, s.VertDPI};
  };
  // The box once the window thread's call has set it (or the last one seen).
  auto sensorSizeBecomes = [&](const std::array<int, 6>& box) {
    std::array<int, 6> seen = sensorSize();
    for (const auto until = std::chrono::steady_clock::now() + seconds(10);
         seen != box && std::chrono::steady_clock::now() < until; seen = sensorSize())
      std::this_thread::sleep_for(milliseconds(20));
    return seen;
  };
  // The test area at this window origin on the 1024 x 768 screen, in tablet
  // lines (10000 x 5000 of them); DPI 1000 across and 1000 / ((768 / 5000) / (1024 / 10000)) down.
  auto region = [](Point at) {
    const int x1 = at.x + kTestArea.x, y1 = at.y + kTestArea.y;
    return std::array<int, 6>{x1 * 10000 / 1024, y1 * 5000 / 768, (x1 + kTestArea.width) * 10000 / 1024,
                              (y1 + kTestArea.height) * 5000 / 768, 1000, 666};
  };
  auto regionLine = [](Point at) {
    return "setWintabTabletPCRegion: X1 = " + std::to_string(at.x + kTestArea.x);
  };
  Configure();
  const unsigned long window = FindWindow(kConfigCaption);
  ClickAt(window, kManual);
  ASSERT_TRUE(ShowsPadPage(window, "roads-wintab-manual"));
  ClickAt(window, kCheckPad);  // the port list's first entry: the Wintab device
  ASSERT_TRUE(ShowsEnabled(window, kOk, "roads-wintab-checked"));
  ClickAt(window, kTestPad);
  const Point start = WindowOrigin(window);
  // Mapped once the test's capture has the tablet's size.
  EXPECT_EQ(sensorSizeBecomes(region(start)), region(start));
  EXPECT_GE(FindLine(host->LogLines(), regionLine(start)), 0);

  // Press on the drag bar, move by (60, 40) in steps, release.
  const std::string id = std::to_string(window);
  Xdo("mousemove --window " + id + " 101 16 mousemove --sync --window " + id + " 100 15 mousedown 1");
  for (int i = 0; i < 4; ++i) Xdo("mousemove_relative --sync 15 10");
  Xdo("mouseup 1");
  const Point moved{start.x + 60, start.y + 40};
  for (const auto until = std::chrono::steady_clock::now() + seconds(10);
       (WindowOrigin(window).x != moved.x || WindowOrigin(window).y != moved.y) &&
       std::chrono::steady_clock::now() < until;)
    std::this_thread::sleep_for(milliseconds(20));
  ASSERT_EQ(WindowOrigin(window).x, moved.x);
  ASSERT_EQ(WindowOrigin(window).y, moved.y);
  EXPECT_EQ(sensorSizeBecomes(region(moved)), region(moved));
  EXPECT_GE(FindLine(host->LogLines(), regionLine(moved)), 0);

  ClickAt(window, kOk);  // while the test runs: the window's close ends it
  EXPECT_TRUE(Done());
  const std::string settings = "000000000000000001Wintab: Region Tablet";
  EXPECT_EQ(FromShort(text.data()), settings);
  EXPECT_EQ(Stored(), settings);

  // The next capture maps the tablet onto the region of the dragged window:
  // its first frame marks the region's corner.
  ASSERT_TRUE(host->Start(Stored()));
  EXPECT_EQ(sensorSize(), region(moved));
  auto play = layer->Entry<decltype(&PvWintabVirtualPlay)>("PvWintabVirtualPlay");
  ASSERT_EQ(play("pen down\nmove 5000 3000 500 0\npen up\n"), 1);
  ASSERT_TRUE(host->WaitForFrames(1));
  const std::vector<TDataFrameEx> frames = host->FramesEx();
  ASSERT_FALSE(frames.empty());
  EXPECT_EQ((std::array<uint32_t, 5>{frames[0].x, frames[0].y, frames[0].z, frames[0].FrameNumber,
                                     frames[0].LineNumber}),
            (std::array<uint32_t, 5>{uint32_t(region(moved)[2]), uint32_t(region(moved)[3]), 0, 0, 0}));
  EXPECT_TRUE(host->Stop());
}

}  // namespace roads
}  // namespace
}  // namespace pvpad::e2e

