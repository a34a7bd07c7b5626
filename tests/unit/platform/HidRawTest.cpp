// The hidraw layer against trees laid out here: what sysfs holds is outside
// input, so links that leave the root, oversized or endless files and ids
// that do not parse skip the node; the reader's Stop returns at once.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "TestEnvironment.h"
#include "WaitUntil.h"
#include "platform/HidRaw.h"

namespace pvpad::platform {
namespace {

namespace fs = std::filesystem;

// TTree lays out a sysfs tree in a fresh temporary folder, and Roots hands that folder over as
// both roots, so node paths come out as root/dev/hidrawN.
struct TTree {
  std::string root = test::MakeTempFolder("hidraw");
  // A HID device for hidrawN, its class link and optionally a USB parent.
  fs::path Device(int n, bool usb = false) {
    // A USB device nests its HID folder inside an interface folder under 1-1, whose bcdDevice,
    // manufacturer and product files are read; a platform device has no such parent.
    const fs::path base = usb ? fs::path(root) / "sys/devices/usb1/1-1" : fs::path(root) / "sys/devices/platform";
    const fs::path hid = (usb ? base / "1-1:1.0" : base) / ("0003:056A:1001.000" + std::to_string(n));
    fs::create_directories(hid / "hidraw" / ("hidraw" + std::to_string(n)));
    // The device link climbs two levels, from hidraw/hidrawN back to the HID folder.
    fs::create_symlink("../../", hid / "hidraw" / ("hidraw" + std::to_string(n)) / "device");
    fs::create_directories(fs::path(root) / "sys/class/hidraw");
    // The class entry is a relative link, so it resolves inside the tree's root.
    fs::create_symlink(fs::relative(hid / "hidraw" / ("hidraw" + std::to_string(n)), fs::path(root) / "sys/class/hidraw"),
                       fs::path(root) / "sys/class/hidraw" / ("hidraw" + std::to_string(n)));
    // HID_ID holds the bus in four hex digits and the vendor and product in eight each, followed
    // by the name and the serial.
    std::ofstream(hid / "uevent") << "HID_ID=0003:0000056A:00001001\nHID_NAME=Pen\nHID_UNIQ=SN1\n";
    std::ofstream(hid / "report_descriptor") << std::string("\x05\x0D", 2);
    if (usb) {
      // bcdDevice is hex text: "0123" is read as 0x0123.
      std::ofstream(base / "bcdDevice") << "0123\n";
      std::ofstream(base / "manufacturer") << "Wacom\n";
      std::ofstream(base / "product") << "Pen Sensor\n";
    }
    return hid;
  }
  THidRawRoots Roots() const { return {root, root}; }
};

TEST(HidRawEnumeration, ReadsIdsNamesVersionAndTheNodePath) {
  TTree t;
  t.Device(0, true);
  const auto devices = EnumerateHidRaw(t.Roots());
  ASSERT_EQ(devices.size(), 1u);
  const THidRawDevice& d = devices[0];
  EXPECT_EQ(d.Node, "hidraw0");
  // The path joins the device root with the node name, so no real /dev entry is needed.
  EXPECT_EQ(d.Path, t.root + "/dev/hidraw0");
  EXPECT_EQ(d.Ids.Bus, 3u);
  EXPECT_EQ(d.Ids.Vid, 0x056Au);
  EXPECT_EQ(d.Ids.Pid, 0x1001u);
  EXPECT_EQ(d.Ids.Name, "Pen");
  EXPECT_EQ(d.Ids.Uniq, "SN1");
  EXPECT_TRUE(d.HasVersion);
  EXPECT_EQ(d.Version, 0x0123u);
  EXPECT_EQ(d.Manufacturer, "Wacom");
  EXPECT_EQ(d.Product, "Pen Sensor");
  EXPECT_EQ(d.ReportDescriptor, (std::vector<uint8_t>{0x05, 0x0D}));
}

TEST(HidRawEnumeration, HostileTreesSkipTheNodeAndNothingHangs) {
  struct TCase {
    const char* name;
    void (*spoil)(TTree&, const fs::path& hid);
  };
  // Each case spoils only hidraw0 and leaves hidraw1 sound.
  const TCase cases[] = {
      {"device link leaves the root",
       [](TTree& t, const fs::path&) {
         const fs::path link = fs::path(t.root) / "sys/class/hidraw/hidraw0";
         fs::remove(link);
         // An absolute link out of the root must be skipped even though /sys/devices exists.
         fs::create_symlink("/sys/devices", link);
       }},
      {"uevent larger than 4 KiB",
       [](TTree&, const fs::path& hid) { std::ofstream(hid / "uevent") << std::string(5000, 'A') << "\nHID_ID=0003:1:2\n"; }},
      {"uevent is a FIFO",
       [](TTree&, const fs::path& hid) {
         fs::remove(hid / "uevent");
         // Opening a FIFO with no writer for reading would block, so the node must be skipped
         // without that wait.
         ASSERT_EQ(mkfifo((hid / "uevent").c_str(), 0600), 0);
       }},
      {"report descriptor is /dev/zero",
       [](TTree&, const fs::path& hid) {
         fs::remove(hid / "report_descriptor");
         // /dev/zero never ends, so only a bounded read returns from it.
         fs::create_symlink("/dev/zero", hid / "report_descriptor");
       }},
      {"report descriptor larger than 4096 bytes",
       [](TTree&, const fs::path& hid) { std::ofstream(hid / "report_descriptor") << std::string(4097, '\x05'); }},
      {"ids that do not parse",
       [](TTree&, const fs::path& hid) { std::ofstream(hid / "uevent") << "HID_ID=0003:0001056A:zz\n"; }},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    TTree t;
    const fs::path hid = t.Device(0);
    t.Device(1);
    c.spoil(t, hid);
    std::vector<std::string> skipped;
    const auto devices = EnumerateHidRaw(t.Roots(), &skipped);
    ASSERT_EQ(devices.size(), 1u) << "only the sound node is listed";
    EXPECT_EQ(devices[0].Node, "hidraw1");
    // The spoiled node is reported exactly once in skipped.
    EXPECT_EQ(skipped.size(), 1u);
  }
}

TEST(HidRawEnumeration, UeventLines) {
  THidUevent u;
  // A CR before the LF is accepted, HID_NAME keeps everything after its first '=', an empty
  // HID_UNIQ is allowed, and the bus "0018" parses as hex 0x18.
  EXPECT_TRUE(ParseHidUevent("DRIVER=x\r\nHID_ID=0018:0000056A:00001001\nHID_NAME=A=B\nHID_UNIQ=\n", u));
  EXPECT_EQ(u.Bus, 0x18u);
  EXPECT_EQ(u.Name, "A=B");
  EXPECT_FALSE(ParseHidUevent("HID_NAME=no ids\n", u));
  // Two fields instead of three fail.
  EXPECT_FALSE(ParseHidUevent("HID_ID=0003:056A\n", u));
  // The vendor field is written with eight hex digits but must fit in 16 bits.
  EXPECT_FALSE(ParseHidUevent("HID_ID=0003:0001056A:00001001\n", u)) << "a vendor id beyond 16 bits";
  // A later malformed HID_ID takes the earlier ids with it.
  EXPECT_FALSE(ParseHidUevent("HID_ID=0003:0000056A:00001001\nHID_ID=0003:zz:1\n", u));
  EXPECT_EQ(u.Vid, 0u);
}

TEST(HidRawReader, RefusesWhatIsNoNodeAndStopReturnsAtOnce) {
  const std::string folder = test::MakeTempFolder("hidraw-reader");
  std::ofstream(folder + "/plain") << "x";
  std::string error;
  // A plain file is refused, with an error saying what kind of node it is not.
  EXPECT_EQ(THidRawReader::Open(folder + "/plain", &error), nullptr);
  EXPECT_NE(error.find("neither a device nor a FIFO"), std::string::npos) << error;
  EXPECT_EQ(THidRawReader::Open(folder + "/missing", &error), nullptr);
  // A FIFO whose writer stays: the reader waits in poll, Stop wakes it.
  const std::string fifo = folder + "/node";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  // Opening read-write holds a writer end without blocking, so the reader never sees end of file
  // and waits in poll.
  const int writer = open(fifo.c_str(), O_RDWR);
  ASSERT_GE(writer, 0);
  auto reader = THidRawReader::Open(fifo, &error);
  ASSERT_NE(reader, nullptr) << error;
  std::atomic<size_t> bytes{0};
  std::atomic<int> errors{0};
  // Start takes a callback for each chunk of data and one for errors; they run on the reader's own
  // thread, hence the atomics and the polling wait.
  reader->Start([&](const uint8_t*, size_t n) { bytes += n; }, [&] { ++errors; });
  ASSERT_EQ(write(writer, "abc", 3), 3);
  test::WaitUntil([&] { return bytes >= 3; });
  EXPECT_EQ(bytes.load(), 3u);
  // Stop must return even though no more data comes, and stopping reports no error.
  reader->Stop();
  EXPECT_EQ(errors.load(), 0);
  // The writer's end is an error the reader reports once.
  auto second = THidRawReader::Open(fifo, &error);
  ASSERT_NE(second, nullptr);
  second->Start([](const uint8_t*, size_t) {}, [&] { ++errors; });
  close(writer);
  test::WaitUntil([&] { return errors > 0; });
  EXPECT_EQ(errors.load(), 1);
  second->Stop();
}

}  // namespace
}  // namespace pvpad::platform
