// HID digitizer captures end to end: the driver finds the virtual digitizer
// in its sysfs-shaped tree (the registry's roots point there), opens its FIFO
// node and turns each input report into a frame. The expected frames are
// worked out here from the script, the virtual digitizer's documented
// reports (one a move, one at each pen up) and the fixture's ranges. A
// kind-8 region is tested under Xvfb (tests/x11/DigitizerRegionTest.cpp).
#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "CaptureHost.h"
#include "digitizer/VirtualDigitizer.h"
#include "platform/Registry.h"

namespace pvpad::e2e {
namespace {

using platform::Hive;
using platform::Registry;

constexpr const char* kHidKey = "SOFTWARE\\Pennavox\\Driver\\Hid";
const std::string kTabletPCSettings = "000000000000000001HID: TabletPC HID (056A/1001/000D/)";

// The fixture's ranges: X 0..20000, Y 0..10000, pressure 0..1023.
constexpr int32_t kMaxX = 20000, kMaxY = 10000, kMaxPressure = 1023;

struct TScriptMove {
  bool down;           // the pen touches; false: a pen-up report
  int32_t x, y, pressure;  // normal units
};
// What each report of kScript carries.
const std::vector<TScriptMove> kMoves = {
    {true, 1000, 2000, 500}, {true, 1500, 2500, 800}, {false, 1500, 2500, 0},
    {false, 3000, 3000, 0},  {true, 4000, 4000, 600}, {false, 4000, 4000, 0},
};
constexpr const char* kScript =
    "pen down\nmove 1000 2000 500 0\nmove 1500 2500 800 5\npen up\nmove 3000 3000 0 5\n"
    "pen down\nmove 4000 4000 600 5\npen up\n";

struct TWant {
  uint32_t x, y, z, number, line;
};

// The marker, then a frame a report with pressure; a lift ends the line.
// For a digitizer of maxX x maxY lines; a portrait one (narrower than high)
// is never turned.
std::vector<TWant> ExpectedFrames(int angle, int32_t maxX = kMaxX, int32_t maxY = kMaxY) {
  if (maxX < maxY) angle = 0;
  const bool swapped = angle == 90 || angle == 270;
  const uint32_t areaX = swapped ? maxY : maxX, areaY = swapped ? maxX : maxY;
  std::vector<TWant> frames{{areaX, areaY, 0, 0, 0}};
  uint32_t number = 0, line = 1;
  bool down = false;
  for (const TScriptMove& m : kMoves) {
    const int32_t x = m.x * maxX / 10000, y = m.y * maxY / 10000;
    const int32_t pressure = m.down ? m.pressure * kMaxPressure / 1000 : 0;
    if (pressure <= 0) {
      if (down) ++line;
      down = false;
      continue;
    }
    down = true;
    ++number;
    int32_t fx = x, fy = y;
    if (angle == 180) fx = areaX - x, fy = areaY - y;
    if (angle == 90) fx = y, fy = areaY - x;
    if (angle == 270) fx = areaX - y, fy = x;
    frames.push_back({uint32_t(fx), uint32_t(fy), uint32_t(pressure * 255 / kMaxPressure), number, line});
  }
  return frames;
}

// A tree of the test's own that the registry's roots name.
class TDigitizerTree {
 public:
  TDigitizerTree() : root_(test::MakeTempFolder("hid")) {
    Registry::WriteString(Hive::CurrentUser, kHidKey, "SysRoot", root_);
    Registry::WriteString(Hive::CurrentUser, kHidKey, "DevRoot", root_);
  }
  ~TDigitizerTree() {
    Registry::DeleteValue(Hive::CurrentUser, kHidKey, "SysRoot");
    Registry::DeleteValue(Hive::CurrentUser, kHidKey, "DevRoot");
  }
  std::unique_ptr<virt::VirtualDigitizer> Add(virt::VirtualDigitizerOptions o) {
    o.Root = root_;
    auto d = std::make_unique<virt::VirtualDigitizer>(std::move(o));
    std::string error;
    EXPECT_TRUE(d->Start(&error)) << error;
    return d;
  }
  const std::string& Root() const { return root_; }

