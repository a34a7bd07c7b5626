#include "platform/SerialPort.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <map>

#include "platform/Codepage.h"
#include "platform/Registry.h"

namespace pvpad::platform {
namespace {

// Installed test lines by device path; owned by this table for the process.
struct LinesTable {
  std::mutex Lock;
  std::map<std::string, std::shared_ptr<ModemLines>> ByPath;
};
LinesTable& Lines() {
  static LinesTable table;
  return table;
}

// The device's own lines through the modem ioctls.
class DeviceModemLines final : public ModemLines {
 public:
  explicit DeviceModemLines(int fd) : fd_(fd) {}
  uint32_t Status() override {
    int bits = 0;
    if (ioctl(fd_, TIOCMGET, &bits) != 0) return 0;  // a pty has no lines
    uint32_t s = 0;
    if (bits & TIOCM_CTS) s |= kModemCts;
    if (bits & TIOCM_DSR) s |= kModemDsr;
    if (bits & TIOCM_RNG) s |= kModemRing;
    if (bits & TIOCM_CAR) s |= kModemRlsd;
    return s;
  }
  void SetDtr(bool on) override { Set(TIOCM_DTR, on); }
  void SetRts(bool on) override { Set(TIOCM_RTS, on); }

 private:
  void Set(int bit, bool on) { (void)ioctl(fd_, on ? TIOCMBIS : TIOCMBIC, &bit); }
  int fd_;
};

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
constexpr FixedRange kFixedRanges[] = {{1, "/dev/ttyS"}, {33, "/dev/ttyUSB"}, {65, "/dev/ttyACM"}};
constexpr int kFixedRangeSize = 32;

std::string ErrnoText(int err) { return std::strerror(err); }

// Opens exclusively; -1 with the error text on failure.
// Exclusive mode stays on the terminal after the last close while its other
// side lives (a pseudo-terminal's master), and then refuses every later open by
// a process without CAP_SYS_ADMIN: it is switched off before the port closes.
void CloseExclusive(int fd) {
  ioctl(fd, TIOCNXCL);
  ::close(fd);  // also drops the flock
}

int OpenExclusive(const std::string& path, std::string& error) {
  struct stat st {};
  if (stat(path.c_str(), &st) != 0 || !S_ISCHR(st.st_mode)) {
    error = "the port does not exist";
    return -1;
  }
  const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    error = ErrnoText(errno);
    return -1;
  }
  // flock holds against every process, root included; TIOCEXCL against others' opens.
  if (flock(fd, LOCK_EX | LOCK_NB) != 0 || ioctl(fd, TIOCEXCL) != 0) {
    error = errno == EWOULDBLOCK ? "the port is in use" : ErrnoText(errno);
    ::close(fd);
    return -1;
  }
  return fd;
}

bool ConfigureLine(int fd, std::string& error) {
  termios tio{};
  if (tcgetattr(fd, &tio) != 0) {
    error = ErrnoText(errno);
    return false;
  }
  cfmakeraw(&tio);
  tio.c_cflag &= ~(CSIZE | PARENB | CSTOPB | CRTSCTS);
  tio.c_cflag |= CS8 | CLOCAL | CREAD;
  tio.c_cc[VMIN] = 0;
  tio.c_cc[VTIME] = 0;
  if (cfsetispeed(&tio, B115200) != 0 || cfsetospeed(&tio, B115200) != 0 || tcsetattr(fd, TCSANOW, &tio) != 0) {
    error = ErrnoText(errno);
    return false;
  }
  return true;
}

}  // namespace

void InstallModemLines(const std::string& path, std::shared_ptr<ModemLines> lines) {
  auto& t = Lines();
  std::scoped_lock hold(t.Lock);
  if (lines)
    t.ByPath[path] = std::move(lines);
  else
    t.ByPath.erase(path);
}

std::string ComPortName(int number) {
  return (number >= 10 ? "\\\\.\\COM" : "COM") + std::to_string(number);
}

bool FixedPortRuleEnabled() {
  for (Hive hive : {Hive::CurrentUser, Hive::LocalMachine})
    if (auto v = Registry::ReadDword(hive, kPortsKey, "FixedRule")) return *v != 0;
  return true;
}

std::optional<std::string> ComPortPath(int number) {
  if (number <= 0) return std::nullopt;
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
      if (digits.size() > 3 || digits.find_first_not_of("0123456789") != std::string::npos) continue;
      auto v = Registry::ReadString(hive, kPortsKey, name);
      if (v && *v == path) return std::stoi(digits);
    }
  }
  if (!FixedPortRuleEnabled()) return 0;
  for (const auto& r : kFixedRanges) {
    const std::string_view prefix = r.Prefix;
    if (path.substr(0, prefix.size()) != prefix) continue;
    const std::string_view rest = path.substr(prefix.size());
    if (rest.empty() || rest.size() > 2 || rest.find_first_not_of("0123456789") != std::string_view::npos) continue;
    const int index = std::stoi(std::string(rest));
    if (index < kFixedRangeSize) return r.First + index;
  }
  return 0;
}

