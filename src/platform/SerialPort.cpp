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

#include "platform/ThreadTop.h"

namespace pvpad::platform {
namespace {

// Installed test lines by device path; owned by this table for the process.
struct LinesTable {
  std::mutex Lock;
  std::map<std::string, std::shared_ptr<ModemLines>> ByPath;
};
LinesTable& ModemLinesTable() {
  static LinesTable table;
  return table;
}

// The device's own lines through the modem ioctls. A device whose driver
// has no modem lines (a pseudo-terminal) answers TIOCMGET with an error: its
// status never changes, so it is not sampled.
class DeviceModemLines final : public ModemLines {
 public:
  explicit DeviceModemLines(int fd) : fd_(fd) {
    int bits = 0;
    hasLines_ = ioctl(fd_, TIOCMGET, &bits) == 0;
  }
  bool NeedsSampling() const override { return hasLines_; }
  uint32_t Status() override {
    int bits = 0;
    if (!hasLines_ || ioctl(fd_, TIOCMGET, &bits) != 0) return 0;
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
  bool hasLines_ = false;
};

std::string ErrnoText(int err) { return std::strerror(err); }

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
  auto& t = ModemLinesTable();
  std::scoped_lock hold(t.Lock);
  if (lines)
    t.ByPath[path] = std::move(lines);
  else
    t.ByPath.erase(path);
}

struct SerialPort::Session {
  std::mutex Lock;  // Fd for writes, drains, modem lines and the close
  int Fd = -1;
  int Wake = -1;  // eventfd that ends the receive thread, or tells it of a line change
  std::atomic<bool> Stop{false};
  std::shared_ptr<ModemLines> Lines;
  bool Notified = false;  // Lines wake the loop through Wake

