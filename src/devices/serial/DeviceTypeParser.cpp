/*
 * Identifies a serial pad from its incoming bytes. AddData appends the data both raw and folded to
 * lowercase. While the pad type is open, it counts firmware id strings in the lowercase copy, and
 * CheckData settles type, OEM family, version and display by majority. FindPID scans the raw bytes
 * for identity frames and clock blocks. Once all five received flags are set, Format builds the
 * device name and the buffers are dropped; Stop forces a name from whatever has arrived. Clear
 * resets everything but the port number before a new identification.
 */
#include "devices/serial/DeviceTypeParser.h"

#include "base/FileLog.h"
#include "devices/serial/SerialProtocol.h"
#include "model/PID.h"
#include "platform/Codepage.h"

namespace pvpad {
namespace {

// Checked before building any log text, so a disabled log costs no string work.
bool LogOn() { return GetFileLog().Enabled(); }
void Step(std::string_view method, std::string_view step) {
  if (LogOn()) LogParserText("TDeviceTypeParser." + std::string(method) + ": " + std::string(step));
}

}  // namespace

// The port number survives SetDefaultDeviceParams; OEMType is then forced to 0.
void TDeviceTypeParser::Clear() {
  const int32_t port = Params.PortNumber;
  IdStringCount = {};
  FDataReceived = false;
  SetDefaultDeviceParams(Params);
  Params.OEMType = 0;
  Params.PortNumber = port;
  DataString.clear();
  LowerString.clear();
  DataIndex = 0;
  DeviceTypeReceived = OEMReceived = VersionReceived = LCDReceived = FPIDReceived = false;
  FFirmwareFrameReceived = KQClockFrameReceived = false;
  WaitForOEM = WaitForVersion = WaitForLCD = WaitForPID = false;
  localDD = 0;
  // FindPIDIndex is 1-based, matching FindPID's position rule.
  FindPIDIndex = 1;
}

bool TDeviceTypeParser::EverythingReceived() const {
  return DeviceTypeReceived && FPIDReceived && OEMReceived && LCDReceived && VersionReceived;
}

// The first table entry that is a prefix at index wins, so an earlier text beats a longer later
// one that starts the same way.
int TDeviceTypeParser::MatchFWString(size_t index) const {
  const std::string_view rest = std::string_view(LowerString).substr(index);
  for (int i = 0; i < kFWStringCount; ++i)
    if (rest.substr(0, kFWStringTexts[size_t(i)].size()) == kFWStringTexts[size_t(i)]) return i;
  return -1;
}

void TDeviceTypeParser::AddData(std::string_view data) {
  // Once identification is complete, further data is ignored.
  if (EverythingReceived()) return;
  DataString.append(data);
  // Folded on a copy: the raw bytes are scanned for frames below.
  LowerString.append(platform::AnsiLowerCase(data));
  Step("AddData", "step 1.");
  if (!FDataReceived) {
    Step("AddData", "step 2.");
    bool counted = false;
    // A position is scanned only when 11 bytes follow it, so a short tail waits for more data.
    // Example: 15 bytes from DataIndex 0 scans positions 0 to 4 and leaves DataIndex at 5.
    while (LowerString.size() >= DataIndex + 11) {
      for (int m = MatchFWString(DataIndex); m >= 0; m = MatchFWString(DataIndex)) {
        ++IdStringCount[size_t(m)];
        DataIndex += kFWStringTexts[size_t(m)].size();
        counted = true;
      }
      ++DataIndex;
    }
    Step("AddData", "step 3.");
    // CheckData runs only when this call counted at least one new string.
    if (counted) CheckData();
    Step("AddData", "step 4.");
  }
  if (!FPIDReceived) {
    Step("AddData", "step 5.");
    FindPID();
    Step("AddData", "step 6.");
    // A pad that sends no identity within kMaxPidBlockLength bytes is treated as done, so
    // identification cannot wait for ever; DeviceID keeps whatever it holds.
    if (DataString.size() > kMaxPidBlockLength) {
      FPIDReceived = true;
      Step("AddData", "PID received by MAX_PID_BLOCK_LENGTH.");
    }
    Step("AddData", "step 6.5.");
  }
  Step("AddData", "step 7.");
  // The name is built once, and both buffers are released.
  if (EverythingReceived()) {
    Step("AddData", "everything received.");
    Params.DeviceName = Format();
    FDataReceived = true;
    DataString.clear();
    LowerString.clear();
  }
}

// Picks the member with the highest count at or above minCount. Ties keep the earlier index, since
// only a strictly greater count replaces it. With minCount 3, counts 2 and 5 give the second
// member, and 3 and 3 give the first.
bool TDeviceTypeParser::FindMaxOccurences(TFWStringSet group, int minCount, TFWString& code) const {
  int best = -1;
  for (int i = 0; i < kFWStringCount; ++i) {
    if ((group & FWBit(TFWString(i))) == 0) continue;
    const int n = IdStringCount[size_t(i)];
    if (n >= minCount && (best < 0 || n > IdStringCount[size_t(best)])) {
      best = i;
      if (LogOn())
        LogParserText("TDeviceTypeParser.FindMaxOccurences: " + FWStringToText(i) + " = " + std::to_string(n));
    }
  }
  if (best >= 0) code = TFWString(best);
  return best >= 0;
}

// True when at most one member of the group has been seen.
bool TDeviceTypeParser::IsGroupUnambiguous(TFWStringSet group) const {
  int members = 0;
  for (int i = 0; i < kFWStringCount; ++i)
    if ((group & FWBit(TFWString(i))) && IdStringCount[size_t(i)] > 0) ++members;
  return members <= 1;
}

int TDeviceTypeParser::CountGroup(TFWStringSet group) const {
  int sum = 0;
  for (int i = 0; i < kFWStringCount; ++i)
    if (group & FWBit(TFWString(i))) sum += IdStringCount[size_t(i)];
  return sum;
}

// The type needs three sightings. After that, a group is waited for only if any of its strings has
// been seen at all; an unseen group counts as received at once.
void TDeviceTypeParser::CheckData() {
  Step("CheckData", "entering.");
  if (!DeviceTypeReceived) {
    DeviceTypeReceived = FindMaxOccurences(kFWTypeGroup, 3, DeviceTypeCode);
    Step("CheckData", "mid 1.");
    if (DeviceTypeReceived) {
      // Only the three Zentapad types carry an identity, so only they wait for one.
      Params.HasID = DeviceTypeCode == fwZentapadBT || DeviceTypeCode == fwZentapadUSB || DeviceTypeCode == fwZentapadS;
      WaitForOEM = CountGroup(kFWOemGroup) > 0;
      WaitForLCD = IdStringCount[fwLCD] > 0;
      WaitForVersion = CountGroup(kFWVersionGroup) > 0;
      WaitForPID = Params.HasID;
      if (!WaitForOEM) OEMReceived = true;
      if (!WaitForLCD) LCDReceived = true;
      if (!WaitForVersion) VersionReceived = true;
      if (!WaitForPID) FPIDReceived = true;
    }
  }
  Step("CheckData", "mid 2.");
  if (DeviceTypeReceived) {
    if (WaitForOEM && !OEMReceived) {
      OEMReceived = FindMaxOccurences(kFWOemGroup, 3, OEMTypeCode);
      // fwPennavox gives OEM type 1; any other OEM string gives 2.
      if (OEMReceived) Params.OEMType = OEMTypeCode == fwPennavox ? 1 : 2;
    }
    Step("CheckData", "mid 3.");
    if (WaitForVersion && !VersionReceived) {
      VersionReceived = FindMaxOccurences(kFWVersionGroup, 3, VersionCode);
      // V2 gives 2, V3 gives 3, and any other version string gives 4.
      if (VersionReceived) Params.DeviceVersion = VersionCode == fwV2 ? 2 : VersionCode == fwV3 ? 3 : 4;
    }
    Step("CheckData", "mid 4.");
    if (WaitForLCD && !LCDReceived) {
      TFWString lcd = fwLCD;
      // One display string is enough; the winning code itself is not kept.
      LCDReceived = FindMaxOccurences(kFWDisplayGroup, 1, lcd);
      if (LCDReceived) Params.HasLCD = true;
    }
    Step("CheckData", "mid 5.");
  }
  Step("CheckData", "exiting.");
}

void TDeviceTypeParser::FindPID() {
  const auto* b = reinterpret_cast<const uint8_t*>(DataString.data());
  const size_t n = DataString.size();
  // Nothing is scanned until a whole frame has arrived and 11 bytes follow FindPIDIndex.
  if (n < serial::kFrameSize || FindPIDIndex + 11 > n) return;
  // p is 1-based as the block rule counts it; the block at p needs p + 11 bytes.
  for (size_t p = FindPIDIndex; p + 11 <= n; ++p) {
    const uint8_t* at = b + p - 1;
    const TPadId before = Params.DeviceID;
    // localDD counts bytes since the last frame header. The position is tested for a clock block
    // when localDD is 12, which is 12 bytes after the header.
    if (localDD >= 12) {
      if (serial::IsClockBlock(at) && WaitForPID) {
        for (size_t k = 0; k < 5; ++k) Params.DeviceID[k] = at[k];
        LogPIDText("DTP", Params.DeviceID);
        KQClockFrameReceived = serial::BlockHasNoClock(at);
      }
      localDD = 0;
    }
    ++localDD;
    // A frame header restarts the count at 1, so the clock check lines up 12 bytes after it.
    if (serial::IsFrameHeader(at)) {
      localDD = 1;
      if (at[2] == serial::kFirmwareFlag)
        FFirmwareFrameReceived = true;
      else if (serial::IsIdentityFlag(at[2]))
        Params.DeviceID = serial::UnmaskIdentity(at);
    }
    // The first non-zero identity the pad sends counts as received.
    if (!PIDIsEmpty(Params.DeviceID) && Params.DeviceID != before) {
      // The scan stops at the first new non-empty identity, so a later frame in the same data
      // cannot replace it.
      FPIDReceived = true;
      break;
    }
  }
  if (!PIDIsEmpty(Params.DeviceID)) Params.UniqueID = PIDToHexStr(Params.DeviceID);
  // The next scan restarts 10 bytes before the end, so a block split across two AddData calls is
  // still found. Example: with n = 30, the next scan starts at position 20.
  FindPIDIndex = n - 10;
}

// The same pad type gets a neutral name when the firmware is OEM.
std::string TDeviceTypeParser::TypeName() const {
  const bool oem = IsOEMFirmware();
  switch (DeviceTypeCode) {
    case fwZentapadBT: return oem ? "Secure Signature Device BT" : "ZPad BT";
    case fwZentapadUSB: return oem ? "Secure Signature Device USB" : "ZPad USB";
    case fwZentapadS: return oem ? "Secure Signature Device S" : "ZPad S";
    case fwOradRPadUSB: return oem ? "Signature Device USB" : "oradR Pad USB";
    case fwOradRPadS: return oem ? "Signature Device S" : "oradR Pad S";
    default: return {};
  }
}

std::string TDeviceTypeParser::Format() const {
  Step("Format", "entering.");
  std::string name = DeviceTypeReceived ? TypeName() : std::string();
  // KQ pads: OEM names get a "KQ " prefix, and "ZPad X" becomes "KQ Pad X".
  if (IsKQPad()) {
    if (IsOEMFirmware())
      name = "KQ " + name;
    else if (name.rfind("ZPad ", 0) == 0)
      name = "KQ Pad " + name.substr(5);
  }
  // Without a known type, a generic name by firmware family is used.
  if (name.empty()) name = IsOEMFirmware() ? "Signature Device" : "oradRPad / oradPad";
  if (Params.HasLCD) name += " LCD";
  // Example: a ZPad USB with a display at version 3 becomes "ZPad USB LCD V3"; version 1 adds no
  // suffix.
  if (Params.DeviceVersion > 1) name += " V" + std::to_string(Params.DeviceVersion);
  return name;
}

// Stop after completion keeps the existing name; unlike completion, it leaves the buffers in
// place.
void TDeviceTypeParser::Stop() {
  if (FDataReceived) return;
  Params.DeviceName = Format();
  FDataReceived = true;
}

// Suspicious when any of the OEM, type or version groups has more than one member seen.
bool TDeviceTypeParser::Suspicious() const {
  return !(IsGroupUnambiguous(kFWOemGroup) && IsGroupUnambiguous(kFWTypeGroup) && IsGroupUnambiguous(kFWVersionGroup));
}

}  // namespace pvpad
