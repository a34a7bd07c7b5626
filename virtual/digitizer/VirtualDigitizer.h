#pragma once
// A virtual HID digitizer: a sysfs-shaped tree (the hidraw class link, the HID
// device with its uevent and report descriptor, optionally a USB parent) and
// a FIFO in place of the hidraw node, on which it plays a stroke script as
// input reports each time a reader opens it. With `Uhid` the same device is
// made through /dev/uhid instead.
#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "script/StrokeScript.h"

namespace pvpad::virt {

// Where the report's fields sit (bit offsets from the first bit of the id
// byte, as the descriptor gives them); the default is the built-in descriptor's.
struct DigitizerLayout {
  uint8_t ReportId = 2;  // 0: reports without an id byte
  uint32_t ReportBytes = 8;  // with the id byte
  uint32_t TipBit = 8, InRangeBit = 9;
  uint32_t XBit = 16, XBits = 16, YBit = 32, YBits = 16, PressureBit = 48, PressureBits = 16;
  int32_t XMax = 20000, YMax = 10000, PressureMax = 1023;
};

// The built-in descriptor: one application collection (digitizer, pen), one
// physical stylus collection: tip and in-range bits, X 0..20000 over 25.4 cm,
// Y 0..10000 over 12.7 cm, pressure 0..1023; report id 2.
const std::vector<uint8_t>& DefaultDigitizerDescriptor();

struct VirtualDigitizerOptions {
  std::string Root;  // the tree goes under Root/sys, the node at Root/dev
  std::vector<uint8_t> Descriptor = DefaultDigitizerDescriptor();
  DigitizerLayout Layout;
  uint16_t Vid = 0x056A, Pid = 0x1001;
  uint16_t Bus = 0x0018;  // I2C; Usb sets 3
  bool Usb = false;       // a USB parent with manufacturer, product, bcdDevice
  std::string Name = "Virtual TabletPC Digitizer";
  std::string Manufacturer = "Wacom Co.,Ltd.", Product = "Virtual Pen Sensor";
  uint16_t BcdDevice = 0x0100;
  std::string Serial;
  std::string Script;  // stroke script text; empty: the built-in sample
  uint32_t Rate = 200;  // reports a second; 0: as fast as the FIFO takes them
  int Node = 0;         // hidrawN
  unsigned FifoMode = 0666;
  bool Uhid = false;
};

class VirtualDigitizer {
 public:
  explicit VirtualDigitizer(VirtualDigitizerOptions options);
  ~VirtualDigitizer();
  VirtualDigitizer(const VirtualDigitizer&) = delete;
  VirtualDigitizer& operator=(const VirtualDigitizer&) = delete;

  // Lays out the tree and starts watching; false with `error` set.
  bool Start(std::string* error = nullptr);
  // The device goes away: the tree is removed and the FIFO closed.
  void Unplug();
  // Plays finished since the start (a play ends with its script or its reader).
  uint32_t Plays() const { return FPlays.load(); }
  // Reports written since the start.
  uint32_t Reports() const { return FReports.load(); }
  // Waits until `plays` plays have finished; false after `ms`.
  bool WaitPlays(uint32_t plays, uint32_t ms) const;
  // A script's `hold` stops the play there until a release; each release lets
  // one hold pass, reached or still to come. The reader's close, an unplug or
  // the stop ends the wait (the hold then counts as released).
  void Release(uint32_t count = 1) { FReleases += count; }
  // Waits until the device has reached `holds` holds since its start; false after `ms`.
  bool WaitHolds(uint32_t holds, uint32_t ms) const;
  // The report the pen state gives, as written (without the id byte when the layout has none).
  static std::vector<uint8_t> Report(const DigitizerLayout& layout, bool tip, int32_t x, int32_t y, int32_t pressure);
  const std::string& NodePath() const { return FNodePath; }

 private:
  void Watch();
  void Play();
  bool PlayUhid(std::string* error);
  bool Wait(uint32_t ms);  // false when the reader closed or the device stops
  void DropUnread();
  void RemoveTree();

  VirtualDigitizerOptions FOptions;
  StrokeScript FScript;
  std::string FNodePath, FClassLink, FDeviceTop;
  int FFifo = -1, FInotify = -1, FWake = -1, FUhid = -1;
  std::atomic<bool> FStop{false}, FClosed{false};
  std::atomic<uint32_t> FPlays{0}, FReports{0};
  std::atomic<uint32_t> FHoldsReached{0}, FReleases{0};
  std::mutex FTreeLock;
  std::thread FThread;
};

}  // namespace pvpad::virt