 private:
  std::string root_;
};

virt::VirtualDigitizerOptions Pen(const std::string& script = kScript, uint32_t rate = 200) {
  virt::VirtualDigitizerOptions o;
  o.Script = script;
  o.Rate = rate;
  return o;
}

bool StartRead(TCaptureHost& host, const std::string& settings) {
  ShortText s = Short(settings), reserved = Short("");
  if (host.setPadSettings(s.data(), reserved.data()) == 0) return false;
  return host.startRead() != 0;
}

bool HasLine(const std::vector<std::string>& lines, const std::string& text) {
  return std::any_of(lines.begin(), lines.end(), [&](const std::string& l) { return l.find(text) != std::string::npos; });
}

void ExpectFrames(const std::vector<TDataFrameEx>& got, const std::vector<TWant>& want) {
  ASSERT_EQ(got.size(), want.size());
  for (size_t i = 0; i < want.size(); ++i) {
    SCOPED_TRACE("frame " + std::to_string(i));
    EXPECT_EQ(got[i].x, want[i].x);
    EXPECT_EQ(got[i].y, want[i].y);
    EXPECT_EQ(got[i].z, want[i].z);
    EXPECT_EQ(got[i].FrameNumber, want[i].number);
    EXPECT_EQ(got[i].LineNumber, want[i].line);
  }
}

// Fast (several reports a read) and paced (one a read) alike.
class DigitizerCapture : public ::testing::TestWithParam<uint32_t> {};

TEST_P(DigitizerCapture, FramesFollowTheScriptTheRangesAndTheLines) {
  TDigitizerTree tree;
  auto pen = tree.Add(Pen(kScript, GetParam()));
  TCaptureHost host;
  ASSERT_TRUE(StartRead(host, kTabletPCSettings));
  ASSERT_TRUE(pen->WaitPlays(1, 10000));
  const auto want = ExpectedFrames(0);
  ASSERT_TRUE(host.WaitForFrames(want.size(), 10s));
  ExpectFrames(host.FramesEx(), want);
  const uint32_t options[] = {PVPAD_LONG_SENSOR_MIN_X, PVPAD_LONG_SENSOR_MIN_Y, PVPAD_LONG_SENSOR_MAX_X,
                              PVPAD_LONG_SENSOR_MAX_Y, PVPAD_LONG_SENSOR_DPI_X, PVPAD_LONG_SENSOR_DPI_Y};
  const intptr_t values[] = {0, 0, 20000, 10000, 2000, 2000};
  for (size_t i = 0; i < 6; ++i) EXPECT_EQ(host.GetDriverLong(options[i]), values[i]) << "option " << options[i];
  // The time codes grow within the capture.
  const auto frames = host.FramesEx();
  for (size_t i = 2; i < frames.size(); ++i) EXPECT_GE(frames[i].timeCode, frames[i - 1].timeCode);
  EXPECT_TRUE(host.Stop());
  // Port 1, the TabletPC's: the identity a record of kind 2 would carry.
  EXPECT_EQ(host.RecordIdentity(), (std::array<int, 5>{1, 1, 1, 1, 1}));
  EXPECT_EQ(host.RecordIdentityText(), "p1-1-1-1-1");  // consumes the capture
  const auto lines = host.LogLines();
  EXPECT_TRUE(HasLine(lines, "StartRead2: globHidTablet data capture started"));
  EXPECT_TRUE(HasLine(lines, "THidTablet.InitMaximumValues : FXDPI 2000"));
}

INSTANTIATE_TEST_SUITE_P(Rates, DigitizerCapture, ::testing::Values(0u, 200u));

// The fixture's descriptor with other X and Y items: "portrait" X 0..10000
// over 12.7 cm and Y 0..20000 over 25.4 cm; "y1270" Y over 7.87 inches
// (0.01 inch units), 10000 / 7.87 = 1270 dots per inch.
virt::VirtualDigitizerOptions Fixture(const std::string& kind) {
  virt::VirtualDigitizerOptions o = Pen(kScript, 0);
  std::vector<uint8_t>& d = o.Descriptor;
  const std::vector<uint8_t> x = {0x09, 0x30, 0x26, 0x20, 0x4E, 0x35, 0x00, 0x46, 0xEC, 0x09};
  const std::vector<uint8_t> y = {0x09, 0x31, 0x26, 0x10, 0x27, 0x46, 0xF6, 0x04};
  const auto replace = [&d](const std::vector<uint8_t>& from, const std::vector<uint8_t>& to) {
    const auto at = std::search(d.begin(), d.end(), from.begin(), from.end());
    ASSERT_NE(at, d.end());
    d.insert(d.erase(at, at + std::ptrdiff_t(from.size())), to.begin(), to.end());
  };
  if (kind == "portrait") {
    replace(x, {0x09, 0x30, 0x26, 0x10, 0x27, 0x35, 0x00, 0x46, 0xF6, 0x04});
    replace(y, {0x09, 0x31, 0x26, 0x20, 0x4E, 0x46, 0xEC, 0x09});
    o.Layout.XMax = 10000;
    o.Layout.YMax = 20000;
  } else if (kind == "y1270") {
    replace(y, {0x09, 0x31, 0x26, 0x10, 0x27, 0x46, 0x13, 0x03, 0x65, 0x13});
  }
  return o;
}

struct TTurnCase {
  const char* fixture;  // "landscape" (the built-in descriptor), "portrait", "y1270"
  int angle;
  std::array<int, 6> box;  // MinX, MinY, MaxX, MaxY, HorizDPI, VertDPI
};

class DigitizerTurn : public ::testing::TestWithParam<TTurnCase> {};

// Turned at 90 and 270 degrees: the points, the record's box, GetSensorSize
// and the sensor options alike (the vertical resolution as
// HorizDPI x HorizDPI / VertDPI); a portrait digitizer is never turned.
TEST_P(DigitizerTurn, TheHostsAngleTurnsThePointsTheBoxAndTheSensorSize) {
  const TTurnCase& c = GetParam();
  TDigitizerTree tree;
  const virt::VirtualDigitizerOptions options = Fixture(c.fixture);
  auto pen = tree.Add(options);
  TCaptureHost host;
  auto setLong = host.Function<decltype(&::SetDriverLong)>("SetDriverLong");
  setLong(PVPAD_LONG_TABLET_ANGLE_OVERRIDE, 1);
  setLong(PVPAD_LONG_TABLET_ANGLE, c.angle);
  ASSERT_TRUE(StartRead(host, kTabletPCSettings));
  const auto want = ExpectedFrames(c.angle, options.Layout.XMax, options.Layout.YMax);
  ASSERT_TRUE(host.WaitForFrames(want.size(), 10s));
  ExpectFrames(host.FramesEx(), want);
  for (const TDataFrameEx& f : host.FramesEx()) {
    EXPECT_LE(int(f.x), c.box[2]) << "a point outside the box";
    EXPECT_LE(int(f.y), c.box[3]) << "a point outside the box";
  }
  TSensorSize size{};
  host.Function<decltype(&::GetSensorSize)>("GetSensorSize")(&size);
  EXPECT_EQ((std::array<int, 6>{size.MinX, size.MinY, size.MaxX, size.MaxY, size.HorizDPI, size.VertDPI}), c.box)
      << "GetSensorSize";
  const uint32_t sensorOptions[] = {PVPAD_LONG_SENSOR_MIN_X, PVPAD_LONG_SENSOR_MIN_Y, PVPAD_LONG_SENSOR_MAX_X,
                                    PVPAD_LONG_SENSOR_MAX_Y, PVPAD_LONG_SENSOR_DPI_X, PVPAD_LONG_SENSOR_DPI_Y};
  for (size_t i = 0; i < 6; ++i)
    EXPECT_EQ(host.GetDriverLong(sensorOptions[i]), c.box[i]) << "option " << sensorOptions[i];
  EXPECT_TRUE(host.Stop());
  const std::string record = host.GetBioDataString();
  std::string box = "d";
  for (size_t i = 0; i < 6; ++i) box += (i ? "-" : "") + std::to_string(c.box[i]);
  EXPECT_NE(record.find(box), std::string::npos) << record;
}

INSTANTIATE_TEST_SUITE_P(
    Angles, DigitizerTurn,
    ::testing::Values(TTurnCase{"landscape", 0, {0, 0, 20000, 10000, 2000, 2000}},
                      TTurnCase{"landscape", 90, {0, 0, 10000, 20000, 2000, 2000}},
                      TTurnCase{"landscape", 180, {0, 0, 20000, 10000, 2000, 2000}},
                      TTurnCase{"landscape", 270, {0, 0, 10000, 20000, 2000, 2000}},
                      TTurnCase{"y1270", 0, {0, 0, 20000, 10000, 2000, 1270}},
                      TTurnCase{"y1270", 90, {0, 0, 10000, 20000, 2000, 3149}},
                      TTurnCase{"portrait", 90, {0, 0, 10000, 20000, 2000, 2000}},
                      TTurnCase{"portrait", 270, {0, 0, 10000, 20000, 2000, 2000}}),
    [](const auto& info) { return std::string(info.param.fixture) + "_" + std::to_string(info.param.angle); });

TEST(DigitizerLifecycle, NoFrameAfterStopASecondCaptureAndAReaderOnAnotherThread) {
  TDigitizerTree tree;
  // A long script: the capture is stopped while reports still flow.
  std::string longScript = "pen down\n";
  for (int i = 0; i < 400; ++i) longScript += "move " + std::to_string(1000 + i * 10) + " 2000 500 1\n";
  auto pen = tree.Add(Pen(longScript, 1000));
  TCaptureHost host;
  ASSERT_TRUE(StartRead(host, kTabletPCSettings));
  std::atomic<bool> done{false};
  std::atomic<int> read{0};
  // A host thread reads frames while the read thread adds them.
  std::thread reader([&] {
    while (!done) {
      TDataFrame frame{};
      if (host.framesAvailable()) {
        host.getFrame(&frame);
        ++read;
      }
      std::this_thread::yield();
    }
  });
  ASSERT_TRUE(host.WaitForFrames(10, 10s));
  EXPECT_TRUE(host.Stop());
  const size_t after = host.FramesEx().size();
  std::this_thread::sleep_for(50ms);
  EXPECT_EQ(host.FramesEx().size(), after) << "frames arrived after stopCapture";
  done = true;
  reader.join();
  EXPECT_GT(read.load(), 0);
  // The next capture opens the node again and the script plays anew.
  const uint32_t plays = pen->Plays();
  ASSERT_TRUE(StartRead(host, kTabletPCSettings));
  ASSERT_TRUE(host.WaitForFrames(5, 10s));
  EXPECT_EQ(host.FramesEx()[0].x, uint32_t(kMaxX)) << "a new capture starts with its marker";
  EXPECT_TRUE(host.Stop());
  EXPECT_TRUE(pen->WaitPlays(plays + 1, 10000));
}

TEST(DigitizerLifecycle, UnplugMidCaptureLogsTheErrorAndKeepsTheFrames) {
  TDigitizerTree tree;
  auto pen = tree.Add(Pen("pen down\nmove 1000 2000 500 0\nmove 1500 2500 800 5\nsleep 30\nunplug\n", 0));
  TCaptureHost host;
  ASSERT_TRUE(StartRead(host, kTabletPCSettings));
  ASSERT_TRUE(pen->WaitPlays(1, 10000));
  ASSERT_TRUE(host.WaitForFrames(3, 10s));
  const auto end = std::chrono::steady_clock::now() + 10s;
  while (!HasLine(host.LogLines(), "THIDTablet.OnDataErrorLog: hid tablet data transfer error!") &&
         std::chrono::steady_clock::now() < end)
    std::this_thread::sleep_for(10ms);
  EXPECT_TRUE(HasLine(host.LogLines(), "THIDTablet.OnDataErrorLog: hid tablet data transfer error!"));
  EXPECT_TRUE(host.Stop());
  EXPECT_EQ(host.FramesEx().size(), 3u);
}

TEST(DigitizerLifecycle, FinalizeWhileTheReadThreadIsBusy) {
  TDigitizerTree tree;
  std::string longScript = "pen down\n";
  for (int i = 0; i < 2000; ++i) longScript += "move " + std::to_string(i % 10000) + " 2000 500 1\n";
  auto pen = tree.Add(Pen(longScript, 0));
  TCaptureHost host;
  ASSERT_TRUE(StartRead(host, kTabletPCSettings));
  ASSERT_TRUE(host.WaitForFrames(20, 10s));
  host.FinalizeDLL(0);
  // The library starts again and captures.
  ASSERT_TRUE(StartRead(host, kTabletPCSettings));
  ASSERT_TRUE(host.WaitForFrames(2, 10s));
  EXPECT_TRUE(host.Stop());
}

// startRead answers 0 with the reason in the log; nothing is left open.
struct TRefusal {
  const char* name;
  int setup;  // 0 no digitizer, 1 FIFO missing, 2 only a kind-7 device, 3 the pressure in a report of its own
  const char* line;
};

class DigitizerRefusal : public ::testing::TestWithParam<TRefusal> {};

TEST_P(DigitizerRefusal, StartReadAnswersZeroAndSaysWhy) {
  const TRefusal& c = GetParam();
  TDigitizerTree tree;
  std::unique_ptr<virt::VirtualDigitizer> pen;
  if (c.setup == 1) {
    pen = tree.Add(Pen());
    std::filesystem::remove(pen->NodePath());
  }
  if (c.setup == 2) {
    auto o = Pen();
    o.Usb = true;
    o.Pid = 0x0062;
    pen = tree.Add(o);
  }
  if (c.setup == 3) {
    // Report id 3 begins before the pressure: X and Y come in report 2 without it.
    auto o = Pen();
    const std::vector<uint8_t> pressure = {0x05, 0x0D, 0x09, 0x30, 0x26, 0xFF, 0x03};
    const auto at = std::search(o.Descriptor.begin(), o.Descriptor.end(), pressure.begin(), pressure.end());
    ASSERT_NE(at, o.Descriptor.end());
    o.Descriptor.insert(at + 2, {0x85, 0x03});
    pen = tree.Add(o);
  }
  TCaptureHost host;
  const int32_t before = host.GetPVPadError();
  EXPECT_FALSE(StartRead(host, kTabletPCSettings));
  EXPECT_EQ(host.GetPVPadError(), before) << "the last error stays";
  EXPECT_TRUE(HasLine(host.LogLines(), c.line)) << c.line;
  // Presence reads sysfs only: a tree without its node still counts.
  EXPECT_EQ(host.isRedorAvailable(Short(kTabletPCSettings).data()) != 0, c.setup == 1);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DigitizerRefusal,
    ::testing::Values(TRefusal{"none", 0, "StartRead2: HidInput cannot be created."},
                      TRefusal{"fifo_missing", 1, "THIDTablet.StartDataCapture: failed to checkout device!"},
                      TRefusal{"only_kind_7", 2, "StartRead2: HidInput cannot be created."},
                      TRefusal{"split_report", 3, "StartRead2: HidInput cannot be created."}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(DigitizerPresence, IsRedorAvailableFollowsTheTree) {
  TDigitizerTree tree;
  TCaptureHost host;
  EXPECT_EQ(host.isRedorAvailable(Short(kTabletPCSettings).data()), 0);
  {
    auto pen = tree.Add(Pen());
    EXPECT_NE(host.isRedorAvailable(Short(kTabletPCSettings).data()), 0);
    pen->Unplug();
    EXPECT_EQ(host.isRedorAvailable(Short(kTabletPCSettings).data()), 0);
  }
}

// The pad search lists the digitizers it supports.
std::vector<std::string> HidEntries(TCaptureHost& host) {
  host.Function<decltype(&::useWintabDevices)>("useWintabDevices")(1, 0);
  auto first = host.Function<decltype(&::EnumeratePadsFirst)>("EnumeratePadsFirst");
  auto next = host.Function<decltype(&::EnumeratePadsNext)>("EnumeratePadsNext");
  std::vector<std::string> entries;
  ShortText buffer(256, 0);
  for (bool more = first(buffer.data(), 255) != 0; more; more = next(buffer.data(), 255) != 0) {
    const std::string entry = FromShort(buffer.data());
    if (entry.find("HID") != std::string::npos || entry.find("056A") != std::string::npos) entries.push_back(entry);
  }
  return entries;
}

TEST(DigitizerSearch, TheFirstTabletPCAndTheKind7TabletAreListed) {
  TDigitizerTree tree;
  auto first = tree.Add(Pen());
  auto o = Pen();
  o.Node = 1;
  o.Pid = 0x1002;  // a second TabletPC digitizer
  auto second = tree.Add(o);
  auto k7 = Pen();
  k7.Node = 2;
  k7.Usb = true;
  k7.Pid = 0x0062;
  k7.Manufacturer = "Wacom Co.,Ltd.";
  k7.Product = "Intuos Test";
  k7.BcdDevice = 0x0123;
  auto external = tree.Add(k7);
  // Node 1 of another page, and a device of one node only: logged, not listed.
  auto mouse = Pen();
  mouse.Node = 3;
  mouse.Descriptor = {0x05, 0x01, 0x09, 0x02, 0xA1, 0x01, 0x09, 0x01, 0xA1, 0x00, 0x05, 0x09, 0x19, 0x01,
                      0x29, 0x03, 0x15, 0x00, 0x25, 0x01, 0x95, 0x03, 0x75, 0x01, 0x81, 0x02, 0xC0, 0xC0};
  mouse.Pid = 0x1001;
  auto notPen = tree.Add(mouse);
  auto flat = Pen();
  flat.Node = 4;
  flat.Pid = 0x00E6;
  flat.Descriptor = {0x05, 0x0D, 0x09, 0x02, 0xA1, 0x01, 0x09, 0x30, 0x26, 0xFF, 0x03, 0x75, 0x10, 0x95, 0x01, 0x81, 0x02, 0xC0};
  auto oneNode = tree.Add(flat);
  TCaptureHost host;
  const auto entries = HidEntries(host);
  const std::vector<std::string> want = {
      "000000000000000001HID: TabletPC HID (056A/1001/000D/)",
      "000000000000000001HID: Wacom Co.,Ltd. Intuos Test (056A/0062/000D/)",
  };
  for (const auto& w : want)
    EXPECT_NE(std::find(entries.begin(), entries.end(), w), entries.end()) << w << " in " << ::testing::PrintToString(entries);
  for (const auto& e : entries) {
    EXPECT_EQ(e.find("056A/1002"), std::string::npos) << "a second TabletPC digitizer: " << e;
    EXPECT_EQ(e.find("056A/00E6"), std::string::npos) << "a one-node device: " << e;
  }
  EXPECT_EQ(entries.size(), 2u) << ::testing::PrintToString(entries);
  const auto lines = host.LogLines();
  EXPECT_TRUE(HasLine(lines, "THIDSearchThread.CheckSingleDevice: Device Found is false"));
  EXPECT_TRUE(HasLine(lines, "has no link collection 1; skipped."));
}

TEST(DigitizerCaptureKind7, TheExternalTabletCapturesByItsIds) {
  TDigitizerTree tree;
  auto k7 = Pen(kScript, 0);
  k7.Usb = true;
  k7.Pid = 0x0062;
  auto external = tree.Add(k7);
  TCaptureHost host;
  const auto entries = HidEntries(host);
  ASSERT_EQ(entries.size(), 1u) << ::testing::PrintToString(entries);
  ASSERT_TRUE(StartRead(host, entries[0]));
  const auto want = ExpectedFrames(0);
  ASSERT_TRUE(host.WaitForFrames(want.size(), 10s));
  ExpectFrames(host.FramesEx(), want);
  EXPECT_TRUE(host.Stop());
}

// A node the host may not open: startRead answers 0. Root opens any node, so
// this runs in the unprivileged run (as nobody).
TEST(DigitizerUnprivileged, ANodeTheUserMayNotOpenFailsTheStart) {
  if (geteuid() == 0) GTEST_SKIP() << "root opens any node; the unprivileged run tests this";
  TDigitizerTree tree;
  auto o = Pen();
  o.FifoMode = 0;
  auto pen = tree.Add(o);
  TCaptureHost host;
  EXPECT_FALSE(StartRead(host, kTabletPCSettings));
  EXPECT_TRUE(HasLine(host.LogLines(), "THIDTablet.StartDataCapture: failed to checkout device!"));
  // Presence reads sysfs only, so the digitizer still counts as attached.
  EXPECT_NE(host.isRedorAvailable(Short(kTabletPCSettings).data()), 0);
}

TEST(DigitizerUhid, WithoutUhidTheProgramExitsWithTheReason) {
  if (access("/dev/uhid", F_OK) == 0) GTEST_SKIP() << "/dev/uhid is here";
  const std::string command = std::string(PVPAD_BUILD_BIN_DIR) + "/pvpad-virtual-digitizer --uhid 2>&1";
  FILE* out = popen(command.c_str(), "r");
  ASSERT_NE(out, nullptr);
  std::string text;
  char buffer[256];
  while (fgets(buffer, sizeof buffer, out)) text += buffer;
  const int status = pclose(out);
  EXPECT_EQ(WEXITSTATUS(status), 1) << text;
  EXPECT_NE(text.find("/dev/uhid"), std::string::npos) << text;
}

// Whether the kernel already lists a TabletPC digitizer (056A:1001, 1002,
// 00E6; 1B96:0006): the driver would read the first it finds.
bool KernelHasTabletPCDigitizer() {
  const std::string base = "/sys/class/hidraw";
  DIR* dir = opendir(base.c_str());
  if (!dir) return false;
  bool found = false;
  while (dirent* e = readdir(dir)) {
    if (e->d_name[0] == '.') continue;
    FILE* f = std::fopen((base + "/" + e->d_name + "/device/uevent").c_str(), "r");
    if (!f) continue;
    char line[256];
    while (std::fgets(line, sizeof line, f)) {
      unsigned bus = 0, vid = 0, pid = 0;
      if (std::sscanf(line, "HID_ID=%x:%x:%x", &bus, &vid, &pid) != 3) continue;
      found |= (vid == 0x056A && (pid == 0x1001 || pid == 0x1002 || pid == 0x00E6)) || (vid == 0x1B96 && pid == 0x0006);
    }
    std::fclose(f);
  }
  closedir(dir);
  return found;
}

// A stop while the kernel's node plays a long script ends the script there:
// the reports of ten seconds are not all sent first.
TEST(DigitizerUhid, AStopEndsALongScriptWhereItIs) {
  if (access("/dev/uhid", R_OK | W_OK) != 0)
    GTEST_SKIP() << "no writable /dev/uhid on this machine: the kernel's hidraw path cannot run here";
  if (KernelHasTabletPCDigitizer()) GTEST_SKIP() << "the kernel already has a TabletPC digitizer";
  constexpr size_t kMoves = 1000;  // at 100 reports a second: ten seconds
  std::string script = "pen down\n";
  for (size_t i = 0; i < kMoves; ++i) script += "move " + std::to_string(1000 + i) + " 2000 500 10\n";
  script += "pen up\n";
  virt::VirtualDigitizerOptions o = Pen(script, 100);
  o.Uhid = true;
  auto d = std::make_unique<virt::VirtualDigitizer>(o);
  std::string error;
  ASSERT_TRUE(d->Start(&error)) << error;
  const auto end = std::chrono::steady_clock::now() + 5s;
  while (!KernelHasTabletPCDigitizer() && std::chrono::steady_clock::now() < end) std::this_thread::sleep_for(20ms);
  TCaptureHost host;
  ASSERT_TRUE(StartRead(host, kTabletPCSettings));
  ASSERT_TRUE(host.WaitForFrames(3, 10s));
  d.reset();  // the stop
  const size_t frames = host.FramesEx().size();
  EXPECT_LT(frames, kMoves) << "the whole script was played before the stop returned";
  EXPECT_TRUE(host.Stop());
}

TEST(DigitizerUhid, TheKernelPathWhereUhidExists) {
  if (access("/dev/uhid", R_OK | W_OK) != 0)
    GTEST_SKIP() << "no writable /dev/uhid on this machine: the kernel's hidraw path cannot run here";
  if (KernelHasTabletPCDigitizer()) GTEST_SKIP() << "the kernel already has a TabletPC digitizer";
  // The registry's roots are not set: the driver reads the kernel's sysfs and node.
  virt::VirtualDigitizerOptions o = Pen(kScript, 0);
  o.Uhid = true;
  virt::VirtualDigitizer d(o);
  std::string error;
  ASSERT_TRUE(d.Start(&error)) << error;
  // The kernel makes the hidraw node a moment after UHID_CREATE2.
  const auto end = std::chrono::steady_clock::now() + 5s;
  while (!KernelHasTabletPCDigitizer() && std::chrono::steady_clock::now() < end) std::this_thread::sleep_for(20ms);
  TCaptureHost host;
  ASSERT_TRUE(StartRead(host, kTabletPCSettings));
  const auto want = ExpectedFrames(0);
  ASSERT_TRUE(host.WaitForFrames(want.size(), 10s));
  ExpectFrames(host.FramesEx(), want);
  EXPECT_TRUE(host.Stop());
}

}  // namespace
}  // namespace pvpad::e2e
