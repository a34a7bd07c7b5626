/*
 * Translates COM numbers to tty device paths and back, and opens a port so no other process can
 * use it. Registry values named COMn under kPortsKey, in the user's hive before the machine's,
 * take precedence; otherwise, unless either hive sets FixedRule to 0, fixed ranges map numbers
 * onto /dev/ttyS, /dev/ttyUSB and /dev/ttyACM. OpenPortExclusive combines flock with the tty's
 * exclusive mode and reports failures as a TPortOpenError; ClosePortExclusive clears that mode
 * before closing, and PortOpenError probes a path by opening and closing it.
 */
#include "platform/PortMapping.h"

#include <fcntl.h>
#include <grp.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "platform/Codepage.h"
#include "platform/Registry.h"

namespace pvpad::platform {
namespace {

// An empty value counts as absent and lets the machine's value through.
std::optional<std::string> RegistryPortPath(int number) {
  const std::string name = "COM" + std::to_string(number);
  for (Hive hive : {Hive::CurrentUser, Hive::LocalMachine})
    if (auto v = Registry::ReadString(hive, kPortsKey, name); v && !v->empty()) return *v;
  return std::nullopt;
}

struct FixedRange {
  int First;
  const char* Prefix;
};
// Each range covers 32 numbers from First: COM1 is /dev/ttyS0, COM33 /dev/ttyUSB0, COM65
// /dev/ttyACM0, and COM97 and up have no fixed path.
constexpr FixedRange kFixedRanges[] = {{1, "/dev/ttyS"}, {33, "/dev/ttyUSB"}, {65, "/dev/ttyACM"}};
constexpr int kFixedRangeSize = 32;

std::string GroupName(gid_t gid) {
  // A group entry larger than this buffer gives an empty name, which Text shows as plain "no
  // permission".
  std::vector<char> buffer(16384);
  group entry{};
  group* found = nullptr;
  if (getgrgid_r(gid, &entry, buffer.data(), buffer.size(), &found) != 0 || !found || !found->gr_name) return {};
  return found->gr_name;
}

TPortOpenError Fault(TPortFault fault, int err, const std::string& path = {}) {
  TPortOpenError e;
  e.Fault = fault;
  e.Errno = err;
  // Only a permission fault looks up the device file's group, so Text can name it.
  if (fault == TPortFault::NoPermission) {
    struct stat st {};
    if (stat(path.c_str(), &st) == 0) e.Group = GroupName(st.st_gid);
  }
  return e;
}

}  // namespace

std::string TPortOpenError::Text() const {
  switch (Fault) {
    case TPortFault::None: return {};
    case TPortFault::Missing: return "the port does not exist";
    case TPortFault::InUse: return "in use by another program";
    case TPortFault::NoPermission: return Group.empty() ? "no permission" : "no permission (group " + Group + ")";
    case TPortFault::Other: break;
  }
  return std::strerror(Errno);
}

std::string ComPortName(int number) {
  // From COM10 up the name carries the device prefix, e.g. 12 gives \\.\COM12 while 3 gives COM3.
  return (number >= 10 ? "\\\\.\\COM" : "COM") + std::to_string(number);
}

bool FixedPortRuleEnabled() {
  // Like "Allowed device types": the user's value narrows the machine's, never widens it.
  for (Hive hive : {Hive::LocalMachine, Hive::CurrentUser})
    if (auto v = Registry::ReadDword(hive, kPortsKey, "FixedRule"); v && *v == 0) return false;
  return true;
}

std::optional<std::string> ComPortPath(int number) {
  if (number <= 0) return std::nullopt;
  // A registry mapping wins even when the fixed rule is off.
  if (auto p = RegistryPortPath(number)) return p;
  if (!FixedPortRuleEnabled()) return std::nullopt;
  for (const auto& r : kFixedRanges)
    if (number >= r.First && number < r.First + kFixedRangeSize)
      return std::string(r.Prefix) + std::to_string(number - r.First);
  return std::nullopt;
}

int ComNumberOfPath(std::string_view path) {
  for (Hive hive : {Hive::CurrentUser, Hive::LocalMachine}) {
    for (const auto& name : Registry::ValueNames(hive, kPortsKey)) {
      const std::string upper = AnsiUpperCase(name);
      if (upper.size() < 4 || upper.compare(0, 3, "COM") != 0) continue;
      const std::string digits = upper.substr(3);
      // Only COM followed by one to three digits, in any case, is considered, so stoi cannot
      // overflow.
      if (digits.size() > 3 || digits.find_first_not_of("0123456789") != std::string::npos) continue;
      auto v = Registry::ReadString(hive, kPortsKey, name);
      // Paths are compared byte for byte, and the first match wins.
      if (v && *v == path) return std::stoi(digits);
    }
  }
  if (!FixedPortRuleEnabled()) return 0;
  for (const auto& r : kFixedRanges) {
    const std::string_view prefix = r.Prefix;
    if (path.substr(0, prefix.size()) != prefix) continue;
    const std::string_view rest = path.substr(prefix.size());
    // One or two digits below 32: "/dev/ttyUSB5" gives 33+5 = 38, while "/dev/ttyS40" matches
    // nothing.
    if (rest.empty() || rest.size() > 2 || rest.find_first_not_of("0123456789") != std::string_view::npos) continue;
    const int index = std::stoi(std::string(rest));
    if (index < kFixedRangeSize) return r.First + index;
  }
  return 0;
}

int OpenPortExclusive(const std::string& path, TPortOpenError& error) {
  struct stat st {};
  // A path that is absent or not a character device is reported missing with errno 0.
  if (stat(path.c_str(), &st) != 0 || !S_ISCHR(st.st_mode)) {
    error = Fault(TPortFault::Missing, 0);
    return -1;
  }
  // O_NONBLOCK keeps the open from waiting on a serial line's carrier, and O_NOCTTY keeps the port
  // from becoming the controlling terminal.
  const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    const int err = errno;
    error = Fault(err == EACCES || err == EPERM ? TPortFault::NoPermission : TPortFault::Other, err, path);
    return -1;
  }
  // flock holds against every process, root included; TIOCEXCL against others'
  // opens. Root gets past another holder's TIOCEXCL, so that counts as in use too.
  int exclusive = 0;
  if (flock(fd, LOCK_EX | LOCK_NB) != 0 || (ioctl(fd, TIOCGEXCL, &exclusive) == 0 && exclusive != 0)) {
    const int err = errno;
    error = Fault(exclusive != 0 || err == EWOULDBLOCK ? TPortFault::InUse : TPortFault::Other, err);
    ::close(fd);  // the exclusive mode is someone else's: left as it is
    return -1;
  }
  if (ioctl(fd, TIOCEXCL) != 0) {
    error = Fault(TPortFault::Other, errno);
    ::close(fd);
    return -1;
  }
  error = {};
  return fd;
}

// The tty keeps exclusive mode past the close while another end holds it open
// (a pseudo-terminal's master, a tty still open elsewhere): clear it first.
void ClosePortExclusive(int fd) {
  (void)ioctl(fd, TIOCNXCL);
  ::close(fd);
}

TPortOpenError PortOpenError(const std::string& path) {
  TPortOpenError error;
  const int fd = OpenPortExclusive(path, error);
  // A successful probe releases the port at once, so the answer can change before a real open.
  if (fd >= 0) ClosePortExclusive(fd);
  return error;
}

bool CanOpenPortPath(const std::string& path) { return PortOpenError(path).Fault == TPortFault::None; }

}  // namespace pvpad::platform
