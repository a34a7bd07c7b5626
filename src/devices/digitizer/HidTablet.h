#pragma once
// The HID digitizer the driver reads as a pad (kinds 7 and 8): found on the
// HID controller's snapshot, read on a thread of its own through hidraw.
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>

#include "capture/InkStroke.h"
#include "devices/digitizer/HidDeviceController.h"
#include "model/DeviceParams.h"
#include "model/DeviceTypes.h"
#include "model/PadDimension.h"

namespace pvpad {

namespace platform {
class THidRawReader;
}

// What Init found: the device, its value node and the three values' caps.
struct THidStylusFind {
  THidDeviceSnapshot Device;
  int32_t Index = -1;        // enumeration index
  uint16_t ValueNode = 0;    // the link collection holding X, Y and pressure
  THidValueCaps X, Y, Pressure;
  int32_t PhysMaxX = 0, PhysMaxY = 0, XDPI = 0, YDPI = 0, MaxPressure = 0;
};

// Searches `devices` for the first stylus collection whose device `accept`
// takes and that holds X, Y and tip pressure, with the reader's log lines.
std::optional<THidStylusFind> FindHidStylus(const std::vector<THidDeviceSnapshot>& devices,
                                            const std::function<bool(const THidDeviceSnapshot&)>& accept);

// The digitizer's dots per inch along a generic-desktop axis; 0 when its
// extent is not usable.
int32_t HidAxisDpi(const THidValueCaps& caps);

class THIDTablet {
 public:
  explicit THIDTablet(TJvHidDeviceController& controller);
  ~THIDTablet();
  THIDTablet(const THIDTablet&) = delete;
  THIDTablet& operator=(const THIDTablet&) = delete;

  // Finds the configured digitizer (the capture start's step); always true.
  bool Init();
  bool IsAvailable() const { return tabletFound; }
  // Whether the digitizer `params` name is attached (sysfs only).
  bool Present(const TDeviceParams& params) const;
  void SetSensorSize(TSensorSize& ssize) const;
  // Opens the found digitizer; false (logged) when it cannot be.
  bool StartDataCapture();
  // The capture start for the found digitizer: opened, the accepted area set
  // from its sensor box, turned and mapped, and its reports flowing; false
  // when it cannot be opened.
  bool StartCapture();
  // Ends the capture: the read thread is joined and the node closed.
  void Stop();
  // One read of the opened node (possibly several reports), as the read
  // thread hands it; for a caller that opened without starting the thread.
  void OnData(const uint8_t* data, size_t size);

  int32_t XMax() const { return FPhysMaxX; }
  int32_t YMax() const { return FPhysMaxY; }
  int32_t XDPI() const { return FXDPI; }
  int32_t YDPI() const { return FYDPI; }
  TDigitizerDimension Dimension() const;

 private:
  // The device of the capture: its caps; fixed while the reader runs.
  struct TCapture {
    THidStylusFind Find;
  };
  void OnRead(const TCapture& c, const uint8_t* data, size_t size);
  void OnReport(const TCapture& c, const uint8_t* report, size_t length);

  TJvHidDeviceController& FController;
  std::mutex globHCCS;  // Init, the check-out, Stop
  std::optional<THidStylusFind> FFound;  // globHCCS
  std::atomic<int32_t> FCheckOutIndex{-1};
  std::atomic<int32_t> FPhysMaxX{0}, FPhysMaxY{0}, FXDPI{0}, FYDPI{0}, FMaxPressure{0};
  std::atomic<bool> tabletFound{false};
  // Made by StartDataCapture, read by the read thread until Stop has joined it.
  std::unique_ptr<TCapture> FCaptureDevice;
  std::unique_ptr<platform::THidRawReader> Fdevice;
  TInkStroke FStroke;  // read thread only
};

}  // namespace pvpad
