/*
 * Finds hidraw nodes by walking a sysfs tree, and reads one node on a background thread.
 * HidRawRoots takes the sysfs and /dev roots from the registry. EnumerateHidRaw lists the numbered
 * nodes under the class directory and follows each node's device link only while it stays inside
 * the sysfs root. It fills a THidRawDevice from the node's uevent (through ParseHidUevent), its
 * report descriptor and, for USB, a parent's attributes. THidRawReader::Open checks and opens one
 * node plus an eventfd; Start runs Run on a thread that polls both, and Stop signals the eventfd
 * and joins that thread, which the destructor also does before closing the descriptors.
 */
#include "platform/HidRaw.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <filesystem>

#include "platform/FileIo.h"
#include "platform/Registry.h"
#include "platform/ThreadTop.h"

namespace pvpad::platform {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kHidRootsKey = "SOFTWARE\\Pennavox\\Driver\\Hid";
constexpr std::string_view kHidrawPrefix = "hidraw";
// How far above the HID device a USB device's attributes are looked for
// (the interface, then the device).
constexpr int kUsbParentLevels = 3;
constexpr size_t kUsbStringMaxBytes = 256;
// One read of the node; a hidraw report is at most 4096 bytes.
constexpr size_t kHidReadBytes = 4096;

// The current user is tried before the local machine; a value that is missing or empty in both
// gives the filesystem root "/".
std::string RootValue(std::string_view name) {
  for (Hive hive : {Hive::CurrentUser, Hive::LocalMachine})
    if (auto v = Registry::ReadString(hive, kHidRootsKey, name); v && !v->empty()) return *v;
  return "/";
}

// Accepts one to eight hex digits and nothing else, so any result fits in 32 bits: "1A" gives 26,
// while "", "0x1A" and "1A " are rejected because from_chars must consume the whole text.
bool ParseHex(std::string_view text, uint32_t& out) {
  if (text.empty() || text.size() > 8) return false;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out, 16);
  return ec == std::errc() && end == text.data() + text.size();
}

// A node name "hidraw<digits>"; its number, else -1.
long NodeNumber(std::string_view name) {
  if (name.substr(0, kHidrawPrefix.size()) != kHidrawPrefix) return -1;
  const std::string_view digits = name.substr(kHidrawPrefix.size());
  // At most nine digits keeps the number within a 32-bit long: "hidraw12" gives 12, while
  // "hidraw", "hidraw1a" and "hidrawx" give -1.
  if (digits.empty() || digits.size() > 9) return -1;
  long n = 0;
  const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), n);
  return ec == std::errc() && end == digits.data() + digits.size() ? n : -1;
}

// Compares whole path components, not characters, so /sys/a is inside /sys and /sysx is not; ".."
// components would be compared as written, which is why EnumerateHidRaw passes canonical paths.
bool Inside(const fs::path& path, const fs::path& root) {
  const auto [r, p] = std::mismatch(root.begin(), root.end(), path.begin(), path.end());
  return r == root.end();
}

std::string TrimmedLine(std::string text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) text.pop_back();
  return text;
}

void ReadUsbParent(const fs::path& hidDevice, const fs::path& root, THidRawDevice& d) {
  fs::path dir = hidDevice.parent_path();
  // Starts at the HID device's parent and climbs at most kUsbParentLevels directories, stopping at
  // the root; a directory without a readable bcdDevice is passed over by the continue.
  for (int level = 0; level < kUsbParentLevels && Inside(dir, root) && dir != root; ++level, dir = dir.parent_path()) {
    std::string version;
    if (!ReadRegularFile((dir / "bcdDevice").string(), kUsbStringMaxBytes, version)) continue;
    uint32_t v = 0;
    if (ParseHex(TrimmedLine(version), v) && v <= 0xFFFF) {
      d.HasVersion = true;
      d.Version = v;
    }
    std::string text;
    if (ReadRegularFile((dir / "manufacturer").string(), kUsbStringMaxBytes, text)) d.Manufacturer = TrimmedLine(text);
    if (ReadRegularFile((dir / "product").string(), kUsbStringMaxBytes, text)) d.Product = TrimmedLine(text);
    // The first directory with a readable bcdDevice ends the search, even when its version did not
    // parse or its strings are absent.
    return;
  }
}

}  // namespace

