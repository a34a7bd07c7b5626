/*
 * Plays a stroke script as HID digitizer input reports, either through the kernel's uhid device or
 * through a sysfs-like folder tree under a chosen root whose hidraw node is a FIFO. Start parses
 * the script or takes the sample signature, makes the wake eventfd, builds the device and starts
 * one thread: Watch for the FIFO, or the uhid loop. Each open of the node by a reader starts one
 * play; FPlays counts finished plays, FReports counts sent reports, and a Hold event pauses until
 * FReleases reaches it. The destructor sets FStop, signals the eventfd, joins the thread and
 * removes what Start made.
 */
#include "digitizer/VirtualDigitizer.h"

#include <fcntl.h>
#include <linux/uhid.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>

namespace pvpad::virt {
namespace {

namespace fs = std::filesystem;

constexpr uint16_t kBusUsb = 0x0003;
constexpr uint32_t kHoldPollMs = 2;  // how often a held play looks for its release
constexpr const char* kUhidPath = "/dev/uhid";

// Produces uppercase hex padded with zeros to the given number of digits, for example Hex(3, 4) is
// "0003"; longer values are not cut.
std::string Hex(uint32_t v, int digits) {
  char text[16];
  std::snprintf(text, sizeof text, "%0*X", digits, v);
  return text;
}

// Writes value's low bits, least significant first, starting at the given bit offset; it only sets
// ones, so the report must start zeroed, and bits past the end are dropped. For example, bit 9,
// bits 2 and value 3 set 0x06 in byte 1.
void SetBits(std::vector<uint8_t>& report, uint32_t bit, uint32_t bits, uint32_t value) {
  for (uint32_t i = 0; i < bits; ++i, ++bit)
    if (bit / 8 < report.size() && ((value >> i) & 1)) report[bit / 8] |= uint8_t(1u << (bit % 8));
}

bool WriteText(const fs::path& path, const std::string& text) {
  // True only if the file opened and the write succeeded.
  std::ofstream out(path, std::ios::binary);
  out << text;
  return bool(out);
}

int32_t Scaled(const StrokeEvent& e, int32_t v, int32_t normalMax, int32_t max) {
  // Device-unit values are only clamped to the range 0 to max.
  if (e.DeviceUnits) return std::clamp(v, 0, max);
  // Normalised values are scaled through 64 bits, for example v 500, normalMax 1000 and max 20000
  // give 10000; values above normalMax clamp to max.
  return int32_t(std::clamp<int64_t>(int64_t(v) * max / normalMax, 0, max));
}

}  // namespace

const std::vector<uint8_t>& DefaultDigitizerDescriptor() {
  // One static vector, built on the first call and returned by reference.
  static const std::vector<uint8_t> descriptor = {
      0x05, 0x0D, 0x09, 0x02, 0xA1, 0x01, 0x85, 0x02, 0x09, 0x20, 0xA1, 0x00, 0x09, 0x42, 0x09, 0x32, 0x15, 0x00,
      0x25, 0x01, 0x75, 0x01, 0x95, 0x02, 0x81, 0x02, 0x95, 0x06, 0x81, 0x03, 0x05, 0x01, 0x09, 0x30, 0x26, 0x20,
      0x4E, 0x35, 0x00, 0x46, 0xEC, 0x09, 0x55, 0x0E, 0x65, 0x11, 0x75, 0x10, 0x95, 0x01, 0x81, 0x02, 0x09, 0x31,
      0x26, 0x10, 0x27, 0x46, 0xF6, 0x04, 0x81, 0x02, 0x05, 0x0D, 0x09, 0x30, 0x26, 0xFF, 0x03, 0x45, 0x00, 0x55,
      0x00, 0x65, 0x00, 0x81, 0x02, 0xC0, 0xC0};
  return descriptor;
}

std::vector<uint8_t> VirtualDigitizer::Report(const DigitizerLayout& l, bool tip, int32_t x, int32_t y,
                                              int32_t pressure) {
  // The buffer includes the id byte at index 0, and every bit offset of the layout counts from
  // that byte.
  std::vector<uint8_t> report(l.ReportBytes, 0);
  if (report.empty()) return report;
  report[0] = l.ReportId;
  SetBits(report, l.TipBit, 1, tip ? 1 : 0);
  // The in-range bit is set in every report, and pressure is zero whenever the tip is up.
  SetBits(report, l.InRangeBit, 1, 1);
  // Negative coordinates are cast to unsigned, so only their low bits are written.
  SetBits(report, l.XBit, l.XBits, uint32_t(x));
  SetBits(report, l.YBit, l.YBits, uint32_t(y));
  SetBits(report, l.PressureBit, l.PressureBits, uint32_t(tip ? pressure : 0));
  // Without report ids the id byte is not sent.
  if (l.ReportId == 0) report.erase(report.begin());
  return report;
}

VirtualDigitizer::VirtualDigitizer(VirtualDigitizerOptions options) : FOptions(std::move(options)) {
  // Usb forces the bus to kBusUsb, whatever Bus held.
  if (FOptions.Usb) FOptions.Bus = kBusUsb;
}

VirtualDigitizer::~VirtualDigitizer() {
  // The stop flag is set before the wake, so the thread sees FStop once the eventfd wakes it.
  FStop = true;
  if (FWake >= 0) {
    const uint64_t one = 1;
    if (write(FWake, &one, sizeof one) < 0) {
    }
  }
  // The thread is joined before the descriptors it polls are closed.
  if (FThread.joinable()) FThread.join();
  if (FUhid >= 0) {
    uhid_event ev{};
    // UHID_DESTROY removes the uhid device before its descriptor is closed.
    ev.type = UHID_DESTROY;
    if (write(FUhid, &ev, sizeof ev) < 0) {
    }
    close(FUhid);
  }
  RemoveTree();
  // FFifo is already -1 after an Unplug, so this loop skips it.
  for (int fd : {FFifo, FInotify, FWake})
    if (fd >= 0) close(fd);
}

bool VirtualDigitizer::Start(std::string* error) {
  // Stores the reason when error is non-null and returns false.
  const auto fail = [&](const std::string& why) {
    if (error) *error = why;
    return false;
  };
  if (FOptions.Script.empty()) {
    FScript = SampleSignature();
  } else {
    StrokeScriptResult parsed = ParseStrokeScript(FOptions.Script);
    if (!parsed.Ok()) return fail("script " + parsed.Error->Text());
    FScript = std::move(parsed.Script);
  }
  // The eventfd is made before either path, because both threads poll it.
  FWake = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (FWake < 0) return fail("eventfd failed");
  if (FOptions.Uhid) {
    // The uhid path builds no folder tree and no FIFO.
    if (!PlayUhid(error)) return false;
    return true;
  }
  if (FOptions.Root.empty()) return fail("no root folder");
  const fs::path root(FOptions.Root);
  const std::string node = "hidraw" + std::to_string(FOptions.Node);
  // For example, Bus 3, Vid 0x1234, Pid 0x5678 and Node 0 give "0003:1234:5678.0001"; the instance
  // number is Node plus 1.
  const std::string hidName =
      Hex(FOptions.Bus, 4) + ":" + Hex(FOptions.Vid, 4) + ":" + Hex(FOptions.Pid, 4) + "." + Hex(FOptions.Node + 1, 4);
  fs::path parent;
  std::error_code ec;
  if (FOptions.Usb) {
    // On USB, the device folder holds the id and string attributes, and its interface folder, such
    // as "1-1:1.0", holds the hid folder; FDeviceTop is the folder RemoveTree deletes.
    const fs::path usb = root / "sys/devices/pci0000:00/usb1" / ("1-" + std::to_string(FOptions.Node + 1));
    fs::create_directories(usb, ec);
    WriteText(usb / "idVendor", Hex(FOptions.Vid, 4) + "\n");
    WriteText(usb / "idProduct", Hex(FOptions.Pid, 4) + "\n");
    WriteText(usb / "bcdDevice", Hex(FOptions.BcdDevice, 4) + "\n");
    WriteText(usb / "manufacturer", FOptions.Manufacturer + "\n");
    WriteText(usb / "product", FOptions.Product + "\n");
    if (!FOptions.Serial.empty()) WriteText(usb / "serial", FOptions.Serial + "\n");
    parent = usb / (usb.filename().string() + ":1.0");
    FDeviceTop = usb.string();
  } else {
    parent = root / "sys/devices/platform" / ("pvpad-digitizer." + std::to_string(FOptions.Node));
    FDeviceTop = parent.string();
  }
  const fs::path hid = parent / hidName;
  // This is the only directory creation so far whose error ends Start.
  fs::create_directories(hid / "hidraw" / node, ec);
  if (ec) return fail("cannot make " + hid.string() + ": " + ec.message());
  // The HID_ID ids are 8 hex digits each, for example "0003:00001234:00005678".
  const std::string ids = Hex(FOptions.Bus, 4) + ":0000" + Hex(FOptions.Vid, 4) + ":0000" + Hex(FOptions.Pid, 4);
  const bool written = WriteText(hid / "uevent", "DRIVER=hid-generic\nHID_ID=" + ids + "\nHID_NAME=" + FOptions.Name +
                                "\nHID_PHYS=virtual\nHID_UNIQ=" + FOptions.Serial + "\nMODALIAS=hid:b" +
                                Hex(FOptions.Bus, 4) + "g0001v0000" + Hex(FOptions.Vid, 4) + "p0000" +
                                Hex(FOptions.Pid, 4) + "\n");
  if (!written || !WriteText(hid / "report_descriptor",
                             std::string(FOptions.Descriptor.begin(), FOptions.Descriptor.end())))
    return fail("cannot write the files of " + hid.string());
  // The "../../" target leads from hidraw/hidrawN back up to the hid folder.
  fs::create_symlink("../../", hid / "hidraw" / node / "device", ec);
  if (ec) return fail("cannot link the device of " + hid.string() + ": " + ec.message());
  const fs::path classDir = root / "sys/class/hidraw";
  fs::create_directories(classDir, ec);
  FClassLink = (classDir / node).string();
  // The link is relative, so the tree works under any root.
  fs::create_symlink(fs::relative(hid / "hidraw" / node, classDir), FClassLink, ec);
  if (ec) return fail("cannot link " + FClassLink + ": " + ec.message());
  fs::create_directories(root / "dev", ec);
  FNodePath = (root / "dev" / node).string();
  // A node left from an earlier run is removed first; a failure here is ignored.
  unlink(FNodePath.c_str());
  if (mkfifo(FNodePath.c_str(), 0600) != 0) return fail("mkfifo " + FNodePath + ": " + std::strerror(errno));
  // Held open read-write, so a reader never sees the end of the stream;
  // opened and watched before its mode is set, which may shut out every reader.
  FFifo = open(FNodePath.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
  if (FFifo < 0) return fail("open " + FNodePath + ": " + std::strerror(errno));
  FInotify = inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
  // IN_OPEN starts a play in Watch, and IN_CLOSE_NOWRITE marks a reader's close.
  if (FInotify < 0 || inotify_add_watch(FInotify, FNodePath.c_str(), IN_OPEN | IN_CLOSE_NOWRITE) < 0)
    return fail("inotify failed");
  if (chmod(FNodePath.c_str(), FOptions.FifoMode) != 0) return fail("chmod failed");
  // The thread starts last, after everything it polls exists.
  FThread = std::thread([this] { Watch(); });
  return true;
}

bool VirtualDigitizer::WaitPlays(uint32_t plays, uint32_t ms) const {
  // WaitPlays polls every 2 ms until FPlays reaches plays and returns false once the deadline
  // passes; with ms 0 it checks only once.
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (FPlays.load() < plays) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

void VirtualDigitizer::DropUnread() {
  std::array<uint8_t, 4096> sink{};
  if (FFifo < 0) return;
  // The non-blocking read empties the FIFO, so a new reader does not get reports left from an
  // earlier play.
  while (read(FFifo, sink.data(), sink.size()) > 0) {
  }
}

// Waits `ms`, reading the watch: false once the reader closed the node or the device stops.
bool VirtualDigitizer::WaitHolds(uint32_t holds, uint32_t ms) const {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  // Lets a caller wait until the play has reached its holds-th Hold event.
  while (FHoldsReached < holds) {
    if (std::chrono::steady_clock::now() >= end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(kHoldPollMs));
  }
  return true;
}

bool VirtualDigitizer::Wait(uint32_t ms) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  for (;;) {
    // The eventfd is never read, so once it is signalled every later Wait also returns false.
    if (FStop || FClosed) return false;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
    std::array<pollfd, 2> fds{{{FInotify, POLLIN, 0}, {FWake, POLLIN, 0}}};
    // The remaining time is clamped at 0, so a wait whose time is up polls once without blocking.
    const int n = poll(fds.data(), fds.size(), int(std::max<int64_t>(0, left.count())));
    if (n > 0 && fds[1].revents) return false;
    // Open events read here are discarded; only a close changes anything.
    if (n > 0 && fds[0].revents & POLLIN) {
      alignas(inotify_event) std::array<char, 4096> buffer{};
      const ssize_t got = read(FInotify, buffer.data(), buffer.size());
      for (ssize_t at = 0; at < got;) {
        const auto* e = reinterpret_cast<const inotify_event*>(buffer.data() + at);
        if (e->mask & IN_CLOSE_NOWRITE) FClosed = true;
        // Each event is variable-length: its header plus e->len bytes of name.
        at += ssize_t(sizeof(inotify_event) + e->len);
      }
      if (FClosed) return false;
      // After the events are read, the wait goes on with whatever time remains.
      continue;
    }
    if (left.count() <= 0) return true;
  }
}

void VirtualDigitizer::Watch() {
  for (;;) {
    std::array<pollfd, 2> fds{{{FInotify, POLLIN, 0}, {FWake, POLLIN, 0}}};
    // A poll cut short by a signal is simply polled again.
    if (poll(fds.data(), fds.size(), -1) < 0 && errno != EINTR) return;
    if (fds[1].revents || FStop) return;
    if (!(fds[0].revents & POLLIN)) continue;
    alignas(inotify_event) std::array<char, 4096> buffer{};
    const ssize_t got = read(FInotify, buffer.data(), buffer.size());
    bool opened = false;
    for (ssize_t at = 0; at < got;) {
      const auto* e = reinterpret_cast<const inotify_event*>(buffer.data() + at);
      // Within one batch, a close cancels an earlier open and a later open sets it again, so an
      // open followed by a close starts no play.
      if (e->mask & IN_OPEN) opened = true;
      if (e->mask & IN_CLOSE_NOWRITE) {
        opened = false;
        DropUnread();
      }
      at += ssize_t(sizeof(inotify_event) + e->len);
    }
    if (!opened) continue;
    // The close flag is reset so that the new play is not cut short by an earlier reader's close.
    FClosed = false;
    Play();
    ++FPlays;
    // If the reader closed during the play, the reports it left unread are dropped.
    if (FClosed) DropUnread();
    // After an Unplug the FIFO is closed, and the thread ends.
    if (FFifo < 0) return;  // unplugged
  }
}

void VirtualDigitizer::Play() {
  const DigitizerLayout& l = FOptions.Layout;
  // Rate is in reports per second, so 200 gives 5 ms; a rate above 1000 gives 0, which means no
  // pacing.
  const uint32_t interval = FOptions.Rate == 0 ? 0 : 1000 / FOptions.Rate;
  bool pen = false;
  int32_t x = 0, y = 0, pressure = 0;
  const auto send = [&](const std::vector<uint8_t>& report) {
    // A full FIFO waits for the reader (or its close).
    for (;;) {
      const ssize_t n = write(FFifo, report.data(), report.size());
      if (n == ssize_t(report.size())) break;
      if (n < 0 && errno != EAGAIN && errno != EINTR) return false;
      // While the FIFO is full, each retry waits 1 ms; a reader's close or a stop ends the send
      // with false.
      if (!Wait(1)) return false;
    }
    ++FReports;
    // Every report that is sent is followed by one interval's wait.
    return interval == 0 || Wait(interval);
  };
  for (const StrokeEvent& e : FScript.Events) {
    if (FStop || FClosed) return;
    switch (e.Kind) {
      case StrokeEventKind::PenDown:
        // PenDown only sets the tip; the next Move or PenUp sends it.
        pen = true;
        break;
      case StrokeEventKind::Move:
        x = Scaled(e, e.X, kNormalCoordinateMax, l.XMax);
        y = Scaled(e, e.Y, kNormalCoordinateMax, l.YMax);
        pressure = Scaled(e, e.Pressure, kNormalPressureMax, l.PressureMax);
        if (!send(Report(l, pen, x, y, pressure))) return;
        break;
      case StrokeEventKind::PenUp:
        pen = false;
        // PenUp reports the last position with the tip up and zero pressure.
        if (!send(Report(l, false, x, y, 0))) return;
        break;
      case StrokeEventKind::Sleep:
        if (!Wait(e.DurationMs)) return;
        break;
      case StrokeEventKind::Error: {
        // One report a byte short.
        std::vector<uint8_t> broken = Report(l, pen, x, y, pressure);
        // pop_back drops the report's last byte.
        if (!broken.empty()) broken.pop_back();
        if (!send(broken)) return;
        break;
      }
      case StrokeEventKind::Unplug:
        // Unplug ends the play, and Watch then sees the closed FIFO and exits.
        Unplug();
        return;
      case StrokeEventKind::Hold: {
        // FHoldsReached is raised before waiting, so WaitHolds sees it; hold is this Hold's
        // 1-based number, and the play goes on once FReleases reaches it.
        const uint32_t hold = ++FHoldsReached;
        bool going = true;
        while (going && FReleases < hold) going = Wait(kHoldPollMs);
        if (!going) {
          // Ended by the close or the stop: the hold counts as released.
          uint32_t released = FReleases;
          while (released < hold && !FReleases.compare_exchange_weak(released, hold)) continue;
          return;
        }
        break;
      }
      case StrokeEventKind::Button:
        // Button events send nothing.
        break;
    }
  }
}

void VirtualDigitizer::RemoveTree() {
  // RemoveTree runs from Unplug on the play thread and from the destructor; the class link and
  // device top are cleared, so a second call skips them.
  std::scoped_lock hold(FTreeLock);
  std::error_code ec;
  if (!FClassLink.empty()) fs::remove(FClassLink, ec);
  if (!FDeviceTop.empty()) fs::remove_all(FDeviceTop, ec);
  if (!FNodePath.empty()) fs::remove(FNodePath, ec);
  FClassLink.clear();
  FDeviceTop.clear();
}

void VirtualDigitizer::Unplug() {
  RemoveTree();
  // The lock is taken only after RemoveTree returns, because RemoveTree locks the same
  // non-recursive mutex.
  std::scoped_lock hold(FTreeLock);
  if (FFifo >= 0) {
    close(FFifo);
    FFifo = -1;
  }
}

bool VirtualDigitizer::PlayUhid(std::string* error) {
  FUhid = open(kUhidPath, O_RDWR | O_CLOEXEC);
  if (FUhid < 0) {
    if (error) *error = std::string(kUhidPath) + ": " + std::strerror(errno);
    return false;
  }
  uhid_event create{};
  create.type = UHID_CREATE2;
  // snprintf cuts the name to its field and always terminates it.
  std::snprintf(reinterpret_cast<char*>(create.u.create2.name), sizeof create.u.create2.name, "%s",
                FOptions.Name.c_str());
  std::snprintf(reinterpret_cast<char*>(create.u.create2.uniq), sizeof create.u.create2.uniq, "%s",
                FOptions.Serial.c_str());
  // A descriptor longer than rd_data is truncated to fit.
  const size_t size = std::min(FOptions.Descriptor.size(), sizeof create.u.create2.rd_data);
  std::memcpy(create.u.create2.rd_data, FOptions.Descriptor.data(), size);
  create.u.create2.rd_size = uint16_t(size);
  create.u.create2.bus = FOptions.Bus;
  create.u.create2.vendor = FOptions.Vid;
  create.u.create2.product = FOptions.Pid;
  create.u.create2.version = FOptions.BcdDevice;
  if (write(FUhid, &create, sizeof create) != ssize_t(sizeof create)) {
    if (error) *error = std::string("UHID_CREATE2: ") + std::strerror(errno);
    return false;
  }
  FThread = std::thread([this] {
    const DigitizerLayout& l = FOptions.Layout;
    for (;;) {
      std::array<pollfd, 2> fds{{{FUhid, POLLIN, 0}, {FWake, POLLIN, 0}}};
      if (poll(fds.data(), fds.size(), -1) < 0 && errno != EINTR) return;
      if (fds[1].revents || FStop) return;
      uhid_event ev{};
      // One uhid event is read per wakeup; only UHID_OPEN starts a play, and every other type is
      // skipped.
      if (read(FUhid, &ev, sizeof ev) <= 0) return;
      if (ev.type != UHID_OPEN) continue;
      // Between UHID_OPEN and UHID_CLOSE: the script, one UHID_INPUT2 a report.
      bool pen = false;
      int32_t x = 0, y = 0, pressure = 0;
      for (const StrokeEvent& e : FScript.Events) {
        if (e.Kind == StrokeEventKind::PenDown) pen = true;
        // Only Move and PenUp send reports here; Sleep, Hold, Error, Unplug and Button are
        // ignored.
        if (e.Kind != StrokeEventKind::Move && e.Kind != StrokeEventKind::PenUp) continue;
        if (e.Kind == StrokeEventKind::PenUp) pen = false;
        if (e.Kind == StrokeEventKind::Move) {
          x = Scaled(e, e.X, kNormalCoordinateMax, l.XMax);
          y = Scaled(e, e.Y, kNormalCoordinateMax, l.YMax);
          pressure = Scaled(e, e.Pressure, kNormalPressureMax, l.PressureMax);
        }
        DigitizerLayout withId = l;
        const std::vector<uint8_t> report = Report(withId, pen, x, y, pressure);
        uhid_event input{};
        input.type = UHID_INPUT2;
        // The size is capped at the input data field.
        input.u.input2.size = uint16_t(std::min(report.size(), sizeof input.u.input2.data));
        std::memcpy(input.u.input2.data, report.data(), input.u.input2.size);
        if (write(FUhid, &input, sizeof input) < 0) return;
        ++FReports;
        // Paced by the rate; a close of the node or a stop ends the script at once.
        std::array<pollfd, 2> watch{{{FUhid, POLLIN, 0}, {FWake, POLLIN, 0}}};
        // The pacing wait also watches for UHID_CLOSE; any other event ends the wait early without
        // ending the script, and Rate 0 gives no pacing.
        if (poll(watch.data(), watch.size(), FOptions.Rate ? int(1000 / FOptions.Rate) : 0) > 0) {
          if (watch[1].revents || FStop) return;
          uhid_event next{};
          // A close ends the script early, but the play is still counted.
          if (read(FUhid, &next, sizeof next) > 0 && next.type == UHID_CLOSE) break;
        }
        if (FStop) return;
      }
      ++FPlays;
    }
  });
  return true;
}

}  // namespace pvpad::virt
