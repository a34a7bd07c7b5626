/*
 * Shared base of the HID pad objects. It finds its pad by enumerating the pad-communication
 * library for a matching vendor id, product id and serial, then keeps the handle and the names the
 * pad reports. It counts users so that the first OpenUse opens and the matching last CloseUse
 * closes. A library failure reporting an invalid device sets FGone, after which handler removal
 * and data-receiving changes are skipped. It also tracks frame counters for lost-frame statistics
 * in the driver globals, and logs input reports as hex lines.
 */
#include "devices/hid/HidInputBase.h"

#include <cmath>
#include <cstdio>
#include <stdexcept>
#include <vector>

#include "base/FileLog.h"
#include "base/PvPadFileLog.h"
#include "model/ParamStr.h"
#include "platform/Codepage.h"
#include "platform/Time.h"
#include "state/DriverGlobals.h"

namespace pvpad {

namespace {

TPvPadCom& DriverPadCom() {
  TPvPadCom* padCom = Globals().globPadCom.get();
  // Throws when no binding is installed, so the constructors without an explicit binding fail
  // before any member is set.
  if (padCom == nullptr) throw std::runtime_error("THidInputBase: no pad-communication binding");
  return *padCom;
}

std::string Ansi(const std::u16string& text) { return platform::Utf16ToAnsi(text); }

const char* const kMonths[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                 "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

}  // namespace

THidInputBase::THidInputBase(uint32_t VID, uint32_t PID, std::string Serial)
    : THidInputBase(VID, PID, std::move(Serial), DriverPadCom()) {}

THidInputBase::THidInputBase(uint32_t VID, uint32_t PID, std::string Serial, TPvPadCom& padCom)
    : FVendorId(VID), FProductId(PID), FSerial(std::move(Serial)), m_padCom(padCom), m_use(padCom) {}

THidInputBase::~THidInputBase() {
  // The last chance for a subclass that did not remove its handler itself.
  if (FDevice != 0) RemoveDataHandler(0);
}

void THidInputBase::RemoveDataHandler(uint32_t endPoint) noexcept {
  // A device the library no longer knows was shut down with its handlers.
  if (FDevice == 0 || FGone) return;
  try {
    m_padCom.SetDataReceivingEnabled(FDevice, endPoint, false);
  } catch (const EPvException& e) {
    // An invalid-device failure marks the pad gone and skips the handler reset; any other failure
    // is logged and the handler is still cleared.
    if (NoteFailure(e)) return;
    GetFileLog().AddLine(std::string("THidInputBase.RemoveDataHandler: exception. ") + e.what());
  } catch (const std::exception& e) {
    GetFileLog().AddLine(std::string("THidInputBase.RemoveDataHandler: exception. ") + e.what());
  }
  try {
    m_padCom.SetOnDataReceivedHandler(FDevice, endPoint, TExternalOnDataReceivedHandler{});
  } catch (const std::exception& e) {
    GetFileLog().AddLine(std::string("THidInputBase.RemoveDataHandler: exception. ") + e.what());
  }
}

bool THidInputBase::Matches(TDeviceHandle device, const std::string& Serial) {
  return m_padCom.GetVendorId(device) == FVendorId && m_padCom.GetProductId(device, 0) == FProductId &&
         SameUniqueID(Ansi(m_padCom.GetSerialNumber(device)), Serial);
}

bool THidInputBase::NoteFailure(const EPvException& e) {
  if (e.ExceptionCode() == kPvPadComInvalidDevice) FGone = true;
  return FGone;
}

bool THidInputBase::OpenUse(bool reopen, bool* opened) {
  if (opened) *opened = false;
  std::scoped_lock hold(FOpenLock);
  // Only the first user opens; with reopen it opens anew even if a handle exists, since Open
  // closes any old one first.
  if (FOpenCount == 0) {
    if (reopen || !IsOpened()) {
      if (!Open()) return false;
      FOpenedByUse = true;
      if (opened) *opened = true;
    } else {
      // Left open by an earlier user (a first-generation pad keeps its handle): not ours to close.
      FOpenedByUse = false;
    }
  }
  // Counted also when the handle was inherited, so each successful OpenUse needs one CloseUse.
  ++FOpenCount;
  return true;
}

void THidInputBase::CloseUse() {
  std::scoped_lock hold(FOpenLock);
  // An unbalanced CloseUse is ignored, so the count never wraps below zero.
  if (FOpenCount == 0) return;
  // Closes only a handle that this count opened itself.
  if (--FOpenCount == 0 && FOpenedByUse) {
    FOpenedByUse = false;
    Close();
  }
}

bool THidInputBase::Open() {
  if (IsOpened()) Close();
  // A fresh open forgets an earlier invalid-device failure.
  FGone = false;
  TDeviceHandle found = 0;
  for (TDeviceHandle device = m_padCom.EnumerateDevicesStart(); device != 0;
       device = m_padCom.EnumerateDevicesNext()) {
    if (Matches(device, FSerial)) {
      found = device;
      break;
    }
  }
  // Nothing matched: false, with FDevice left as it was before the loop.
  if (found == 0) return false;
  FDevice = found;
  try {
    FReportedSerial = Ansi(m_padCom.GetSerialNumber(found));
  } catch (const EPvException&) {
    FReportedSerial.clear();
  }
  // A failure in any of the three queries clears all three, so the names and the version are kept
  // together or not at all.
  try {
    FReportedVendorName = Ansi(m_padCom.GetVendorName(found));
    FReportedProductName = Ansi(m_padCom.GetProductName(found, 0));
    FReportedProductVersion = static_cast<uint16_t>(m_padCom.GetUsbVersion(found));
  } catch (const EPvException&) {
    FReportedVendorName.clear();
    FReportedProductName.clear();
    FReportedProductVersion = 0;
  }
  return true;
}

void THidInputBase::Close() {
  char line[80];
  // Close only logs and forgets the handle; it makes no library call.
  std::snprintf(line, sizeof line, "THidInputBase.Close: entering, Device = %08X", FDevice.load());
  GetFileLog().AddLine(line);
  FDevice = 0;
}

bool THidInputBase::IsAvailable(const std::string& Serial) {
  for (TDeviceHandle device = m_padCom.EnumerateDevicesStart(); device != 0;
       device = m_padCom.EnumerateDevicesNext()) {
    if (Matches(device, Serial)) return true;
  }
  return false;
}

std::string THidInputBase::GetReportedProductVersionString() const {
  char text[16];
  // High byte in hex, low byte as two hex digits: version 0x0110 prints as 1.10.
  std::snprintf(text, sizeof text, "%X.%02X", FReportedProductVersion >> 8, FReportedProductVersion & 0xFF);
  return text;
}

uint32_t THidInputBase::GetDataPacketsAvailable() { return m_padCom.GetDataPacketsAvailable(FDevice, 0); }

void THidInputBase::EnableDataReceiving(THidMode Mode) {
  if (!IsOpened() || FGone) return;
  // A pad that went away must not stop a mode change half way: the caller's
  // close and release still have to run.
  try {
    // Reports are received only in sign mode; leaving it also drops the packets still queued.
    m_padCom.SetDataReceivingEnabled(FDevice, 0, Mode == hmSign);
    if (Mode != hmSign) m_padCom.FlushDataPackets(FDevice, 0);
  } catch (const EPvException& e) {
    NoteFailure(e);
    GetFileLog().AddLine(std::string("THidInputBase.EnableDataReceiving: exception. ") + e.what());
  }
}

void THidInputBase::ResetFrameStatistics() {
  FTotalFrames = 0;
  FLostFrames = 0;
  FStartTime = platform::TickCount();
  // -1 marks that no frame number has been seen since the reset.
  FLastFrameNumber = -1;
}

void THidInputBase::CountFrameNumber(uint8_t counter) {
  int32_t last = FLastFrameNumber;
  // The first report after a reset has nothing to be compared with.
  if (last >= 0) {
    // A counter not above the previous one has wrapped past 255: with last 250 and counter 2, last
    // becomes -6 and 7 frames (251 to 255, 0, 1) count as lost; a repeated number counts as 255
    // lost.
    if (counter <= last) last -= 256;
    const int32_t missing = counter - last - 1;
    if (missing >= 0) FLostFrames += static_cast<uint32_t>(missing);
  }
  FLastFrameNumber = counter;
}

void THidInputBase::PublishFrameStatistics() {
  const uint32_t elapsed = platform::TickCount() - FStartTime;
  DriverGlobals& g = Globals();
  const uint32_t total = FTotalFrames;
  // Frames per second, rounded: 500 frames over 2000 ms gives 250; no elapsed time gives 0.
  g.HidFramesPerSecond =
      elapsed == 0 ? 0 : static_cast<int32_t>(std::lround(double(total) * 1000.0 / double(elapsed)));
  g.HidFramesTotal = static_cast<int32_t>(total);
  g.HidFramesLost = static_cast<int32_t>(FLostFrames.load());
}

// Masks nothing here, so the base logs reports unchanged.
void THidInputBase::MaskSecrets(uint8_t*, std::size_t) const {}

void THidInputBase::LogInputReport(const uint8_t* data, std::size_t length) {
  TPvPadFileLog& log = GetPadFileLog();
  if (!log.Enabled() || log.PadDataFile().empty()) return;
  // A null pointer logs an empty byte list; masking works on the copy and leaves the caller's
  // buffer as it was.
  std::vector<uint8_t> copy(data, data + (data ? length : 0));
  MaskSecrets(copy.data(), copy.size());
  std::string bytes;
  char hex[4];
  for (std::size_t i = 0; i < copy.size(); ++i) {
    std::snprintf(hex, sizeof hex, i == 0 ? "%02X" : " %02X", copy[i]);
    bytes += hex;
  }
  const platform::LocalTime t = platform::Now();
  char stamp[40];
  // A month outside 1..12 is printed as Jan instead of indexing past the table.
  std::snprintf(stamp, sizeof stamp, "%02d-%s-%04d %02d:%02d:%02d.%03d", t.day,
                kMonths[(t.month >= 1 && t.month <= 12) ? t.month - 1 : 0], t.year, t.hour, t.minute, t.second,
                t.millisecond);
  log.AddPadDataLine("Input on " + platform::AnsiToUtf8(FReportedVendorName) + " " +
                     platform::AnsiToUtf8(FReportedProductName) + " " + stamp + ": " + bytes + "\r\n");
}

}  // namespace pvpad
