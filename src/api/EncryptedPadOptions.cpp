/*
 * Pad options for the encrypted and VG pads, behind the driver's long-value and clock exports.
 * Each function opens its pad through a helper object for just that call. A missing pad gives 0,
 * false, an empty string or no action. Pad status is copied into one static record whose address
 * is handed out. Writing the clock requires an access code whose MD5 digest, as upper-case hex,
 * matches the build-time value.
 */
#include "api/EncryptedPadOptions.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "base/Log.h"
#include "base/FileLog.h"
#include "devices/hid/HidOpenHelper.h"
#include "model/ParamStrParser.h"
#include "platform/Codepage.h"
#include "security/crypto/Hash.h"
#include "state/DriverGlobals.h"

#ifndef PVPAD_CLOCK_ACCESS_DIGEST
#error "PVPAD_CLOCK_ACCESS_DIGEST: the MD5 digest of the clock access code, set by the build"
#endif

namespace pvpad {

namespace {

// Two upper-case hex digits per byte. For example, {0x0A, 0xFF} becomes "0AFF".
std::string Hex(const uint8_t* bytes, std::size_t n) {
  std::string text;
  char digit[3];
  for (std::size_t i = 0; i < n; ++i) {
    std::snprintf(digit, sizeof digit, "%02X", bytes[i]);
    text += digit;
  }
  return text;
}

// The record 42 hands out: valid until the next call.
TPadStatus& StatusRecord() {
  // Function-local static, so every call overwrites the record that an earlier caller may still
  // hold.
  static TPadStatus record{};
  return record;
}

}  // namespace

intptr_t EncryptedPadLong(DriverGlobals& g, uint32_t id) {
  switch (id) {
    case PVPAD_LONG_DEVICE_STATUS: {
      // Only mode 0 reads the status; any other mode gives 0.
      if (g.globSE.Mode != 0) return 0;
      THidOpenHelperVGEncrypted pad;
      return pad.Instance() ? intptr_t(pad.Instance()->GetStatus()) : 0;
    }
    case PVPAD_LONG_BITMAP_PARAMS: {
      THidOpenHelperVGEncrypted pad;
      TBitmapParam param;
      if (!pad.Instance() || !pad.Instance()->ReadBitmapParam(1000, param)) return 0;
      // Width goes in the high 16 bits, height in the low 16. For example, 800×480 gives
      // 0x032001E0.
      return intptr_t((uint32_t(param.Width) << 16) | param.Height);
    }
    case PVPAD_LONG_PAD_STATUS: {
      if (g.globSE.Mode != 0) return 0;
      TPadStatus& record = StatusRecord();
      // Zeroed first, so with no pad or no status the host still gets a valid, empty record.
      record = TPadStatus{};
      THidOpenHelperVGEncrypted pad;
      if (pad.Instance()) {
        if (const TPadStatus* status = pad.Instance()->GetStatusNew()) record = *status;
      }
      return reinterpret_cast<intptr_t>(&record);
    }
    default: return 0;
  }
}

void SetPadBrightness(intptr_t value) {
  THidOpenHelperVGEncrypted pad;
  // SetDriverLong has no result to give: a pad that does not confirm is logged.
  if (pad.Instance() && !pad.Instance()->SetBrightness(uint8_t(value)))
    Log("SetDriverLong: the pad did not confirm the brightness.");
}

std::string PadFirmwareText() {
  THidOpenHelperVGEncrypted pad;
  return pad.Instance() ? pad.Instance()->QueryFirmwareVersionString() : std::string();
}

bool ReadPadFirmwareVersion(THidInputVGEncryptedFirmwareVersion& version) {
  THidOpenHelperVGEncrypted pad;
  return pad.Instance() && pad.Instance()->QueryFirmwareVersion(version);
}

bool ReadPadClock(PVSystemTime& time) {
  THidOpenHelperVG pad;
  if (!pad.Instance()) {
    Log("GetDeviceClock: device cannot be opened.");
    return false;
  }
  Log("GetDeviceClock: reading time...");
  TSystemTime t;
  const bool read = pad.Instance()->ReadTime(10000, t);
  // time is written only on a successful read. The log line below still prints whatever time held
  // before.
  if (read) time = PVSystemTime{t.wYear, t.wMonth, t.wDayOfWeek, t.wDay, t.wHour, t.wMinute, t.wSecond,
                                t.wMilliseconds};
  char line[128];
  std::snprintf(line, sizeof line, "GetDeviceClock: date/time = %d.%d.%d (%d) %d:%d:%d.%d", time.wYear, time.wMonth,
                time.wDay, time.wDayOfWeek, time.wHour, time.wMinute, time.wSecond, time.wMilliseconds);
  Log(line);
  return read;
}

void WritePadClock(const std::string& accessCode, const PVSystemTime& time) {
  crypto::TDCP_md5 md5;
  md5.Init();
  md5.UpdateStr(accessCode);
  uint8_t digest[16];
  md5.Final(digest);
  // The comparison ignores case. A wrong code returns without a log line and without opening the
  // pad.
  if (!platform::AnsiSameText(Hex(digest, sizeof digest), PVPAD_CLOCK_ACCESS_DIGEST)) return;
  THidOpenHelperVG pad;
  if (!pad.Instance()) return;
  pad.Instance()->WriteTime(TSystemTime{time.wYear, time.wMonth, time.wDayOfWeek, time.wDay, time.wHour,
                                        time.wMinute, time.wSecond, time.wMilliseconds});
}

void SetPadLong(uint32_t id, intptr_t value) {
  if (id == PVPAD_LONG_DISPLAY_ROTATION) {
    // Any other rotation value is ignored.
    if (value == 0 || value == 180) TurnDeviceDisplay(int32_t(value));
    return;
  }
  // Only value 0 of 55 asks for anything.
  if (id == PVPAD_LONG_STANDBY && value != 0) return;
  THidOpenHelperVG pad;
  THidInputVG* vg = pad.Instance();
  if (!vg) return;
  switch (id) {
    case PVPAD_LONG_ROTATION_BUTTON: vg->EnableRotationButton(value != 0); break;
    case PVPAD_LONG_BATTERY_GOOD: vg->SetBatteryState(value != 0); break;
    case PVPAD_LONG_PEN_DRAWING: vg->EnablePenDrawing(value != 0); break;
    case PVPAD_LONG_STANDBY: vg->SetMode(hmStandBy); break;
    default: break;
  }
}

void TurnDeviceDisplay(int32_t degrees) {
  if (degrees != 0 && degrees != 180) return;
  THidOpenHelperVG pad;
  if (pad.Instance()) pad.Instance()->TurnDisplay(degrees);
}

bool ReadPadSerialNumber(uint8_t maxLength, std::string& serial) {
  serial.clear();
  THidOpenHelperVG pad;
  if (!pad.Instance()) return false;
  // text[0] holds the length and the characters follow it.
  unsigned char text[256] = {};
  if (!pad.Instance()->ReadSerialNumber(1000, text, maxLength)) return false;
  // The length is capped at maxLength even when the pad reports more.
  const std::size_t n = std::min<std::size_t>(text[0], maxLength);
  serial.assign(reinterpret_cast<const char*>(text + 1), n);
  // The serial is cut at its first NUL byte.
  serial.resize(std::strlen(serial.c_str()));
  return true;
}

std::string PadProductVersionText() {
  {
    THidOpenHelperVG pad;
    if (pad.Instance()) return pad.Instance()->GetReportedProductVersionString();
  }
  DriverGlobals& g = Globals();
  if (!g.globPSP) return {};
  // Without a pad, the version comes from the parsed settings, as a decimal number.
  return std::to_string(WithPSP(g, [](const TParamStrParser& psp) { return psp.Params.DeviceVersion; }));
}

}  // namespace pvpad
