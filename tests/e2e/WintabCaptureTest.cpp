// Wintab captures end to end: the driver loads the tablet layer installed
// beside it, as it would load the Windows tablet interface, and its virtual
// tablet plays a script. Each expected frame is worked out here from the
// script, the layer's documented sampling and packets, and the tablet rules
// (turn, range, pressure scale, lines).
// A TabletPC region, which needs a display, is tested under Xvfb
// (tests/x11/WintabRegionTest.cpp).
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "CaptureHost.h"
#include "WaitUntil.h"
#include "WintabApi.h"

namespace pvpad::e2e {
namespace {

// The script's events with their times: a pen down or up takes the time of
// the timed command before it. Moves in normal units (0..10000), pressure 0..1000.
struct TPenEvent {
  uint32_t time;
  char kind;  // 'd' down, 'u' up, 'm' move
  int32_t x, y, pressure;
};
const std::vector<TPenEvent> kPen = {
    {0, 'd', 0, 0, 0},           {0, 'm', 1000, 2000, 500},  {10, 'm', 1500, 2500, 800},
    {20, 'm', 2000, 3000, 1000}, {20, 'u', 0, 0, 0},         {30, 'm', 3000, 3000, 0},
    {30, 'd', 0, 0, 0},          {40, 'm', 4000, 4000, 600}, {50, 'm', 4500, 4000, 300},
    {50, 'u', 0, 0, 0},          {60, 'm', 4500, 4000, 300},
};
constexpr const char* kPenScript =
    "pen down\nmove 1000 2000 500 0\nmove 1500 2500 800 10\nmove 2000 3000 1000 10\n"
    "pen up\nmove 3000 3000 0 10\n"
    "pen down\nmove 4000 4000 600 10\nmove 4500 4000 300 10\npen up\nmove 4500 4000 300 10\n";

struct TTabletCase {
  int port;            // of the settings: 1 TabletPC, 2 Interlink, 3 other, 4 Topaz
  uint32_t rate;       // the tablet's packet rate
  int32_t pressureMax; // 0: no pressure axis
  bool sameUnits;
};

std::string TabletFile(const TTabletCase& c) {
  return std::string("[tablet]\ninterface = Test Wintab\ndevice = Virtual Tablet 7\nx = 0 9999\ny = 0 4999\n") +
         "units = " + (c.sameUnits ? "1 1" : "1 2") + "\nresolution = 1000 500\npressure = 0 " +
         std::to_string(c.pressureMax) + "\nrate = " + std::to_string(c.rate) + "\nspeed = 0\n";
}

struct TWantFrame {
  uint32_t x, y, z, number, line;
};

// The frames a capture of kPen gives, by the documented rules.
std::vector<TWantFrame> Expected(const TTabletCase& c) {
  const uint32_t sampling = c.rate >= 1 && c.rate <= 1000 ? c.rate : 200;
  // The driver's rate for Interlink is its own 100, but sampling follows the tablet.
  std::vector<TWantFrame> frames;
  if (c.port == 1) frames.push_back({9999, 4999, 0, 0, 0});  // the region marker of a TabletPC capture
  uint32_t number = 0, line = 1;
  bool penDown = false;
  const double scale = c.pressureMax >= 256 ? 255.0 / c.pressureMax : 1.0;
  for (uint64_t k = 0;; ++k) {
    const uint64_t t = k * 1000 / sampling;
    if (t > kPen.back().time) break;
    // The pen's latest state at t: tip and pressure while down, a hover while up.
    bool down = false;
    int32_t px = 0, py = 0, pp = 0;
    for (const TPenEvent& e : kPen) {
      if (e.time > t) break;
      if (e.kind == 'd') down = true;
      if (e.kind == 'u') down = false;
      if (e.kind == 'm') px = e.x, py = e.y, pp = e.pressure;
    }
    const int32_t xDevice = px * 9999 / 10000, yDevice = py * 4999 / 10000;
    const uint32_t pressure = c.pressureMax == 0 || !down ? 0 : uint32_t(pp * c.pressureMax / 1000);
    const uint32_t buttons = down ? 1 : 0;
    // The packet's y grows upward (4999 - device y); the driver turns it back.
    const bool inRange = pressure > 0 || buttons == 1;
    if (!inRange) {
      if (penDown) ++line;
      penDown = false;
      continue;
    }
    penDown = true;
    ++number;
    const uint32_t z = c.pressureMax == 0 ? 255 : std::min<uint32_t>(255, uint32_t(std::trunc(pressure * scale)));
    // The turn (angle 0) puts y back within the whole tablet, which for Topaz
    // is its fixed box (y 0..580): y' = max + min - (4999 - device y).
    const int32_t boxMaxY = c.port == 4 ? 580 : 4999;
    const int32_t y = boxMaxY - (4999 - yDevice);
    frames.push_back({uint32_t(xDevice), uint32_t(y), z, number, line});
  }
  return frames;
}

class WintabCapture : public ::testing::TestWithParam<TTabletCase> {};

TEST_P(WintabCapture, FramesFollowTheScriptAndTheTabletRules) {
  const TTabletCase c = GetParam();
  const std::string folder = test::MakeTempFolder("lib");
  TInstalledWintab layer(folder, TabletFile(c));
  TCaptureHost host(TInstallOptions{true, folder, ""});
  ASSERT_EQ(layer.Entry<decltype(&PvWintabVirtualPlay)>("PvWintabVirtualPlay")(kPenScript), 1);
  const std::string settings = "000000000000000" + std::string(c.port < 10 ? "00" : "0") + std::to_string(c.port) +
                               "Wintab: x";
  ASSERT_TRUE(host.Start(settings));
  const std::vector<TWantFrame> want = Expected(c);
  const bool arrived = host.WaitForFrames(want.size(), 5s);
  if (!arrived)
    for (const auto& f : host.FramesEx())
      ADD_FAILURE() << f.x << " " << f.y << " " << f.z << " " << f.FrameNumber << " " << f.LineNumber;
  ASSERT_TRUE(arrived);
  ASSERT_EQ(layer.Entry<decltype(&PvWintabVirtualWait)>("PvWintabVirtualWait")(5000), 1);
  // The played script's last packets may still be on the window thread.
  std::this_thread::sleep_for(100ms);
  const std::vector<TDataFrameEx> got = host.FramesEx();
  ASSERT_EQ(got.size(), want.size());
  uint32_t lastTime = 0;
  for (size_t i = 0; i < want.size(); ++i) {
    EXPECT_EQ(got[i].x, want[i].x) << i;
    EXPECT_EQ(got[i].y, want[i].y) << i;
    EXPECT_EQ(got[i].z, want[i].z) << i;
    EXPECT_EQ(got[i].FrameNumber, want[i].number) << i;
    EXPECT_EQ(got[i].LineNumber, want[i].line) << i;
    EXPECT_GE(got[i].timeCode, lastTime) << i;
    lastTime = got[i].timeCode;
  }
  TSensorSize size{};
  host.Function<decltype(&::GetSensorSize)>("GetSensorSize")(&size);
  if (c.port == 4) {
    EXPECT_EQ(size.MinX, 460);
    EXPECT_EQ(size.MinY, 0);
    EXPECT_EQ(size.MaxX, 2340);
    EXPECT_EQ(size.MaxY, 580);
  } else {
    EXPECT_EQ(size.MaxX, 9999);
    EXPECT_EQ(size.MaxY, 4999);
  }
  EXPECT_EQ(size.HorizDPI, c.sameUnits ? 1000 : 1);
  EXPECT_EQ(size.VertDPI, c.sameUnits ? 500 : 1);
  EXPECT_TRUE(host.Stop());
  PvWintabCounters counters{};
  counters.size = sizeof counters;
  layer.Entry<decltype(&PvWintabVirtualCounters)>("PvWintabVirtualCounters")(&counters);
  EXPECT_EQ(counters.contexts, 0u) << "stopCapture leaves a context open";
  EXPECT_EQ(host.FramesEx().size(), want.size()) << "frames after stopCapture";
  // The record's identity is its port (the text record consumes the capture: last).
  const std::string p = std::to_string(c.port);
  EXPECT_EQ(host.RecordIdentity(), (std::array<int, 5>{c.port, c.port, c.port, c.port, c.port}));
  EXPECT_EQ(host.RecordIdentityText(), "p" + p + "-" + p + "-" + p + "-" + p + "-" + p);
}

INSTANTIATE_TEST_SUITE_P(Tablets, WintabCapture,
                         ::testing::Values(TTabletCase{3, 100, 1023, true}, TTabletCase{3, 0, 255, true},
                                           TTabletCase{3, 1001, 0, false}, TTabletCase{1, 100, 1023, true},
                                           TTabletCase{2, 100, 1023, false}, TTabletCase{4, 100, 255, true},
                                           TTabletCase{1, 0, 0, true}));

}  // namespace
}  // namespace pvpad::e2e

