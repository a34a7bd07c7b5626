#pragma once
// Serial ports: POSIX termios at 115200 8N1, raw. A port opens only when the
// device exists, and exclusively (TIOCEXCL plus an advisory flock, which also
// holds against root). Received bytes arrive in chunks on the port's own
// receive thread; ring and carrier-detect changes arrive there too.
// COM numbers and their paths: platform/PortMapping.h.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/PortMapping.h"

namespace pvpad::platform {

// Modem status bits as Windows reports them.
inline constexpr uint32_t kModemCts = 0x10;
inline constexpr uint32_t kModemDsr = 0x20;
inline constexpr uint32_t kModemRing = 0x40;
inline constexpr uint32_t kModemRlsd = 0x80;

// The modem lines of one port. The default reads and sets the device's own
// lines; a pseudo-terminal has none, so tests install their own for a path.
// Lines that can say when they change are not sampled: the port's receive
// thread sleeps until data, a change or the close.
class ModemLines {
 public:
  virtual ~ModemLines() = default;
  virtual uint32_t Status() = 0;  // kModem* bits
  virtual void SetDtr(bool on) = 0;
  virtual void SetRts(bool on) = 0;
  // True: Status is sampled every 10 ms. False: Status changes only after
  // the notifier is called (or never, for a device without lines).
  virtual bool NeedsSampling() const { return true; }
  // The port's wake-up after a change, set while a port uses the lines
  // (empty when none does).
  virtual void SetChangeNotifier(std::function<void()> notify) { (void)notify; }
};

// Lines used by every port opened on `path` from now on; nullptr removes them.
void InstallModemLines(const std::string& path, std::shared_ptr<ModemLines> lines);

// A port error (the driver logs and swallows these).
class SerialPortError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class SerialPort {
 public:
  using ReceiveHandler = std::function<void(std::string_view chunk)>;
  using ModemHandler = std::function<void(uint32_t status, uint32_t changed)>;

  SerialPort() = default;
  ~SerialPort();
  SerialPort(const SerialPort&) = delete;
  SerialPort& operator=(const SerialPort&) = delete;

  // Set before Open; the handlers run on the receive thread.
  void SetPortNumber(int number) { number_ = number; }
  int PortNumber() const { return number_; }
  std::string PortName() const { return ComPortName(number_); }
  void SetReceiveHandler(ReceiveHandler handler);
  void SetModemHandler(ModemHandler handler);

  // Throws SerialPortError when the port cannot be opened.
  void Open();
  // Closes the device (exclusive mode cleared first) and joins the receive
  // thread; from a handler on that thread the thread is joined by the next
  // Open, Close or the destructor. The port can be opened again at once.
  void Close();
  bool IsOpen() const;
  // Writes all bytes (waiting up to 1 s for room); false on an error.
  bool Write(std::string_view bytes);
  // Waits until everything written has gone out; false on an error.
  bool Flush();
  void SetDtr(bool on);
  void SetRts(bool on);
  uint32_t ModemStatus();

 private:
  struct Session;  // one Open to its Close
  void ReceiveLoop(const std::shared_ptr<Session>& session, uint32_t lastStatus);
  std::shared_ptr<Session> Current() const;
  void JoinEndedThread();

  int number_ = 0;
  mutable std::mutex stateLock_;  // session_, thread_, ended_
  std::shared_ptr<Session> session_;
  std::thread thread_;
  std::thread ended_;  // a receive thread that closed its own port
  std::mutex handlerLock_;  // guards the two handlers
  ReceiveHandler onReceive_;
  ModemHandler onModem_;
};

}  // namespace pvpad::platform
