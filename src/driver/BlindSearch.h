#pragma once
// The search without a window for a device like the configured one: stops on
// the first find (the silent configuration, option 0x20) or collects every
// distinct find (the pad enumeration).
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "model/DeviceKind.h"
#include "model/DeviceParams.h"

namespace pvpad {

class TParamStrParser;

class TBlindSearch {
 public:
  explicit TBlindSearch(bool stopOnFirstDevice);
  ~TBlindSearch();
  TBlindSearch(const TBlindSearch&) = delete;
  TBlindSearch& operator=(const TBlindSearch&) = delete;

  // With stopOnFirstDevice: True when a device was taken and confirmed its
  // identity; `settings` is then its string (at most `capacity` characters).
  // Without: True when at least one settings string was collected.
  bool Run(std::string& settings, int32_t capacity, TDeviceKindSet deviceKinds);
  // The distinct settings strings found, in the order found.
  std::vector<std::string> DeviceParamsList() const;

 private:
  void OnDeviceFound(const TDeviceParams& params, int32_t errorCode);
  bool LikeInitialDevice(const TDeviceParams& params) const;

  const bool FStopOnFirstDevice;
  std::unique_ptr<TParamStrParser> InitialPSP;
  class TFastPadSearch* PadSearch = nullptr;  // during Run only
  mutable std::mutex plCS;                    // everything below
  bool DeviceFound = false;
  TDeviceParams DeviceParams;
  std::vector<std::string> FDeviceParamsList;
};

}  // namespace pvpad