THidRawRoots HidRawRoots() { return THidRawRoots{RootValue("SysRoot"), RootValue("DevRoot")}; }

bool ParseHidUevent(std::string_view text, THidUevent& out) {
  // out is reset first, so a failed parse never leaves fields from an earlier call.
  out = {};
  bool ids = false;
  while (!text.empty()) {
    const size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    // Lines are split on \n and a trailing \r is removed, so CRLF text parses too; lines without
    // '=' and unknown keys are ignored.
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    const size_t eq = line.find('=');
    if (eq == std::string_view::npos) continue;
    const std::string_view key = line.substr(0, eq), value = line.substr(eq + 1);
    if (key == "HID_ID") {
      // bus:vendor:product, each hexadecimal ("0003:0000056A:00001001").
      const size_t a = value.find(':'), b = a == std::string_view::npos ? a : value.find(':', a + 1);
      // With the example above, a is 4 and b is 13, so vid is parsed from "0000056A" as 0x56A; a
      // missing second colon makes b npos and fails the line.
      uint32_t bus = 0, vid = 0, pid = 0;
      // A malformed HID_ID, even after a good one, leaves no ids at all.
      if (b == std::string_view::npos || !ParseHex(value.substr(0, a), bus) ||
          !ParseHex(value.substr(a + 1, b - a - 1), vid) || !ParseHex(value.substr(b + 1), pid) || bus > 0xFFFF ||
          vid > 0xFFFF || pid > 0xFFFF) {
        out = {};
        return false;
      }
      out.Bus = bus;
      out.Vid = vid;
      out.Pid = pid;
      ids = true;
    } else if (key == "HID_NAME") {
      out.Name = std::string(value);
    } else if (key == "HID_UNIQ") {
      out.Uniq = std::string(value);
    }
  }
  // A later good HID_ID overwrites an earlier one; with none, the result is false even when
  // HID_NAME was found.
  return ids;
}

