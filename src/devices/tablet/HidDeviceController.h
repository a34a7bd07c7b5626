#pragma once
// Enumerates HID devices for the digitizer and tablet code.
#include <functional>
#include <string>

namespace pvpad {

class TJvHidDeviceController {
 public:
  // Called when a device object cannot be made; sets `handled` when the error
  // is dealt with.
  using TDeviceCreateErrorEvent = std::function<void(const std::string& message, bool& handled)>;

  TJvHidDeviceController() = default;
  TJvHidDeviceController(const TJvHidDeviceController&) = delete;
  TJvHidDeviceController& operator=(const TJvHidDeviceController&) = delete;

  TDeviceCreateErrorEvent OnDeviceCreateError;
};

class TDefaultHidErrorHandler {
 public:
  // Marks every device-creation error as handled, so one bad device does not
  // stop the enumeration.
  static void DefaultHandler(const std::string& /*message*/, bool& handled) { handled = true; }
};

}  // namespace pvpad