  // The first call (Close's) also takes the notifier back from the lines,
  // before a later session on the same lines can set its own.
  void Shut() {
    std::scoped_lock hold(Lock);
    if (Fd >= 0) {
      if (Notified) Lines->SetChangeNotifier({});
      ClosePortExclusive(Fd);
    }
    Fd = -1;
  }
  ~Session() {
    Shut();
    if (Wake >= 0) ::close(Wake);
  }
};

SerialPort::~SerialPort() {
  Close();
  std::thread ended;
  {
    std::scoped_lock hold(stateLock_);
    ended = std::move(ended_);
  }
  if (!ended.joinable()) return;
  // Freed by its own handler: the loop touches only its session after the handler returns.
  if (ended.get_id() == std::this_thread::get_id())
    ended.detach();
  else
    ended.join();
}

void SerialPort::SetReceiveHandler(ReceiveHandler handler) {
  std::scoped_lock hold(handlerLock_);
  onReceive_ = std::move(handler);
}

void SerialPort::SetModemHandler(ModemHandler handler) {
  std::scoped_lock hold(handlerLock_);
  onModem_ = std::move(handler);
}

std::shared_ptr<SerialPort::Session> SerialPort::Current() const {
  std::scoped_lock hold(stateLock_);
  return session_;
}

bool SerialPort::IsOpen() const { return Current() != nullptr; }

void SerialPort::JoinEndedThread() {
  std::thread ended;
  {
    std::scoped_lock hold(stateLock_);
    ended = std::move(ended_);
  }
  if (!ended.joinable()) return;
  if (ended.get_id() != std::this_thread::get_id()) {
    ended.join();
    return;
  }
  std::scoped_lock hold(stateLock_);  // reopened from that thread's handler: joined later
  ended_ = std::move(ended);
}

void SerialPort::Open() {
  JoinEndedThread();
  std::scoped_lock hold(stateLock_);
  if (session_) return;
  auto path = ComPortPath(number_);
  if (!path) throw SerialPortError("no device is mapped to " + PortName());
  TPortOpenError refused;
  const int fd = OpenPortExclusive(*path, refused);
  if (fd < 0) throw SerialPortError(refused.Text());
  std::string error;
  auto session = std::make_shared<Session>();
  session->Fd = fd;
  if (!ConfigureLine(fd, error)) throw SerialPortError(error);
  session->Wake = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (session->Wake < 0) throw SerialPortError(ErrnoText(errno));
  {
    auto& t = ModemLinesTable();
    std::scoped_lock lines(t.Lock);
    auto it = t.ByPath.find(*path);
    session->Lines = it != t.ByPath.end() ? it->second : std::make_shared<DeviceModemLines>(fd);
  }
  if (!session->Lines->NeedsSampling()) {
    session->Lines->SetChangeNotifier([wake = session->Wake] {
      const uint64_t one = 1;
      (void)!::write(wake, &one, sizeof one);
    });
    session->Notified = true;
  }
  // Read before Open returns: a line that changes after it is an event.
  const uint32_t status = session->Lines->Status();
  thread_ = std::thread([this, session, status] {
    RunThreadTop("SerialPort.ReceiveLoop", [&] { ReceiveLoop(session, status); });
  });
  session_ = std::move(session);
}

void SerialPort::Close() {
  std::shared_ptr<Session> session;
  std::thread thread;
  {
    std::scoped_lock hold(stateLock_);
    session = std::move(session_);
    thread = std::move(thread_);
  }
  if (!session) return;
  session->Stop = true;
  const uint64_t one = 1;
  (void)!::write(session->Wake, &one, sizeof one);
  if (thread.joinable() && thread.get_id() == std::this_thread::get_id()) {
    // Asked from a handler on the receive thread: the device goes now, the
    // loop ends when the handler returns and is joined later.
    session->Shut();
    std::thread older;
    {
      std::scoped_lock hold(stateLock_);
      older = std::move(ended_);
      ended_ = std::move(thread);
    }
    if (older.joinable()) older.join();
    return;
  }
  if (thread.joinable()) thread.join();
  session->Shut();
}

bool SerialPort::Write(std::string_view bytes) {
  const auto session = Current();
  if (!session) return false;
  std::scoped_lock hold(session->Lock);
  const int fd = session->Fd;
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

bool SerialPort::Flush() {
  const auto session = Current();
  if (!session) return false;
  std::scoped_lock hold(session->Lock);
  if (session->Fd < 0) return false;
  // Drains, never discards: tcflush would drop what is still on its way.
  for (;;) {
    if (tcdrain(session->Fd) == 0) return true;
    if (errno != EINTR) return false;
  }
}

void SerialPort::SetDtr(bool on) {
  if (const auto session = Current()) {
    std::scoped_lock hold(session->Lock);
    if (session->Fd >= 0) session->Lines->SetDtr(on);
  }
}
void SerialPort::SetRts(bool on) {
  if (const auto session = Current()) {
    std::scoped_lock hold(session->Lock);
    if (session->Fd >= 0) session->Lines->SetRts(on);
  }
}
uint32_t SerialPort::ModemStatus() {
  const auto session = Current();
  if (!session) return 0;
  std::scoped_lock hold(session->Lock);
  return session->Fd >= 0 ? session->Lines->Status() : 0;
}

void SerialPort::ReceiveLoop(const std::shared_ptr<Session>& session, uint32_t lastStatus) {
  // Nothing may leave a thread's top; a handler's failure ends only its call.
  // After a handler the loop looks at its session only: a handler may close
  // the port, reopen it or free it.
  const int fd = session->Fd;
  const int wake = session->Wake;
  const std::shared_ptr<ModemLines> lines = session->Lines;
  // 10 ms: the rate sampled lines are read at; other lines wake the loop.
  const int timeoutMs = lines->NeedsSampling() ? 10 : -1;
  char buffer[4096];
  while (!session->Stop) {
    pollfd p[2] = {{fd, POLLIN, 0}, {wake, POLLIN, 0}};
    const int r = poll(p, 2, timeoutMs);
    if (session->Stop) break;
    if (r > 0 && (p[1].revents & POLLIN)) {
      uint64_t count = 0;  // a line change: taken, the status is read below
      (void)!::read(wake, &count, sizeof count);
    }
    std::string_view chunk;
    if (r > 0 && (p[0].revents & POLLIN)) {
      const ssize_t n = ::read(fd, buffer, sizeof buffer);
      if (n > 0) chunk = std::string_view(buffer, size_t(n));
    } else if (r > 0 && (p[0].revents & (POLLHUP | POLLERR))) {
      // The other end went away (a pty's master closed): wait rather than spin.
      pollfd w{wake, POLLIN, 0};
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
      if (session->Stop) break;
      const uint32_t status = lines->Status();
      if (status != lastStatus) {
        const uint32_t changed = status ^ lastStatus;
        lastStatus = status;
        if (onModem) onModem(status, changed);
      }
    } catch (...) {
      // Reported, and the port goes on receiving.
      ReportCurrentException("SerialPort.ReceiveLoop");
    }
  }
}

}  // namespace pvpad::platform