std::vector<THidRawDevice> EnumerateHidRaw(const THidRawRoots& roots, std::vector<std::string>* skipped) {
  std::vector<THidRawDevice> devices;
  std::error_code ec;
  // An empty Sys root means "/"; the root is resolved so that Inside can compare it with the
  // canonical device paths.
  const fs::path sysRoot = fs::weakly_canonical(fs::path(roots.Sys.empty() ? "/" : roots.Sys), ec);
  if (ec) return devices;
  const fs::path classDir = sysRoot / "sys/class/hidraw";
  std::vector<std::pair<long, std::string>> nodes;
  // A missing class directory sets ec and yields no nodes, so the result is empty.
  for (fs::directory_iterator it(classDir, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    const long n = NodeNumber(name);
    if (n >= 0) nodes.emplace_back(n, name);
  }
  // Sorting the (number, name) pairs orders nodes numerically, so hidraw2 comes before hidraw10.
  std::sort(nodes.begin(), nodes.end());
  const auto skip = [&](const std::string& node, const std::string& why) {
    if (skipped) skipped->push_back(node + ": " + why);
  };
  for (const auto& [number, node] : nodes) {
    // The device link is followed only while it stays inside the root.
    const fs::path device = fs::canonical(classDir / node / "device", ec);
    if (ec || !Inside(device, sysRoot)) {
      skip(node, "device link outside the root or missing");
      // ec is cleared so the next node's canonical call starts clean.
      ec.clear();
      continue;
    }
    THidRawDevice d;
    d.Node = node;
    // With the default root this gives /dev/hidraw3 for hidraw3.
    d.Path = (fs::path(roots.Dev.empty() ? "/" : roots.Dev) / "dev" / node).string();
    std::string text, reason;
    if (!ReadRegularFile((device / "uevent").string(), kHidUeventMaxBytes, text, &reason)) {
      skip(node, "uevent " + reason);
      continue;
    }
    if (!ParseHidUevent(text, d.Ids)) {
      skip(node, "uevent without HID_ID");
      continue;
    }
    if (!ReadRegularFile((device / "report_descriptor").string(), kHidReportDescriptorMaxBytes, text, &reason)) {
      skip(node, "report_descriptor " + reason);
      continue;
    }
    d.ReportDescriptor.assign(text.begin(), text.end());
    if (d.Ids.Bus == kHidBusUsb) ReadUsbParent(device, sysRoot, d);
    devices.push_back(std::move(d));
  }
  return devices;
}

std::unique_ptr<THidRawReader> THidRawReader::Open(const std::string& path, std::string* error) {
  const auto fail = [&](const std::string& why) -> std::unique_ptr<THidRawReader> {
    if (error) *error = why;
    return nullptr;
  };
  // O_NONBLOCK lets Run's read return EAGAIN instead of blocking after poll. fstat then checks the
  // descriptor just opened, so the type it reports belongs to the file that will be read.
  const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return fail(path + ": cannot be opened (errno " + std::to_string(errno) + ")");
  struct stat st {};
  if (fstat(fd, &st) != 0 || !(S_ISCHR(st.st_mode) || S_ISFIFO(st.st_mode))) {
    close(fd);
    return fail(path + ": neither a device nor a FIFO");
  }
  // Stop writes to this eventfd so that the poll in Run, which has no timeout, returns.
  const int wake = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (wake < 0) {
    close(fd);
    return fail("eventfd failed");
  }
  // Only this class can make a TOpened, so the public constructor is reachable only through Open.
  return std::make_unique<THidRawReader>(TOpened(), fd, wake);
}

THidRawReader::~THidRawReader() {
  // The thread is joined before the descriptors are closed, so Run never polls a closed one.
  Stop();
  close(FFd);
  close(FWake);
}

void THidRawReader::Start(TOnData onData, TOnError onError) {
  // A second Start is ignored while a thread object exists; this includes a thread that ended on
  // an error, until Stop joins it.
  if (FThread.joinable()) return;
  FOnData = std::move(onData);
  FOnError = std::move(onError);
  FThread = std::thread([this] { RunThreadTop("hidraw reader", [this] { Run(); }); });
}

void THidRawReader::Stop() {
  if (!FThread.joinable()) return;
  const uint64_t one = 1;
  // One write of 1 makes the eventfd readable; the write is retried only on EINTR.
  while (write(FWake, &one, sizeof one) < 0 && errno == EINTR) {
  }
  FThread.join();
}

void THidRawReader::Run() {
  std::array<uint8_t, kHidReadBytes> buffer{};
  for (;;) {
    std::array<pollfd, 2> fds{{{FFd, POLLIN, 0}, {FWake, POLLIN, 0}}};
    const int n = poll(fds.data(), fds.size(), -1);
    if (n < 0 && errno == EINTR) continue;
    // The wake descriptor is checked first, so a Stop ends the loop even when data is waiting too.
    if (fds[1].revents) break;  // stopped
    if (n < 0) {
      if (FOnError) FOnError();
      break;
    }
    if (fds[0].revents & POLLIN) {
      // buffer is reused by the next read, so onData must copy any bytes it keeps.
      const ssize_t got = read(FFd, buffer.data(), buffer.size());
      if (got > 0) {
        if (FOnData) FOnData(buffer.data(), size_t(got));
        continue;
      }
      // A read of 0 bytes or any other error falls through to the error path below.
      if (got < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    } else if (!(fds[0].revents & (POLLHUP | POLLERR | POLLNVAL))) {
      // Events that are neither readable nor hang-up or error just poll again.
      continue;
    }
    // The node went away (unplug) or its writer ended.
    if (FOnError) FOnError();
    break;
  }
}

}  // namespace pvpad::platform
