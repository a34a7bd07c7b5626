/*
 * Drives the encrypted pad generation: on top of the shared protocol it adds commands whose
 * answers come in address-tagged chunks (transfer RAM, keys, hashes, a raster), takes pen reports
 * the pad library pushes to a handler, and keeps the signature preview. Commands run under
 * FCommandLock and leave their answers in fields that ParseReport fills while WaitForReport polls.
 * Pen reports go through OnHIDData, which time-stamps frames with FFrameTime under the driver's
 * BioDataLock and, once a pen decryption is set, decrypts, holds or passes each one. Held reports
 * wait in FHeld under FHeldLock, and SPCS guards the preview that both the command and the handler
 * side use.
 */
#include "devices/hid/HidInputVGEncrypted.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <exception>
#include <utility>

#include "base/Log.h"
#include "base/FileLog.h"
#include "base/Profiler.h"
#include "platform/ImageCodec.h"
#include "platform/Time.h"
#include "record/SignFinishedHandler.h"
#include "state/DriverGlobals.h"

namespace pvpad {

namespace {

// Little-endian readers: the bytes 0x34 0x12 give 0x1234.
uint16_t Le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
uint32_t Le32(const uint8_t* p) {
  return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}
// Packs the last two decimal digits into one byte: 59 gives 0x59, and 123 gives 0x23, since only
// tens and units are kept.
uint8_t Bcd(unsigned value) { return static_cast<uint8_t>(((value / 10 % 10) << 4) | (value % 10)); }

// The plain function registered with the library; `object` is the this pointer that
// InstallPenDataHandler passes along with it.
void PenDataTrampoline(void* object, uint32_t device, uint32_t endPoint, const uint8_t* data, uint32_t length) {
  // Nothing may leave into the pad library's thread.
  try {
    static_cast<THidInputVGEncrypted*>(object)->OnHIDData(device, endPoint, data, length);
  } catch (...) {
  }
}

// Writes a chunk answer's payload at its address, lengthening the text.
void PlaceChunk(std::string& target, uint16_t address, const uint8_t* payload, uint16_t length) {
  // Chunks may come in any order; the text grows with zero bytes up to the chunk's end, so a chunk
  // at a lower address arriving later fills its place without moving data. Example: address 64
  // with 32 bytes makes the text at least 96 long.
  const std::size_t end = std::size_t(address) + length;
  if (target.size() < end) target.resize(end, '\0');
  std::memcpy(target.data() + address, payload, length);
}

}  // namespace

THidInputVGEncrypted::THidInputVGEncrypted(uint32_t VID, uint32_t PID, std::string Serial)
    : THidInputVG(VID, PID, std::move(Serial)) {}

THidInputVGEncrypted::THidInputVGEncrypted(uint32_t VID, uint32_t PID, std::string Serial, TPvPadCom& padCom)
    : THidInputVG(VID, PID, std::move(Serial), padCom) {}

// The preview is moved out under SPCS and stopped only after that lock is released, so no lock is
// held while its thread is ended.
THidInputVGEncrypted::~THidInputVGEncrypted() {
  // No handler call is running once they are removed; the preview goes after.
  RemovePenDataHandlers();
  std::unique_ptr<TSignaturePreviewVGEncrypted> preview;
  {
    std::scoped_lock hold(SPCS);
    preview = std::move(SignaturePreview);
  }
  FreePreview(std::move(preview), true);
}

// Terminate comes before Stop; the step lines are logged only from the destructor.
void THidInputVGEncrypted::FreePreview(std::unique_ptr<TSignaturePreviewVGEncrypted> preview, bool log) {
  if (!preview) return;
  preview->Terminate();
  if (log) Log("THidInputVGEncrypted.Destroy: step 3.");
  preview->Stop();
  if (log) Log("THidInputVGEncrypted.Destroy: step 4.");
}

bool THidInputVGEncrypted::Open() {
  // Handlers installed for an earlier opening are removed first, since their registration belongs
  // to the previous device handle.
  RemovePenDataHandlers();
  if (!THidInputVG::Open()) return false;
  RestartFrameTime();
  return true;
}

// FFrameTime is also written by the data handler under BioDataLock; when no globals or no lock are
// installed it is reset without one.
void THidInputVGEncrypted::RestartFrameTime() {
  DriverGlobals* g = InstalledGlobals();
  if (g != nullptr && g->BioDataLock) {
    std::scoped_lock hold(*g->BioDataLock);
    FFrameTime = 0;
  } else {
    FFrameTime = 0;
  }
}

void THidInputVGEncrypted::Close() {
  // Handlers go before the preview and before the base Close, so no pen report arrives while the
  // object is being closed.
  RemovePenDataHandlers();
  // The preview ends with the capture: its thread uses the driver's canvas and
  // record, which shut-down frees while a factory user may keep this object.
  std::unique_ptr<TSignaturePreviewVGEncrypted> preview;
  {
    std::scoped_lock hold(SPCS);
    preview = std::move(SignaturePreview);
  }
  FreePreview(std::move(preview), false);
  THidInputVG::Close();
}

void THidInputVGEncrypted::InstallPenDataHandler(uint32_t endPoint, bool receive) {
  // Only an open object installs a handler; each end point is recorded once even when installed
  // again, so RemovePenDataHandlers removes it a single time.
  if (!IsOpened()) return;
  {
    std::scoped_lock hold(m_handlerLock);
    if (std::find(FHandlerEndPoints.begin(), FHandlerEndPoints.end(), endPoint) == FHandlerEndPoints.end())
      FHandlerEndPoints.push_back(endPoint);
  }
  // The handler gets `this` as its context, which is why the destructor removes every handler
  // before the fields are destroyed.
  PadCom().SetOnDataReceivedHandler(FDevice, endPoint, TExternalOnDataReceivedHandler{&PenDataTrampoline, this});
  if (receive) PadCom().SetDataReceivingEnabled(FDevice, endPoint, true);
}

void THidInputVGEncrypted::RemovePenDataHandlers() noexcept {
  std::vector<uint32_t> endPoints;
  {
    std::scoped_lock hold(m_handlerLock);
    // The list is swapped out under m_handlerLock and removed outside it, because
    // RemoveDataHandler waits until no handler call is running.
    endPoints.swap(FHandlerEndPoints);
  }
  for (uint32_t endPoint : endPoints) RemoveDataHandler(endPoint);
}

uint16_t THidInputVGEncrypted::PayloadLength(const THIDInReport& Report) {
  // The length field is capped at kPayloadV3Size, so a bad length cannot make a parse read past
  // the payload.
  return std::min<uint16_t>(Report.Length(), THIDInReport::kPayloadV3Size);
}

bool THidInputVGEncrypted::ParseClockReport(const THIDInReport& Report) {
  // A clock answer here must have length 0 and pass the validity check before its packed-decimal
  // bytes are read.
  if (Report.Command() != 12 || Report.Length() != 0 || !IsReportValid(Report)) return false;
  return ParseClockReportNoCheck(Report);
}

bool THidInputVGEncrypted::WriteTime(const TSystemTime& Time) {
  std::scoped_lock step(FCommandLock);
  if (!IsOpened()) return false;
  PrepareCommand();
  cmd.Command() = 11;
  cmd.SetLength(7);
  uint8_t* b = cmd.Payload();
  b[0] = Bcd(Time.wSecond);
  b[1] = Bcd(Time.wMinute);
  b[2] = Bcd(Time.wHour);
  b[3] = Bcd(Time.wDayOfWeek);
  b[4] = Bcd(Time.wDay);
  b[5] = Bcd(Time.wMonth);
  // Only the year's last two digits are sent; ParseClockReportNoCheck adds 2000 back when reading.
  b[6] = Bcd(Time.wYear % 100);
  return SendFeatureCmd();
}

THidInReportKind THidInputVGEncrypted::ParseReport(const THIDInReport& Report) {
  const uint8_t* payload = Report.Payload();
  const uint16_t length = PayloadLength(Report);
  switch (Report.Command()) {
    case 17: {
      const uint8_t* b = Report.Bytes.data();
      // Four little-endian 32-bit fields at bytes 5, 9, 13 and 17, then four maker characters at
      // byte 21; the maker text ends at its first zero byte or after four characters.
      FFirmwareVersion.Major = Le32(b + 5);
      FFirmwareVersion.Minor = Le32(b + 9);
      FFirmwareVersion.Patch = Le32(b + 13);
      FFirmwareVersion.Revision = Le32(b + 17);
      std::memcpy(FFirmwareVersion.Manufacturer, b + 21, 4);
      const std::string maker(FFirmwareVersion.Manufacturer,
                              strnlen(FFirmwareVersion.Manufacturer, sizeof FFirmwareVersion.Manufacturer));
      char text[96];
      // Example: major 2, minor 1, maker AB, patch 3 and revision 4 give "2.1 AB.3.4".
      std::snprintf(text, sizeof text, "%u.%u %s.%u.%u", FFirmwareVersion.Major, FFirmwareVersion.Minor,
                    maker.c_str(), FFirmwareVersion.Patch, FFirmwareVersion.Revision);
      FFirmwareVersionString = text;
      return horkFirmwareVersionReceived;
    }
    case 18: return ParseBitmapParamReport(Report) ? horkBitmapParamReceived : horkNone;
    case 19: {
      // A zero-length answer ends the raster; data answers return no kind, so WaitForReport keeps
      // polling while the pixels are set.
      if (Report.Length() == 0) return horkBitmapReceived;
      const int width = highResBitmap.Width();
      if (width <= 0) return horkNone;
      for (uint16_t i = 0; i < length; ++i) {
        // Each payload byte is one column of eight vertical pixels, bit 0 on top, in bands of
        // eight rows. Example: with width 100, address 250 is x 50 in band 2, so its bits cover
        // rows 16 to 23, and each set bit clears that pixel to 0 on the raster ReadHighResBitmap
        // filled with 0xFF.
        const uint32_t p = uint32_t(Report.Address()) + i;
        const int x = int(p % uint32_t(width));
        const int band = int(p / uint32_t(width));
        for (int bit = 0; bit < 8; ++bit) {
          const int y = band * 8 + bit;
          // Pixels outside the raster are dropped.
          if ((payload[i] >> bit) & 1 && y < highResBitmap.Height()) highResBitmap.SetPixel(x, y, 0);
        }
      }
      return horkNone;
    }
    case 20: return horkPreliminaryDocumentHashSet;
    case 21: return horkFinalDocumentHashSet;
    case 24: {
      if (Report.Length() == 0) return horkTransferRamReceived;
      // Only the chunk at the next address is taken: a repeated answer is
      // dropped, a gap ends the read attempt (ReadTransferRam resumes).
      const std::size_t expected = std::size_t(FTransferRamStart) + FTransferRam.size();
      // Example: with start 0 and 120 bytes kept, the expected address is 120; a chunk at 60 is a
      // repeat and is skipped, while one at 180 sets the gap flag.
      if (Report.Address() == expected) {
        FTransferRam.append(reinterpret_cast<const char*>(payload), length);
      } else if (Report.Address() > expected) {
        FTransferRamGap = true;
        return horkTransferRamReceived;
      }
      return horkNone;
    }
    case 25: return horkTransferRamSent;
    case 36: return horkTransferRamCleared;
    case 39:
      // The whole status structure is copied from the payload; the plain 32-bit status is stored
      // only when the answer's length is 4, which GetStatus checks.
      std::memcpy(&PadStatus, payload, sizeof PadStatus);
      FStatusHadLength4 = Report.Length() == 4;
      if (FStatusHadLength4) ReceivedStatus = Le32(payload);
      return horkStatusReceived;
    case 40: return horkDeviceUnlocked;
    case 48:
    case 49:
    case 50: {
      if (Report.Length() == 0) {
        // A zero-length answer ends a chunked read, and the command tells which text is complete.
        return Report.Command() == 48   ? horkEncryptedAesKeyReceived
               : Report.Command() == 49 ? horkSignedDocHashReceived
                                        : horkCryptographicInfoReceived;
      }
      // Data chunks are placed by address and return no kind, so the wait continues until the
      // closing answer.
      std::string& target = Report.Command() == 48   ? FEncryptedAesKey
                            : Report.Command() == 49 ? FSignedDocHash
                                                     : FCryptographicInfo;
      PlaceChunk(target, Report.Address(), payload, length);
      return horkNone;
    }
    case 56: return horkCopyDataToRamReceived;
    // The user input is byte 3 of the answer, not part of the payload.
    case 57: UserInput = Report.Bytes[3]; return horkUserInputReceived;
    // Brightness (120) is awaited by SetBrightness like any other answer.
    case 120: return horkBrightnessSet;
    case 211: return horkFramebufDataSent;
    // Other commands fall back to the shared parser, which handles the mode, clock and
    // serial-number answers.
    default: return THidInputVG::ParseReport(Report);
  }
}

bool THidInputVGEncrypted::ParseBitmapParamReport(const THIDInReport& Report) {
  if (Report.Command() != 18) return false;
  const uint8_t* b = Report.Bytes.data();
  // Three little-endian 16-bit values from byte 7 on, stored in the order of TBitmapParam's
  // fields.
  FReceivedBitmapParam = {Le16(b + 7), Le16(b + 9), Le16(b + 11)};
  return true;
}

bool THidInputVGEncrypted::SendModeCommand(uint8_t param, const char* failure) {
  std::scoped_lock step(FCommandLock);
  // Each mode change waits up to 250 ms for the mode answer; on failure the given text is logged.
  if (SendCmd(1, param) && WaitForReport(horkModeSet, 250)) return true;
  Log(failure);
  return false;
}

bool THidInputVGEncrypted::SetMode(THidMode Mode) {
  std::scoped_lock step(FCommandLock);
  // Data receiving is set for the mode first, before the open check and before any mode command.
  EnableDataReceiving(Mode);
  if (!IsOpened()) return false;
  switch (Mode) {
    case hmStandBy:
      return SendModeCommand(1, "THidInputVGEncrypted.SetMode: HID_CMD_SET_PAD_MODE (standby) failed.");
    case hmSign: {
      bool showBitmap = false;
      std::unique_ptr<TSignaturePreviewVGEncrypted> replaced;
      {
        std::scoped_lock hold(SPCS);
        // A preview of another class is terminated and moved out under SPCS, then stopped after
        // the lock is released; a preview of the right class is reinitialized instead of made
        // again.
        if (SignaturePreview && SignaturePreview->PreviewClass() != pcVGV2) {
          SignaturePreview->Terminate();
          replaced = std::move(SignaturePreview);
        }
        if (SignaturePreview)
          SignaturePreview->Reinitialize();
        else if (DriverGlobals* g = InstalledGlobals())
          SignaturePreview = TSignaturePreviewVGV2::Make(*g);
        // The flag set by LcdPrepareSignature is used once: exchange reads and clears it, so the
        // next signing starts without the bitmap unless it is prepared again.
        showBitmap = std::exchange(FShowBitmapOnSign, false);
      }
      FreePreview(std::move(replaced), false);
      return SendModeCommand(showBitmap ? 4 : 0,
                             "THidInputVGEncrypted.SetMode: HID_CMD_SET_PAD_MODE (signature) failed.");
    }
    case hmPrepareSignature:
      return SendModeCommand(
          3, "THidInputVGEncrypted.SetMode: HID_CMD_SET_PAD_MODE (signature bmp prepare) failed.");
    default: return THidInputVG::SetMode(Mode);
  }
}

bool THidInputVGEncrypted::QueryFirmwareVersion(THidInputVGEncryptedFirmwareVersion& Data) {
  std::scoped_lock step(FCommandLock);
  if (!IsOpened()) return false;
  PrepareCommand();
  if (!SendCmd(17, 0) || !WaitForReport(horkFirmwareVersionReceived, 250)) return false;
  Data = FFirmwareVersion;
  return true;
}

std::string THidInputVGEncrypted::QueryFirmwareVersionString() {
  std::scoped_lock step(FCommandLock);
  THidInputVGEncryptedFirmwareVersion version{};
  // The text is returned only when the query succeeded; otherwise the result is empty.
  return QueryFirmwareVersion(version) ? FFirmwareVersionString : std::string();
}

bool THidInputVGEncrypted::ReadBitmapParam(uint32_t Timeout, TBitmapParam& BitmapParam) {
  std::scoped_lock step(FCommandLock);
  if (!SendCmd(18, 0) || !WaitForReport(horkBitmapParamReceived, Timeout)) return false;
  BitmapParam = FReceivedBitmapParam;
  return true;
}

const uint8_t* THidInputVGEncrypted::ReadHighResBitmap(uint32_t Timeout, int typeOfPic, uint32_t& LenOfImage) {
  std::scoped_lock step(FCommandLock);
  LenOfImage = 0;
  TBitmapParam param;
  if (!IsOpened() || !ReadBitmapParam(1000, param)) return nullptr;
  // Width and height must be non-zero and at most kMaxBitmapSide before the raster is allocated.
  if (param.Width == 0 || param.Height == 0 || param.Width > kMaxBitmapSide || param.Height > kMaxBitmapSide)
    return nullptr;
  highResBitmap = TBitmap(param.Width, param.Height, 1);
  for (int y = 0; y < highResBitmap.Height(); ++y)
    std::fill(highResBitmap.Row(y), highResBitmap.Row(y) + highResBitmap.Stride(), uint8_t{0xFF});
  // One bit per pixel, rounded up: 100 x 50 needs (5000 + 7) / 8 = 625 bytes.
  ExpectedBitmapDataSize = (uint32_t(param.Width) * param.Height + 7) / 8;
  Log("THidInputVGEncrypted.ReadHighResBitmap: W = " + std::to_string(param.Width) +
      ", H = " + std::to_string(param.Height) +
      ", ExpectedBitmapDataSize = " + std::to_string(ExpectedBitmapDataSize));
  // ParseReport fills the raster from the data answers while WaitForReport polls, and the
  // zero-length answer ends the wait.
  if (!SendCmd(19, 0) || !WaitForReport(horkBitmapReceived, Timeout)) return nullptr;
  Log("THidInputVGEncrypted.ReadHighResBitmap: data received.");
  FHighResImage.clear();
  std::optional<std::string> stream = platform::BitmapToStream(typeOfPic, highResBitmap);
  if (!stream || stream->empty()) return nullptr;
  FHighResImage = std::move(*stream);
  LenOfImage = static_cast<uint32_t>(FHighResImage.size());
  // The pointer is into FHighResImage and stays valid until the next call clears or replaces it.
  return reinterpret_cast<const uint8_t*>(FHighResImage.data());
}

bool THidInputVGEncrypted::SendHash(uint8_t command, const uint8_t* Hash, uint32_t Size, uint32_t timeout) {
  std::scoped_lock step(FCommandLock);
  // A hash must be exactly 32 bytes long and present.
  if (!IsOpened() || Size != 32 || Hash == nullptr) {
    Log("THidInputVGEncrypted.SetDeviceDocumentHash: initial conditions are not met.");
    return false;
  }
  PrepareCommand();
  cmd.Command() = command;
  cmd.SetLength(static_cast<uint16_t>(Size));
  std::memcpy(cmd.Payload(), Hash, Size);
  // Command 20 waits for the preliminary answer and any other command for the final one; the two
  // callers pass 20 and 21.
  const THidInReportKind kind = command == 20 ? horkPreliminaryDocumentHashSet : horkFinalDocumentHashSet;
  if (SendFeatureCmd() && WaitForReport(kind, timeout)) return true;
  char line[96];
  std::snprintf(line, sizeof line, "THidInputVGEncrypted.SetDeviceDocumentHash: timed out (%u).", timeout);
  Log(line);
  return false;
}

bool THidInputVGEncrypted::SetPreliminaryDocumentHash(const uint8_t* Hash, uint32_t Size) {
  return SendHash(20, Hash, Size, 1000);
}

bool THidInputVGEncrypted::SetFinalDocumentHash(const uint8_t* Hash, uint32_t Size) {
  return SendHash(21, Hash, Size, 60000);
}

bool THidInputVGEncrypted::SetAdminKey(const uint8_t* Key, uint32_t Size) {
  std::scoped_lock step(FCommandLock);
  if (!IsOpened() || Size != 32 || Key == nullptr) return false;
  PrepareCommand();
  cmd.Command() = 22;
  cmd.SetLength(32);
  std::memcpy(cmd.Payload(), Key, 32);
  return SendFeatureCmd();
}

std::string THidInputVGEncrypted::ReadTransferRam(uint16_t Address) {
  std::scoped_lock step(FCommandLock);
  // The read collects into FTransferRam starting at Address, and ParseReport appends only the
  // chunks that continue it.
  FTransferRam.clear();
  FTransferRamStart = Address;
  uint32_t address = Address;
  for (;;) {
    if (!IsOpened() || Gone()) return {};
    PrepareCommand();
    cmd.Command() = 24;
    // Bytes 2 and 3 carry the start address, low byte first.
    cmd.Bytes[2] = static_cast<uint8_t>(address);
    cmd.Bytes[3] = static_cast<uint8_t>(address >> 8);
    FTransferRamGap = false;
    if (SendFeatureCmd() && WaitForReport(horkTransferRamReceived, kTransferRamTimeoutMs) && !FTransferRamGap)
      return FTransferRam;
    if (FTransferRamGap) Log("THidInputVGEncrypted.ReadTransferRam: chunk out of order.");
    // FRamReadAttempts is not reset here; it counts across reads until a CopyDataToRam succeeds,
    // so the restarts are bounded by kMaxRamReadRestarts.
    if (++FRamReadAttempts > kMaxRamReadRestarts || Gone()) return {};
    // Example: a read from 0 that kept 300 bytes before the gap resumes at 300, the same address
    // ParseReport then expects.
    Log("THidInputVGEncrypted.ReadTransferRam: restarting from " + std::to_string(FTransferRam.size()));
    platform::Sleep(100);
    // The resumed data is appended behind what arrived.
    address = static_cast<uint32_t>(Address + FTransferRam.size());
  }
}

bool THidInputVGEncrypted::CopyDataToRam(uint8_t dataId) {
  std::scoped_lock step(FCommandLock);
  if (SendCmd(56, dataId) && WaitForReport(horkCopyDataToRamReceived, 1000)) {
    // A successful copy resets the restart count that ReadTransferRam uses.
    FRamReadAttempts = 0;
    return true;
  }
  Log("THidInputVGEncrypted.CopyDataToRam: failed.");
  return false;
}

std::string THidInputVGEncrypted::ReadRamData(uint8_t dataId) {
  std::scoped_lock step(FCommandLock);
  if (!CopyDataToRam(dataId)) return {};
  return ReadTransferRam(0);
}

std::string THidInputVGEncrypted::GetEncryptedAesKey() {
  std::scoped_lock step(FCommandLock);
  // The transfer RAM is cleared first; the key is then copied into it and read back from address
  // 0.
  if (!SendCmd(36, 0) || !WaitForReport(horkTransferRamCleared, 250)) {
    Log("THidInputVGEncrypted.GetEncryptedAesKey: clear ram failed.");
    return {};
  }
  return ReadRamData(0);
}

uint32_t THidInputVGEncrypted::GetStatus() {
  std::scoped_lock step(FCommandLock);
  FStatusHadLength4 = false;
  // 0 stands for failure, including an answer whose length was not 4; the flag is cleared before
  // sending so that an earlier answer's flag cannot pass.
  if (!SendCmd(39, 0) || !WaitForReport(horkStatusReceived, 250) || !FStatusHadLength4) return 0;
  return ReceivedStatus;
}

const TPadStatus* THidInputVGEncrypted::GetStatusNew() {
  std::scoped_lock step(FCommandLock);
  if (!SendCmd(39, 0) || !WaitForReport(horkStatusReceived, 250)) return nullptr;
  // The pointer is to the member PadStatus, which the next status answer overwrites.
  return &PadStatus;
}

uint8_t THidInputVGEncrypted::GetUserInput() {
  std::scoped_lock step(FCommandLock);
  // 255 stands for no answer.
  if (!SendCmd(57, 0) || !WaitForReport(horkUserInputReceived, 250)) return 255;
  return UserInput;
}

bool THidInputVGEncrypted::Unlock(const std::string& Key) {
  std::scoped_lock step(FCommandLock);
  if (!IsOpened()) return false;
  PrepareCommand();
  // A key longer than 32 bytes is cut to its first 32.
  const std::size_t n = std::min<std::size_t>(Key.size(), 32);
  cmd.Command() = 40;
  cmd.SetLength(static_cast<uint16_t>(n));
  std::memcpy(cmd.Payload(), Key.data(), n);
  return SendFeatureCmd() && WaitForReport(horkDeviceUnlocked, 250);
}

bool THidInputVGEncrypted::CreateSignatureRectangle(uint16_t X, uint16_t Y, uint16_t Width, uint16_t Height,
                                                    uint32_t Color) {
  std::scoped_lock step(FCommandLock);
  bool ok = false;
  if (IsOpened()) {
    PrepareCommand();
    cmd.Command() = 101;
    uint8_t* b = cmd.Bytes.data();
    // Four 16-bit values at bytes 2 to 9, low byte first, then the 32-bit colour at bytes 10 to
    // 13.
    const uint16_t values[4] = {X, Y, Width, Height};
    for (int i = 0; i < 4; ++i) {
      b[2 + 2 * i] = static_cast<uint8_t>(values[i]);
      b[3 + 2 * i] = static_cast<uint8_t>(values[i] >> 8);
    }
    for (int i = 0; i < 4; ++i) b[10 + i] = static_cast<uint8_t>(Color >> (8 * i));
    ok = SendFeatureCmd() && WaitForReport(horkSignatureRectangleCreated, 250);
  }
  if (!ok) Log("THidInputVGEncrypted.CreateSignatureRectangle: failed.");
  return ok;
}

bool THidInputVGEncrypted::SetBrightness(uint8_t Brightness) {
  std::scoped_lock step(FCommandLock);
  return SendCmd(120, Brightness) && WaitForReport(horkBrightnessSet, 2000);
}

bool THidInputVGEncrypted::WriteBitmapData(uint16_t Address, uint32_t Size, const uint8_t* BitmapData,
                                           uint8_t WriteMode) {
  ProfilerScope profile("THidInputVGEncrypted.WriteBitmapData");
  std::scoped_lock step(FCommandLock);
  if (!IsOpened()) return false;
  PrepareCommand();
  // At most 57 data bytes from byte 8 on; byte 6 carries the length actually sent.
  const uint32_t size = std::min<uint32_t>(Size, 57);
  cmd.Command() = 211;
  cmd.Bytes[2] = static_cast<uint8_t>(Address);
  cmd.Bytes[3] = static_cast<uint8_t>(Address >> 8);
  cmd.Bytes[6] = static_cast<uint8_t>(size);
  cmd.Bytes[7] = WriteMode;
  if (BitmapData != nullptr) std::memcpy(cmd.Bytes.data() + 8, BitmapData, size);
  const bool sent = SendFeatureCmd();
  WaitForReport(horkFramebufDataSent, 250);  // the answer is not needed
  return sent;
}

bool THidInputVGEncrypted::LcdWriteFrameBuffer(uint16_t address, uint16_t size, const uint8_t* data,
                                               uint8_t writeMode) {
  // Sizes above kMaxFrameBytes are refused before WriteBitmapData caps what is sent.
  if (size > kMaxFrameBytes) return false;
  return WriteBitmapData(address, size, data, writeMode);
}

bool THidInputVGEncrypted::LcdPrepareSignature(bool showOnSign) {
  // The prepare-mode command goes first; the flag is set under SPCS whatever its outcome, for
  // SetMode(hmSign) to read.
  const bool prepared = SetMode(hmPrepareSignature);
  if (showOnSign) {
    std::scoped_lock hold(SPCS);
    FShowBitmapOnSign = true;
  }
  return prepared;
}

void THidInputVGEncrypted::OnHIDData(uint32_t p_device, uint32_t /*p_endPointId*/, const uint8_t* p_data,
                                     uint32_t p_dataLength) {
  // Reports are taken only for the current device handle.
  if (p_device != FDevice) return;
  if (p_data == nullptr || p_dataLength < THIDReport03::kSize) {
    Log("THidInputVGEncrypted.OnHIDData: too short report received, size = " + std::to_string(p_dataLength));
    return;
  }
  try {
    LogInputReport(p_data, p_dataLength);
    // Each report carries two samples, so the frame count goes up by two.
    FTotalFrames += 2;
    const THIDReport03 report = THIDReport03::From(p_data);
    CountFrameNumber(report.PacketCounter);
    DriverGlobals& g = Globals();
    const auto& p = report.Point;
    // A report whose two points are all zero is empty: it only moves FFrameTime on by 4, as its
    // two frames would have, so later frames keep their times.
    const bool pen = p[0].ZPressure || p[0].XPos || p[0].YPos || p[1].ZPressure || p[1].XPos || p[1].YPos;
    if (pen) {
      {
        // The pen moves: the pad's raster is not complete until two new cycles began.
        std::scoped_lock hold(SPCS);
        if (SignaturePreview) SignaturePreview->PenDataArrived();
      }
      // Acquire pairs with the release store in SetPenDecryption, so a decryption set on another
      // thread is seen complete.
      THidPenDecryption* decryption = FPenDecryption.load(std::memory_order_acquire);
      if (decryption == nullptr) {
        AddPenFrames(report, nullptr);
      } else {
        std::scoped_lock held(FHeldLock);
        TakePenReport(*decryption, p_data, report);
      }
    } else {
      std::scoped_lock hold(*g.BioDataLock);
      FFrameTime += 4;
    }
    {
      // The report as received: its fragment and its cycle start.
      std::scoped_lock hold(SPCS);
      if (SignaturePreview) SignaturePreview->AddFrame(report);
    }
  } catch (const std::exception& e) {
    Log(std::string("THidInputVGEncrypted.OnHIDData: exception. ") + e.what());
    // Rethrown after logging; PenDataTrampoline swallows it so that nothing reaches the library's
    // thread.
    throw;
  }
}

void THidInputVGEncrypted::AddPenFrames(const THIDReport03& report, const uint32_t* timeCode) {
  DriverGlobals& g = Globals();
  const auto& p = report.Point;
  for (int i = 0; i < 2; ++i) {
    // Each sample gets a number that wraps at a byte: packet counter 200 gives 400 % 256 = 144 and
    // 145.
    TDataFrameEx frame{p[i].XPos, p[i].YPos, p[i].ZPressure, (2u * report.PacketCounter + unsigned(i)) % 256u,
                       p[i].LineNum, 0};
    {
      std::scoped_lock hold(*g.BioDataLock);
      if (timeCode != nullptr) {
        // Held reports keep the time taken when they were held: a base of 80 gives 80 and 82.
        frame.timeCode = *timeCode + 2u * unsigned(i);
      } else {
        // Live samples take the running time and move it on by 2 each.
        frame.timeCode = FFrameTime;
        FFrameTime += 2;
      }
      if (g.globBioData) g.globBioData->AddInputFrame(frame);
    }
    if (g.globSignFinishedHandler) g.globSignFinishedHandler->DataReceived(24);
  }
}

void THidInputVGEncrypted::TakePenReport(THidPenDecryption& decryption, const uint8_t* data,
                                         const THIDReport03& report) {
  // Any state other than Hold empties the queue first, so earlier reports are recorded before this
  // one and keep their order.
  THidPenAction action = decryption.PenReportAction();
  if (action != THidPenAction::Hold && !FHeld.empty()) FlushHeldPenReports(decryption, action);
  if (action == THidPenAction::Decrypt) {
    // Decrypted samples stay on this stack; the report as received goes on
    // to the preview (its raster fragment is plain).
    uint8_t copy[THIDReport03::kSize];
    if (decryption.DecryptPenReport(data, copy)) {
      AddPenFrames(THIDReport03::From(copy), nullptr);
      return;
    }
    // The key went since the question (a capture start reset it).
    action = decryption.PenReportAction() == THidPenAction::Hold ? THidPenAction::Hold : THidPenAction::Pass;
  }
  if (action == THidPenAction::Hold) {
    HoldPenReport(data);
    return;
  }
  AddPenFrames(report, nullptr);
}

void THidInputVGEncrypted::HoldPenReport(const uint8_t* data) {
  // The report's time is taken now, as if its frames were added now, so the
  // empty reports that pass meanwhile keep their places.
  uint32_t timeCode = 0;
  {
    std::scoped_lock hold(*Globals().BioDataLock);
    timeCode = FFrameTime;
    FFrameTime += 4;
  }
  // Beyond kMaxHeldPenReports the report is dropped after its time was taken; only the first drop
  // is logged.
  if (FHeld.size() >= kMaxHeldPenReports) {
    if (FHeldCounts.Dropped++ == 0)
      Log("THidInputVGEncrypted.OnHIDData: more than " + std::to_string(kMaxHeldPenReports) +
          " pen reports came before the data key; the later ones are dropped.");
    return;
  }
  // Room for 64 reports is set aside on the first hold.
  if (FHeld.capacity() == 0) FHeld.reserve(64);
  THeldPenReport& held = FHeld.emplace_back();
  std::memcpy(held.Bytes.data(), data, held.Bytes.size());
  held.TimeCode = timeCode;
}

void THidInputVGEncrypted::FlushHeldPenReports(THidPenDecryption& decryption, THidPenAction action) {
  std::vector<THeldPenReport> held;
  // FHeld is empty from here on, whatever the loop does with the reports taken out.
  held.swap(FHeld);
  std::size_t dropped = 0;
  for (const THeldPenReport& r : held) {
    uint8_t copy[THIDReport03::kSize];
    // With Pass, every held report is dropped, since its samples cannot be read.
    if (action == THidPenAction::Decrypt && decryption.DecryptPenReport(r.Bytes.data(), copy)) {
      AddPenFrames(THIDReport03::From(copy), &r.TimeCode);
      ++FHeldCounts.Recorded;
    } else {
      ++dropped;
    }
  }
  // Undecrypted samples would be garbage frames: without a key they go.
  if (dropped != 0)
    Log("THidInputVGEncrypted.OnHIDData: " + std::to_string(dropped) +
        " pen reports held for the data key are dropped.");
}

void THidInputVGEncrypted::SetPenDecryption(THidPenDecryption* decryption) {
  // Under FHeldLock the queue cannot change while the handler holds or flushes; a new or removed
  // decryption drops whatever was held and zeroes the counts.
  std::scoped_lock held(FHeldLock);
  FPenDecryption.store(decryption, std::memory_order_release);
  if (!FHeld.empty())
    Log("THidInputVGEncrypted.OnHIDData: " + std::to_string(FHeld.size()) +
        " pen reports held for the data key are dropped.");
  FHeld.clear();
  FHeldCounts = {};
}

THidInputVGEncrypted::THeldPenRelease THidInputVGEncrypted::ReleaseHeldPenReports() {
  std::scoped_lock held(FHeldLock);
  THidPenDecryption* decryption = FPenDecryption.load(std::memory_order_acquire);
  // Without a decryption nothing can be read, so the queue is cleared and zero counts are
  // returned.
  if (decryption == nullptr) {
    FHeld.clear();
    return {};
  }
  const THidPenAction action = decryption->PenReportAction();
  if (action != THidPenAction::Hold && !FHeld.empty()) FlushHeldPenReports(*decryption, action);
  // The handler may have recorded them already, at the first report after the key.
  Log("THidInputVGEncrypted.ReleaseHeldPenReports: " + std::to_string(FHeldCounts.Recorded) +
      " held pen reports recorded.");
  // The counts cover the time since the last SetPenDecryption, including reports the handler
  // already flushed.
  return FHeldCounts;
}

std::size_t THidInputVGEncrypted::HeldPenReports() {
  std::scoped_lock held(FHeldLock);
  return FHeld.size();
}

}  // namespace pvpad
