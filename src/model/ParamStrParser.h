#pragma once
// Reads and holds the settings string of a pad (format in model/ParamStr.h).
#include <memory>
#include <string>

#include "model/DeviceKind.h"
#include "model/DeviceParams.h"

namespace pvpad {

class TParamStrParser {
 public:
  TParamStrParser() { Clear(); }

  // Defaults, no string, no filter; DeviceTypeStr keeps its value.
  void Clear();
  // Reads the string into the fields. Does not reset first: fields a string
  // does not set keep their values, so parse into a new or cleared parser.
  // True when the string (without its ";" tail) has at least 19 characters.
  bool Parse(const std::string& paramStr);
  // The largest pressure value the device reports.
  int GetMaxPressure() const;
  std::unique_ptr<TParamStrParser> Clone() const { return std::make_unique<TParamStrParser>(*this); }

  const std::string& ParamStr() const { return FParamStr; }

  std::string FParamStr;
  TDeviceParams Params;
  // The device part without the HID part, as written (not lower-cased).
  std::string DeviceTypeStr;
  // Kinds of the ";filter=" tail.
  TDeviceKindSet Filter;

 private:
  void ReadTail(const std::string& tail);
  void ReadHidPart();
};

// The settings string's port number of a Wintab kind (the reverse of Parse's
// "wintab" rule); 0 for the other kinds.
uint8_t WintabPortOfKind(int kind);

}  // namespace pvpad