bool CanOpenPortPath(const std::string& path) {
  std::string error;
  const int fd = OpenExclusive(path, error);
  if (fd < 0) return false;
  CloseExclusive(fd);
  return true;
}

SerialPort::~SerialPort() { Close(); }

void SerialPort::SetReceiveHandler(ReceiveHandler handler) {
  std::scoped_lock hold(handlerLock_);
  onReceive_ = std::move(handler);
}

void SerialPort::SetModemHandler(ModemHandler handler) {
  std::scoped_lock hold(handlerLock_);
  onModem_ = std::move(handler);
}

void SerialPort::Open() {
  if (IsOpen()) return;
  auto path = ComPortPath(number_);
  if (!path) throw SerialPortError("no device is mapped to " + PortName());
  std::string error;
  const int fd = OpenExclusive(*path, error);
  if (fd < 0) throw SerialPortError(error);
  if (!ConfigureLine(fd, error)) {
    CloseExclusive(fd);
    throw SerialPortError(error);
  }
  const int wake = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (wake < 0) {
    CloseExclusive(fd);
    throw SerialPortError(ErrnoText(errno));
  }
  {
    auto& t = Lines();
    std::scoped_lock hold(t.Lock);
    auto it = t.ByPath.find(*path);
    lines_ = it != t.ByPath.end() ? it->second : std::make_shared<DeviceModemLines>(fd);
  }
  path_ = *path;
  wakeFd_ = wake;
  stop_ = false;
  fd_ = fd;
  // Read before Open returns: a line that changes after it is an event.
  const uint32_t status = lines_->Status();
  thread_ = std::thread([this, status] { ReceiveLoop(status); });
}

void SerialPort::Close() {
  stop_ = true;
  if (wakeFd_ >= 0) {
    const uint64_t one = 1;
    (void)!::write(wakeFd_, &one, sizeof one);
  }
  if (thread_.joinable()) {
    // Asked from a handler on the receive thread: the loop ends after the
    // handler, and the next Close from another thread (or the destructor) frees.
    if (thread_.get_id() == std::this_thread::get_id()) return;
    thread_.join();
  }
  const int fd = fd_.exchange(-1);
  if (fd >= 0) CloseExclusive(fd);
  if (wakeFd_ >= 0) ::close(wakeFd_);
  wakeFd_ = -1;
  lines_.reset();
}

bool SerialPort::Write(std::string_view bytes) {
  const int fd = fd_.load();
  if (fd < 0) return false;
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n > 0) {
      bytes.remove_prefix(size_t(n));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno != EAGAIN) return false;
    pollfd p{fd, POLLOUT, 0};
    if (poll(&p, 1, 1000) <= 0) return false;
  }
  return true;
}

void SerialPort::Flush() {
  const int fd = fd_.load();
  if (fd >= 0) tcflush(fd, TCIOFLUSH);
}

void SerialPort::SetDtr(bool on) {
  if (IsOpen() && lines_) lines_->SetDtr(on);
}
void SerialPort::SetRts(bool on) {
  if (IsOpen() && lines_) lines_->SetRts(on);
}
uint32_t SerialPort::ModemStatus() { return IsOpen() && lines_ ? lines_->Status() : 0; }

void SerialPort::ReceiveLoop(uint32_t lastStatus) {
  // Nothing may leave a thread's top; a handler's failure ends only its call.
  const int fd = fd_.load();
  std::shared_ptr<ModemLines> lines = lines_;
  char buffer[4096];
  while (!stop_) {
    pollfd p[2] = {{fd, POLLIN, 0}, {wakeFd_, POLLIN, 0}};
    const int r = poll(p, 2, 10);  // 10 ms: the rate the modem lines are sampled at
    if (stop_) break;
    std::string chunk;
    if (r > 0 && (p[0].revents & POLLIN)) {
      const ssize_t n = ::read(fd, buffer, sizeof buffer);
      if (n > 0) chunk.assign(buffer, size_t(n));
    } else if (r > 0 && (p[0].revents & (POLLHUP | POLLERR))) {
      // The other end went away (a pty's master closed): wait rather than spin.
      pollfd w{wakeFd_, POLLIN, 0};
      (void)poll(&w, 1, 10);
    }
    ReceiveHandler onReceive;
    ModemHandler onModem;
    {
      std::scoped_lock hold(handlerLock_);
      onReceive = onReceive_;
      onModem = onModem_;
    }
    try {
      if (!chunk.empty() && onReceive) onReceive(chunk);
      const uint32_t status = lines ? lines->Status() : 0;
      if (status != lastStatus) {
        const uint32_t changed = status ^ lastStatus;
        lastStatus = status;
        if (onModem) onModem(status, changed);
      }
    } catch (...) {
      // The handler logged what it could; the port goes on receiving.
    }
  }
}

}  // namespace pvpad::platform
