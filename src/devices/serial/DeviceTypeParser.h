#pragma once
// The identification parser of the pad search and of checkCom: counts the
// type strings in a serial pad's answer, settles type, OEM family, version,
// display and identity by majority and forms the device name.
#include <array>
#include <string>
#include <string_view>

#include "devices/serial/FWString.h"
#include "model/DeviceParams.h"

namespace pvpad {

class TDeviceTypeParser {
 public:
  // Beyond this many bytes the identity counts as received without one.
  static constexpr size_t kMaxPidBlockLength = 2048;

  TDeviceTypeParser() { Clear(); }
  // Forgets everything but Params.PortNumber.
  void Clear();
  // Never throws on bad data.
  void AddData(std::string_view data);
  // Forms the name from what was seen, when it is not formed yet.
  void Stop();
  // Two different strings of one group in one answer.
  bool Suspicious() const;

  TDeviceParams Params;
  bool FDataReceived = false;
  bool FPIDReceived = false;
  bool FFirmwareFrameReceived = false;

  int Count(TFWString s) const { return IdStringCount[s]; }
  std::string_view Received() const { return DataString; }

 private:
  int MatchFWString(size_t index) const;
  bool FindMaxOccurences(TFWStringSet group, int minCount, TFWString& code) const;
  bool IsGroupUnambiguous(TFWStringSet group) const;
  int CountGroup(TFWStringSet group) const;
  void CheckData();
  void FindPID();
  bool IsOEMFirmware() const { return Params.OEMType == 2; }
  bool IsKQPad() const { return KQClockFrameReceived && Params.DeviceVersion == 1; }
  std::string TypeName() const;
  std::string Format() const;
  bool EverythingReceived() const;

  std::string DataString;   // raw bytes, scanned for frames
  std::string LowerString;  // the same folded to lower case, scanned for strings
  size_t DataIndex = 0;
  bool DeviceTypeReceived = false, OEMReceived = false, VersionReceived = false, LCDReceived = false;
  bool KQClockFrameReceived = false;
  bool WaitForOEM = false, WaitForVersion = false, WaitForLCD = false, WaitForPID = false;
  TFWString DeviceTypeCode = fwEPad, OEMTypeCode = fwPennavox, VersionCode = fwV2;
  int localDD = 0;
  size_t FindPIDIndex = 1;
  std::array<int, kFWStringCount> IdStringCount{};
};

}  // namespace pvpad
