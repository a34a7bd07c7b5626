#pragma once
// Enumerates HID devices for the digitizer reader and its search: a snapshot
// per enumeration, one entry per top-level collection of each hidraw node.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "devices/digitizer/HidReportDescriptor.h"

namespace pvpad {

// One HID device (a top-level collection) as an enumeration saw it.
struct THidDeviceSnapshot {
  uint32_t VendorID = 0, ProductID = 0;
  std::string VendorName, ProductName, SerialNumber;  // 8-bit
  uint32_t Version = 0;  // bcdDevice of a USB device, else 0
  std::string Path;      // the node to open
  THidCollectionInfo Info;
};

class TJvHidDeviceController {
 public:
  // Called for a device that cannot be read; sets `handled` when the error is
  // dealt with. Either way the device is skipped.
  using TDeviceCreateErrorEvent = std::function<void(const std::string& message, bool& handled)>;

  TJvHidDeviceController() = default;
  TJvHidDeviceController(const TJvHidDeviceController&) = delete;
  TJvHidDeviceController& operator=(const TJvHidDeviceController&) = delete;

  // The devices now present, from sysfs only (nothing is opened); each
  // caller passes its own error handler, none is shared.
  std::vector<THidDeviceSnapshot> Enumerate(const TDeviceCreateErrorEvent& onError) const;

  // The start-up default, for callers that bring none.
  TDeviceCreateErrorEvent OnDeviceCreateError;
};

class TDefaultHidErrorHandler {
 public:
  // Marks every device-creation error as handled, so one bad device does not
  // stop the enumeration.
  static void DefaultHandler(const std::string& /*message*/, bool& handled) { handled = true; }
};

}  // namespace pvpad
