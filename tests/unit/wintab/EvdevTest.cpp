// The evdev backend: recorded event sequences to packets, the axes from the
// kernel's absinfo, and a pen made through uinput where the machine allows it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <libevdev/libevdev-uinput.h>
#include <libevdev/libevdev.h>
#include <linux/input.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "EvdevStep.h"
#include "EvdevTablet.h"
#include "WaitUntil.h"

namespace pvwintab {
namespace {

// One recorded input event, with the same type, code and value that EvdevStep takes.
struct Ev {
  uint16_t type, code;
  int32_t value;
};

// Packets and proximity changes are kept in separate lists, so a test using Played sees each
// sequence but not how they interleave.
struct Played {
  std::vector<TRawSample> packets;
  std::vector<bool> proximity;
};

// Every sequence starts from a fresh TEvdevPenState. The time passed with each event is its index
// in the list, so a packet's TimeMs is the index of the report that produced it.
Played Feed(const std::vector<Ev>& events) {
  TEvdevPenState state;
  Played out;
  uint32_t t = 0;
  for (const Ev& e : events) {
    const TEvdevStepResult r = EvdevStep(state, e.type, e.code, e.value, t++);
    if (r.Proximity) out.proximity.push_back(*r.Proximity);
    if (r.Packet) out.packets.push_back(*r.Packet);
  }
  return out;
}

// The report marker that closes a group of events, after which EvdevStep may produce a packet.
constexpr Ev Syn{EV_SYN, SYN_REPORT, 0};

// Buttons are expected as bits: touch 1, BTN_STYLUS 2 and BTN_STYLUS2 4, so 3 is tip plus side
// button and 5 is tip plus second button. Hover keeps y 20 from the report made before proximity.
// The leaving report and the x 99 after it add no packet.
TEST(EvdevStep, OnePacketPerReportInProximity) {
  const Played p = Feed({
      {EV_ABS, ABS_X, 10}, {EV_ABS, ABS_Y, 20}, Syn,                      // not in proximity: nothing
      {EV_KEY, BTN_TOOL_PEN, 1}, {EV_ABS, ABS_X, 11}, Syn,                // hover
      {EV_KEY, BTN_TOUCH, 1}, {EV_ABS, ABS_PRESSURE, 300}, Syn,           // tip
      {EV_KEY, BTN_STYLUS, 1}, {EV_ABS, ABS_Y, 25}, Syn,                  // side button too
      {EV_KEY, BTN_STYLUS, 0}, {EV_KEY, BTN_STYLUS2, 1}, Syn,
      {EV_KEY, BTN_TOUCH, 0}, {EV_KEY, BTN_STYLUS2, 0}, {EV_ABS, ABS_PRESSURE, 0}, Syn,
      {EV_KEY, BTN_TOOL_PEN, 0}, Syn,                                     // leaves
      {EV_ABS, ABS_X, 99}, Syn,
  });
  struct Want {
    int32_t x, y;
    uint32_t pressure, buttons;
  } want[] = {{11, 20, 0, 0}, {11, 20, 300, 1}, {11, 25, 300, 3}, {11, 25, 300, 5}, {11, 25, 0, 0}};
  ASSERT_EQ(p.packets.size(), std::size(want));
  for (std::size_t i = 0; i < std::size(want); ++i) {
    EXPECT_EQ(p.packets[i].X, want[i].x) << i;
    EXPECT_EQ(p.packets[i].Y, want[i].y) << i;
    EXPECT_EQ(p.packets[i].Pressure, want[i].pressure) << i;
    EXPECT_EQ(p.packets[i].Buttons, want[i].buttons) << i;
  }
  EXPECT_EQ(p.proximity, (std::vector<bool>{true, false}));
  // Index 8 is the Syn that closes the tip report: events 0 to 2 come before proximity, 3 to 5 are
  // the hover and 6 to 8 are the tip.
  EXPECT_EQ(p.packets[1].TimeMs, 8u) << "the report's own time";
}

// The x 2 written before SYN_DROPPED produces no packet of its own. The report after the resync
// gives x 50 with the tip released, so three packets are expected, not four.
TEST(EvdevStep, ResyncAfterDroppedEventsGivesTheFreshState) {
  const Played p = Feed({
      {EV_KEY, BTN_TOOL_PEN, 1}, {EV_KEY, BTN_TOUCH, 1}, {EV_ABS, ABS_X, 1}, Syn,
      {EV_ABS, ABS_X, 2}, {EV_SYN, SYN_DROPPED, 0},
      // libevdev's resync: the delta to the device's state, then its report.
      {EV_ABS, ABS_X, 50}, {EV_KEY, BTN_TOUCH, 0}, Syn,
      {EV_ABS, ABS_X, 51}, Syn,
  });
  ASSERT_EQ(p.packets.size(), 3u);
  EXPECT_EQ(p.packets[0].X, 1);
  EXPECT_EQ(p.packets[1].X, 50);
  EXPECT_EQ(p.packets[1].Buttons, 0u);
  EXPECT_EQ(p.packets[2].X, 51);
  // A pen that left while events were dropped is reported as gone.
  const Played gone = Feed({{EV_KEY, BTN_TOOL_PEN, 1}, Syn, {EV_SYN, SYN_DROPPED, 0}, {EV_KEY, BTN_TOOL_PEN, 0}, Syn});
  EXPECT_EQ(gone.packets.size(), 1u);
  EXPECT_EQ(gone.proximity, (std::vector<bool>{true, false}));
}

// A line ends only on a packet without tip and pressure: a pen that leaves
// while it touched gets one at its last position before the leave.
TEST(EvdevStep, APenLeavingWhileItTouchedEndsItsLineFirst) {
  // packets lists the expected X, Y, Pressure and Buttons in order. leaveAdds marks the cases
  // where the leaving report itself produces the packet that ends the line.
  struct Case {
    const char* name;
    std::vector<Ev> events;
    std::vector<TRawSample> packets;  // X, Y, Pressure, Buttons
    bool leaveAdds;
  };
  // Each case touches at (40, 60), so every packet that ends a line is expected at that position.
  const Ev touchAt40{EV_ABS, ABS_X, 40}, y60{EV_ABS, ABS_Y, 60};
  // In the second case the leave's report also moves x to 90, yet the added packet is expected at
  // 40, the position before the leave. In the third case pressure 5 without the tip still needs an
  // ending packet.
  const Case cases[] = {
      {"lift and leave in one report",
       {{EV_KEY, BTN_TOOL_PEN, 1}, {EV_KEY, BTN_TOUCH, 1}, {EV_ABS, ABS_PRESSURE, 300}, touchAt40, y60, Syn,
        {EV_KEY, BTN_TOUCH, 0}, {EV_ABS, ABS_PRESSURE, 0}, {EV_KEY, BTN_TOOL_PEN, 0}, Syn},
       {{40, 60, 300, 1}, {40, 60, 0, 0}}, true},
      {"leave with the tip still set, at a new position",
       {{EV_KEY, BTN_TOOL_PEN, 1}, {EV_KEY, BTN_TOUCH, 1}, touchAt40, y60, Syn,
        {EV_KEY, BTN_TOOL_PEN, 0}, {EV_ABS, ABS_X, 90}, Syn},
       {{40, 60, 0, 1}, {40, 60, 0, 0}}, true},
      {"pressure without the tip, then leave",
       {{EV_KEY, BTN_TOOL_PEN, 1}, {EV_ABS, ABS_PRESSURE, 5}, touchAt40, y60, Syn, {EV_KEY, BTN_TOOL_PEN, 0}, Syn},
       {{40, 60, 5, 0}, {40, 60, 0, 0}}, true},
      {"a resync after the touching pen left",
       {{EV_KEY, BTN_TOOL_PEN, 1}, {EV_KEY, BTN_TOUCH, 1}, touchAt40, y60, Syn, {EV_SYN, SYN_DROPPED, 0},
        {EV_KEY, BTN_TOUCH, 0}, {EV_KEY, BTN_TOOL_PEN, 0}, Syn},
       {{40, 60, 0, 1}, {40, 60, 0, 0}}, true},
      {"lift, then leave: the lift's packet is enough",
       {{EV_KEY, BTN_TOOL_PEN, 1}, {EV_KEY, BTN_TOUCH, 1}, touchAt40, y60, Syn, {EV_KEY, BTN_TOUCH, 0}, Syn,
        {EV_KEY, BTN_TOOL_PEN, 0}, Syn},
       {{40, 60, 0, 1}, {40, 60, 0, 0}}, false},
      {"hover, then leave",
       {{EV_KEY, BTN_TOOL_PEN, 1}, touchAt40, y60, Syn, {EV_KEY, BTN_TOOL_PEN, 0}, Syn},
       {{40, 60, 0, 0}}, false},
  };
  // Within one step the packet is recorded before the leave, matching the order in which the
  // reader passes them on. The last entry must therefore be "left".
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TEvdevPenState state;
    std::vector<TRawSample> packets;
    std::vector<std::string> order;  // "packet" and "left", as the reader hands them on
    uint32_t t = 0;
    for (const Ev& e : c.events) {
      const TEvdevStepResult r = EvdevStep(state, e.type, e.code, e.value, t++);
      if (r.Packet) {
        packets.push_back(*r.Packet);
        order.push_back("packet");
      }
      if (r.Proximity && !*r.Proximity) order.push_back("left");
    }
    ASSERT_EQ(packets.size(), c.packets.size());
    for (size_t i = 0; i < packets.size(); ++i) {
      EXPECT_EQ(packets[i].X, c.packets[i].X) << i;
      EXPECT_EQ(packets[i].Y, c.packets[i].Y) << i;
      EXPECT_EQ(packets[i].Pressure, c.packets[i].Pressure) << i;
      EXPECT_EQ(packets[i].Buttons, c.packets[i].Buttons) << i;
    }
    EXPECT_EQ(order.back(), "left") << "the leave comes after the last packet";
    if (c.leaveAdds) {
      // t - 1 is the index of the last event, the Syn of the leaving report, which Feed-style
      // timing uses as that report's time.
      EXPECT_EQ(packets.back().TimeMs, t - 1) << "the added packet has the leaving report's time";
    }
  }
}

// Resolution 100 per millimetre gives 100 × 25.4 = 2540 lines per inch, stored in 16.16 fixed
// point as 2540 << 16. An absinfo with resolution 0 gives no units and resolution 0. A null
// pressure absinfo means HasPressure is false, and PacketRate is expected to be 0. The interface
// id must not contain one particular name, compared in lower case.
TEST(EvdevAxes, ResolutionPerMillimetreBecomesLinesPerInch) {
  input_absinfo x{};
  x.minimum = 0;
  x.maximum = 21600;
  x.resolution = 100;  // units/mm
  input_absinfo y = x;
  y.maximum = 13500;
  input_absinfo none{};
  none.maximum = 4095;
  const WT_AXIS a = AxisFromAbsinfo(x);
  EXPECT_EQ(a.axMin, 0);
  EXPECT_EQ(a.axMax, 21600);
  EXPECT_EQ(a.axUnits, WT_TU_INCHES);
  EXPECT_EQ(a.axResolution, 2540u << 16);
  const WT_AXIS b = AxisFromAbsinfo(none);
  EXPECT_EQ(b.axUnits, WT_TU_NONE);
  EXPECT_EQ(b.axResolution, 0u);
  input_absinfo p{};
  p.maximum = 2047;
  const TTabletInfo info = EvdevTabletInfo("Pen Tablet Pen", x, y, &p);
  EXPECT_EQ(info.DeviceName, "Pen Tablet Pen");
  EXPECT_TRUE(info.HasPressure);
  EXPECT_EQ(info.Pressure.axMax, 2047);
  EXPECT_EQ(info.PacketRate, 0u);
  std::string lower = info.InterfaceId;
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  EXPECT_EQ(lower.find("pennavox"), std::string::npos);
  EXPECT_FALSE(EvdevTabletInfo("n", x, y, nullptr).HasPressure);
}

// A pen through uinput: the backend finds it among the machine's nodes and
// turns what it writes into packets.
class RecordingTarget : public ISampleTarget {
 public:
  // Called from the source's reading thread, so the lock guards packets against Count on the test
  // thread. The second argument is ignored and every sample is accepted.
  bool Deliver(const TRawSample& s, bool) override {
    std::scoped_lock lock(m);
    packets.push_back(s);
    return true;
  }
  void Proximity(bool) override {}
  // Taken under the same lock as Deliver, because the test polls it while the source is still
  // running.
  std::size_t Count() {
    std::scoped_lock lock(m);
    return packets.size();
  }
  std::mutex m;
  std::vector<TRawSample> packets;
};

// The probe open only decides whether to skip. It is closed at once, since the managed uinput
// creation below opens the device itself.
TEST(EvdevUinput, FindsAndReadsAPenMadeThroughUinput) {
  const int fd = ::open("/dev/uinput", O_RDWR | O_CLOEXEC);
  if (fd < 0) GTEST_SKIP() << "/dev/uinput cannot be opened here (" << std::strerror(errno) << "): no kernel pen to make";
  ::close(fd);
  libevdev* dev = libevdev_new();
  libevdev_set_name(dev, "pvWintab test pen");
  input_absinfo abs{};
  abs.maximum = 10000;
  abs.resolution = 40;
  libevdev_enable_event_code(dev, EV_ABS, ABS_X, &abs);
  libevdev_enable_event_code(dev, EV_ABS, ABS_Y, &abs);
  input_absinfo pressure{};
  pressure.maximum = 1023;
  libevdev_enable_event_code(dev, EV_ABS, ABS_PRESSURE, &pressure);
  libevdev_enable_event_code(dev, EV_KEY, BTN_TOOL_PEN, nullptr);
  libevdev_enable_event_code(dev, EV_KEY, BTN_TOUCH, nullptr);
  libevdev_enable_event_code(dev, EV_KEY, BTN_STYLUS, nullptr);
  libevdev_uinput* ui = nullptr;
  const int rc = libevdev_uinput_create_from_device(dev, LIBEVDEV_UINPUT_OPEN_MANAGED, &ui);
  // The template device is only needed to describe the uinput device, so it is freed once creation
  // has been tried. Creation returns a negative errno, hence strerror(-rc).
  libevdev_free(dev);
  if (rc != 0) GTEST_SKIP() << "uinput refuses a device here (" << std::strerror(-rc) << ")";
  const char* node = libevdev_uinput_get_devnode(ui);
  if (!node) {
    libevdev_uinput_destroy(ui);
    GTEST_SKIP() << "no /dev/input node appeared for the uinput device (no devtmpfs or udev here)";
  }
  // The node name belongs to ui, so it is copied before ui can be destroyed.
  const std::string path = node;
  auto target = std::make_shared<RecordingTarget>();
  auto source = StartEvdevSource(path, {}, true, target);
  // The kernel hands events only to readers that have the node open.
  auto opened = [&] {
    std::error_code error;
    for (const auto& fd : std::filesystem::directory_iterator("/proc/self/fd", error))
      if (std::filesystem::read_symlink(fd.path(), error) == path) return true;
    return false;
  };
  if (!pvpad::test::WaitUntil(opened)) {
    source->Stop();
    libevdev_uinput_destroy(ui);
    FAIL() << "the source did not open " << path << " in 30 s";
  }
  // One report with proximity, tip, position and pressure 800, so exactly one packet with tip
  // button 1 is expected.
  libevdev_uinput_write_event(ui, EV_KEY, BTN_TOOL_PEN, 1);
  libevdev_uinput_write_event(ui, EV_KEY, BTN_TOUCH, 1);
  libevdev_uinput_write_event(ui, EV_ABS, ABS_X, 1234);
  libevdev_uinput_write_event(ui, EV_ABS, ABS_Y, 567);
  libevdev_uinput_write_event(ui, EV_ABS, ABS_PRESSURE, 800);
  libevdev_uinput_write_event(ui, EV_SYN, SYN_REPORT, 0);
  // The result of the wait is not asserted; the count checked after Stop decides the test.
  pvpad::test::WaitUntil([&] { return target->Count() > 0; });
  // The source is stopped before the uinput device is destroyed, and packets is read only after
  // Stop.
  source->Stop();
  libevdev_uinput_destroy(ui);
  ASSERT_EQ(target->Count(), 1u);
  EXPECT_EQ(target->packets[0].X, 1234);
  EXPECT_EQ(target->packets[0].Y, 567);
  EXPECT_EQ(target->packets[0].Pressure, 800u);
  EXPECT_EQ(target->packets[0].Buttons, 1u);
}

}  // namespace
}  // namespace pvwintab
