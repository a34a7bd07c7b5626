#pragma once
// HID devices through Linux hidraw: enumeration from sysfs (nothing opened)
// and a reader of one node on a thread of its own.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace pvpad::platform {

// Where sysfs and /dev are looked for: "SOFTWARE\Pennavox\Driver\Hid" "SysRoot"
// and "DevRoot" (HKCU, then HKLM), "/" by default.
struct THidRawRoots {
  std::string Sys = "/";
  std::string Dev = "/";
};
THidRawRoots HidRawRoots();

inline constexpr size_t kHidUeventMaxBytes = 4096;
inline constexpr size_t kHidReportDescriptorMaxBytes = 4096;
inline constexpr uint32_t kHidBusUsb = 0x0003;

// The HID_ lines of a hidraw device's uevent.
struct THidUevent {
  uint32_t Bus = 0, Vid = 0, Pid = 0;
  std::string Name, Uniq;
};
// False without a well-formed HID_ID line.
bool ParseHidUevent(std::string_view text, THidUevent& out);

struct THidRawDevice {
  std::string Node;  // "hidraw3"
  std::string Path;  // <dev>/dev/hidraw3, from the node's name only
  THidUevent Ids;
  std::string Manufacturer, Product;  // of a USB parent, else empty
  bool HasVersion = false;
  uint32_t Version = 0;  // bcdDevice of a USB parent
  std::vector<uint8_t> ReportDescriptor;
};

// Every hidraw node whose device could be read, in node-number order;
// `skipped` gets a line per node that could not (for the caller's log).
std::vector<THidRawDevice> EnumerateHidRaw(const THidRawRoots& roots, std::vector<std::string>* skipped = nullptr);

// Reads one node until Stop: each read's bytes go to `onData` on the reader's
// thread; an error or the node's end calls `onError` once and ends the thread.
class THidRawReader {
 public:
  using TOnData = std::function<void(const uint8_t* data, size_t size)>;
  using TOnError = std::function<void()>;

  // Opens `path` read-only (a character device or a FIFO only); null with
  // `error` set when it cannot be opened.
  static std::unique_ptr<THidRawReader> Open(const std::string& path, std::string* error = nullptr);
  class TOpened {
    friend class THidRawReader;
    TOpened() = default;
  };
  THidRawReader(TOpened, int fd, int wake) : FFd(fd), FWake(wake) {}
  ~THidRawReader();
  THidRawReader(const THidRawReader&) = delete;
  THidRawReader& operator=(const THidRawReader&) = delete;

  void Start(TOnData onData, TOnError onError);
  // Wakes and joins the thread; never from the reader's own callbacks.
  void Stop();

 private:
  void Run();

  int FFd = -1, FWake = -1;
  TOnData FOnData;
  TOnError FOnError;
  std::thread FThread;
};

}  // namespace pvpad::platform