namespace pvpad::e2e {
namespace {

constexpr const char* kPlainTablet =
    "[tablet]\ndevice = Virtual Tablet 7\nx = 0 9999\ny = 0 4999\nrate = 100\nspeed = 0\n";
const std::string kWintabSettings = "000000000000000003Wintab: x";

// startRead answers False with the capture's log line; nothing is left open.
struct TRefusal {
  const char* name;
  std::string tablet;  // the tablet file; empty: no file
  bool installLayer;
  std::string layer;   // a variant of the layer
  std::vector<std::string> lines;
};

class WintabRefusal : public ::testing::TestWithParam<TRefusal> {};

TEST_P(WintabRefusal, StartReadAnswersFalseAndSaysWhy) {
  const TRefusal& r = GetParam();
  const std::string folder = test::MakeTempFolder("lib");
  std::unique_ptr<TInstalledWintab> layer;
  if (r.installLayer) layer = std::make_unique<TInstalledWintab>(folder, r.tablet, r.layer);
  TCaptureHost host(TInstallOptions{true, folder, ""});
  ShortText settings = Short(kWintabSettings), reserved = Short("");
  ASSERT_NE(host.setPadSettings(settings.data(), reserved.data()), 0);
  EXPECT_EQ(host.startRead(), 0);
  EXPECT_TRUE(InOrder(host.LogLines(), r.lines)) << r.name;
  host.Stop();
  if (layer) {
    PvWintabCounters counters{};
    counters.size = sizeof counters;
    if (!r.tablet.empty()) {
      layer->Entry<decltype(&PvWintabVirtualCounters)>("PvWintabVirtualCounters")(&counters);
      EXPECT_EQ(counters.contexts, 0u) << r.name;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Wintab, WintabRefusal,
    ::testing::Values(
        TRefusal{"the maker's own driver", "[tablet]\ninterface = PennaVox WinTab 2.1\n", true, "",
                 {"startWintab: Entering.", "startWintab: Pennavox device is configured as wintab."}},
        TRefusal{"no tablet", "[tablet]\npresent = 0\n", true, "", {"startWintab: Tablet not present."}},
        TRefusal{"no layer", "", false, "", {"startWintab: Entering.", "startWintab: Tablet not present."}},
        TRefusal{"a layer without WTMgrCsrExt", kPlainTablet, true,
                 std::string(PVPAD_BUILD_LIB_DIR) + "/variants/nocsrext/libpvWintab.so",
                 {"startWintab: Entering.", "Procedure WTMgrCsrExt failed to load properly."}}),
    [](const ::testing::TestParamInfo<TRefusal>& info) {
      std::string n;
      for (const char* p = info.param.name; *p; ++p)
        if (std::isalnum(static_cast<unsigned char>(*p))) n += *p;
      return n;
    });

TEST(WintabCaptureLifecycle, ASecondCaptureAfterStopAndALayerFreedWhilePacketsFlow) {
  const std::string folder = test::MakeTempFolder("lib");
  TInstalledWintab layer(folder, std::string(kPlainTablet) + "speed = 1\n");  // the sample signature, real time
  TCaptureHost host(TInstallOptions{true, folder, ""});
  ASSERT_TRUE(host.Start(kWintabSettings));
  ASSERT_TRUE(host.WaitForFrames(5, 10s));
  // Stopped while the play still posts: nothing after, no context left open.
  ASSERT_TRUE(host.Stop());
  const size_t atStop = host.FramesEx().size();
  std::this_thread::sleep_for(150ms);
  EXPECT_EQ(host.FramesEx().size(), atStop);
  PvWintabCounters counters{};
  counters.size = sizeof counters;
  layer.Entry<decltype(&PvWintabVirtualCounters)>("PvWintabVirtualCounters")(&counters);
  EXPECT_EQ(counters.contexts, 0u);
  // A second capture plays again from the start.
  ASSERT_TRUE(host.Start(kWintabSettings));
  ASSERT_TRUE(host.WaitForFrames(3, 10s));
  const auto frames = host.FramesEx();
  EXPECT_EQ(frames.front().FrameNumber, 1u) << "the first packet of a capture resets the counters";
  // The library goes while packets flow: the capture stops, the layer's context closes.
  host.Unload();
  layer.Entry<decltype(&PvWintabVirtualCounters)>("PvWintabVirtualCounters")(&counters);
  EXPECT_EQ(counters.contexts, 0u);
}

}  // namespace
}  // namespace pvpad::e2e

namespace pvpad::e2e {
namespace {

// A 24-bit host canvas of its own pixels.
struct TTabletCanvas {
  static constexpr int kW = 400, kH = 300;
  std::vector<uint8_t> pixels = std::vector<uint8_t>(size_t(kW) * kH * 3, 0xFF);
  std::mutex lock;
  std::atomic<int> changed{0}, locks{0}, unlocks{0};
  PVCanvas descriptor{};
  TTabletCanvas() {
    descriptor.size = sizeof(PVCanvas);
    descriptor.width = kW;
    descriptor.height = kH;
    descriptor.stride = kW * 3;
    descriptor.bitsPerPixel = 24;
    descriptor.pixels = pixels.data();
    descriptor.user = this;
    descriptor.lock = [](void* user) {
      auto* canvas = static_cast<TTabletCanvas*>(user);
      ++canvas->locks;
      canvas->lock.lock();
    };
    descriptor.unlock = [](void* user) {
      auto* canvas = static_cast<TTabletCanvas*>(user);
      canvas->lock.unlock();
      ++canvas->unlocks;
    };
    descriptor.changed = [](void* user) { ++static_cast<TTabletCanvas*>(user)->changed; };
  }
  size_t Inked() {
    std::scoped_lock hold(lock);
    size_t n = 0;
    for (uint8_t b : pixels) n += b != 0xFF ? 1 : 0;
    return n;
  }
};

TEST(WintabLiveInk, InkOnTheCanvasAndTimeCodesAtThePacketRateWithinALine) {
  const std::string folder = test::MakeTempFolder("lib");
  TInstalledWintab layer(folder, std::string(kPlainTablet) + "pressure = 0 1023\n");
  TCaptureHost host(TInstallOptions{true, folder, ""});
  ASSERT_EQ(layer.Entry<decltype(&PvWintabVirtualPlay)>("PvWintabVirtualPlay")(kPenScript), 1);
  TTabletCanvas canvas;
  host.registerCanvas(&canvas.descriptor, 0, 0, TTabletCanvas::kW, TTabletCanvas::kH);
  ASSERT_TRUE(host.Start(kWintabSettings));
  ASSERT_TRUE(host.WaitForFrames(4, 10s));
  const auto frames = host.FramesEx();
  ASSERT_EQ(frames.size(), 4u);
  // 100 packets a second: within a drawn line each frame is 10 ms after the
  // one before once the record holds two frames; before that the tick counts.
  EXPECT_EQ(frames[0].LineNumber, 1u);
  EXPECT_GE(frames[1].timeCode, frames[0].timeCode);
  EXPECT_EQ(frames[2].LineNumber, 2u);
  EXPECT_EQ(frames[3].timeCode, frames[2].timeCode + 10);
  test::WaitUntil([&] { return canvas.changed > 0; });
  EXPECT_GT(canvas.changed.load(), 0) << "the host was told of the ink";
  EXPECT_GT(canvas.Inked(), 0u);
  EXPECT_TRUE(host.Stop());
  host.unRegisterCanvas();
}

// A stop returns once the packet handler it overtakes has ended, so nothing
// of the capture runs on the window thread after it (the library may go).
TEST(WintabLiveInk, AStopWaitsForThePacketHandlerRunning) {
  const std::string folder = test::MakeTempFolder("lib");
  TInstalledWintab layer(folder, kPlainTablet);
  TCaptureHost host(TInstallOptions{true, folder, ""});
  ASSERT_EQ(layer.Entry<decltype(&PvWintabVirtualPlay)>("PvWintabVirtualPlay")(kPenScript), 1);
  TTabletCanvas canvas;
  host.registerCanvas(&canvas.descriptor, 0, 0, TTabletCanvas::kW, TTabletCanvas::kH);
  // The host paints: the first packet's handler waits in the canvas lock.
  std::unique_lock painting(canvas.lock);
  ASSERT_TRUE(host.Start(kWintabSettings));
  ASSERT_TRUE(test::WaitUntil([&] { return canvas.locks > 0; })) << "no packet reached the canvas in 30 s";
  std::atomic<bool> stopped{false};
  std::atomic<int> unlocksAtStop{-1};
  std::thread user([&] {
    EXPECT_TRUE(host.Stop());
    unlocksAtStop = canvas.unlocks.load();
    stopped = true;
  });
  // Room for a stop that would not wait.
  test::WaitUntil([&] { return stopped.load(); }, 500ms);
  painting.unlock();
  user.join();
  EXPECT_GT(unlocksAtStop.load(), 0) << "the stop returned while the packet handler still ran";
  host.unRegisterCanvas();
}

}  // namespace
}  // namespace pvpad::e2e

namespace pvpad::e2e {
namespace {

// A TabletPC capture with the angle set by the host (ids 26 and 27): at 90
// and 270 degrees the accepted area's axes swap (the first marker frame
// shows it) and each point is turned within it; 0 and 180 alike leave x.
class WintabTurn : public ::testing::TestWithParam<int32_t> {};

TEST_P(WintabTurn, TheHostsAngleSwapsTheAreaAndTurnsThePoints) {
  const int32_t angle = GetParam();
  const std::string folder = test::MakeTempFolder("lib");
  TInstalledWintab layer(folder, std::string(kPlainTablet) + "pressure = 0 255\n");
  TCaptureHost host(TInstallOptions{true, folder, ""});
  ASSERT_EQ(layer.Entry<decltype(&PvWintabVirtualPlay)>("PvWintabVirtualPlay")(
                "pen down\nmove 1000 2000 500 0\nmove 3000 6000 500 10\nsleep 10\npen up\n"),
            1);
  auto setLong = host.Function<decltype(&::SetDriverLong)>("SetDriverLong");
  setLong(PVPAD_LONG_TABLET_ANGLE_OVERRIDE, 1);
  setLong(PVPAD_LONG_TABLET_ANGLE, angle);
  ASSERT_TRUE(host.Start("000000000000000001Wintab: TabletPC"));
  ASSERT_TRUE(host.WaitForFrames(3, 10s));
  const auto frames = host.FramesEx();
  ASSERT_EQ(frames.size(), 3u);
  const bool swapped = angle == 90 || angle == 270;
  EXPECT_EQ(frames[0].x, swapped ? 4999u : 9999u) << "the marker frame: the area's maxima";
  EXPECT_EQ(frames[0].y, swapped ? 9999u : 4999u);
  // Device points (999, 999) and (2999, 2999); the packets' y is 4999 - device y.
  for (int i = 0; i < 2; ++i) {
    const uint32_t xd = i == 0 ? 999 : 2999, yd = i == 0 ? 999 : 2999;
    const uint32_t yNative = 4999 - yd;
    uint32_t x = xd, y = yd;  // 0 and 180: y turned back, x kept
    if (angle == 90) x = 4999 - yNative, y = 9999 - xd;
    if (angle == 270) x = yNative, y = xd;
    EXPECT_EQ(frames[1 + i].x, x) << angle << " point " << i;
    EXPECT_EQ(frames[1 + i].y, y) << angle << " point " << i;
  }
  EXPECT_TRUE(host.Stop());
}

INSTANTIATE_TEST_SUITE_P(Angles, WintabTurn, ::testing::Values(0, 90, 180, 270));

}  // namespace
}  // namespace pvpad::e2e

namespace pvpad::e2e {
namespace {

TEST(WintabBrokenLayer, NothingStaysLoadedAndAFullLayerThenCaptures) {
  const std::string folder = test::MakeTempFolder("lib");
  auto broken = std::make_unique<TInstalledWintab>(
      folder, "", std::string(PVPAD_BUILD_LIB_DIR) + "/variants/nocsrext/libpvWintab.so");
  TCaptureHost host(TInstallOptions{true, folder, ""});
  EXPECT_FALSE(host.Start(kWintabSettings));
  EXPECT_GE(FindLine(host.LogLines(), "Procedure WTMgrCsrExt failed to load properly."), 0);
  EXPECT_EQ(dlopen((folder + "/libpvWintab.so").c_str(), RTLD_NOW | RTLD_NOLOAD), nullptr)
      << "the broken layer stayed loaded";
  broken.reset();
  TInstalledWintab full(folder, kPlainTablet);  // the full layer in its place
  ASSERT_TRUE(host.Start(kWintabSettings));
  EXPECT_TRUE(host.WaitForFrames(3, 10s));
  EXPECT_TRUE(host.Stop());
}

}  // namespace
}  // namespace pvpad::e2e

namespace pvpad::e2e {
namespace {

// The pad search with the Wintab enables: the finds of the tablet the layer
// serves, by its name, as settings strings of the Wintab port marker.
struct TSearchCase {
  const char* tablet;  // the tablet file
  bool tabletPC, wintab;
  std::vector<std::string> finds;  // the Wintab entries, in order
};

class WintabSearchEnumeration : public ::testing::TestWithParam<TSearchCase> {};

TEST_P(WintabSearchEnumeration, EnumeratePadsFirstReportsTheTablet) {
  const TSearchCase& c = GetParam();
  const std::string folder = test::MakeTempFolder("lib");
  std::unique_ptr<TInstalledWintab> layer;
  if (c.tablet) layer = std::make_unique<TInstalledWintab>(folder, c.tablet);
  TCaptureHost host(TInstallOptions{true, folder, ""});
  host.Function<decltype(&::useWintabDevices)>("useWintabDevices")(c.tabletPC, c.wintab);
  auto first = host.Function<decltype(&::EnumeratePadsFirst)>("EnumeratePadsFirst");
  auto next = host.Function<decltype(&::EnumeratePadsNext)>("EnumeratePadsNext");
  std::vector<std::string> wintab;
  ShortText buffer(256, 0);
  for (bool more = first(buffer.data(), 255) != 0; more; more = next(buffer.data(), 255) != 0) {
    const std::string entry = FromShort(buffer.data());
    if (entry.find("intab") != std::string::npos || entry.find("TabletPC") != std::string::npos)
      wintab.push_back(entry);
  }
  EXPECT_EQ(wintab, c.finds);
}

INSTANTIATE_TEST_SUITE_P(
    Names, WintabSearchEnumeration,
    ::testing::Values(TSearchCase{"[tablet]\ndevice = Wacom ISDv4\n", true, true,
                                  {"000000000000000001Wintab: Wacom ISDv4", "000000000000000003Wintab: Wacom ISDv4"}},
                      TSearchCase{"[tablet]\ndevice = Interlink ePad\n", true, true,
                                  {"000000000000000002Wintab: Interlink ePad"}},
                      TSearchCase{"[tablet]\ndevice = Topaz SigLite\n", false, true,
                                  {"000000000000000004Wintab: Topaz SigLite"}},
                      TSearchCase{"[tablet]\ndevice = Pen Tablet\n", false, true,
                                  {"000000000000000003Wintab: Pen Tablet"}},
                      TSearchCase{"[tablet]\ndevice = Pen Tablet\n", true, false, {}},
                      TSearchCase{"[tablet]\ninterface = pennavox\n", true, true, {}},
                      TSearchCase{nullptr, true, true, {}}));

}  // namespace
}  // namespace pvpad::e2e
