/*
 * Extends the multi-interface encrypted pad with display work: mode changes with button polling,
 * reading files from the pad through its transfer RAM, a per-serial resource cache, and showing
 * page or foreground images by filling the pad's RAM buffer and reloading a bitmap from it. Each
 * public command takes FCommandLock, fills the shared cmd buffer with BeginCommand, then sends and
 * waits with FinishCommand. ParseReport turns the answers into report kinds and stores file info
 * and free RAM for the waiting caller. TModeRestore guards calls that switch modes on the way and
 * puts standby or view mode back afterwards, while an owned poll thread watches buttons in view
 * and dialog modes.
 */
#include "devices/hid/HidInputVGTinzelMBase.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <exception>
#include <utility>

#include "base/Log.h"
#include "base/Profiler.h"
#include "base/ShortString.h"
#include "devices/display/DeviceResources.h"
#include "devices/display/RunLengthImage.h"
#include "devices/hid/HidButtonPollThread.h"
#include "devices/hid/HidClassTable.h"
#include "model/ModelTable.h"
#include "platform/Time.h"
#include "state/DriverGlobals.h"

namespace pvpad {

namespace {

// Formats only when logging is on, into 320 bytes; longer lines are cut.
template <class... A>
void ColourLog(const char* format, A... args) {
  if (!LogEnabled()) return;
  char line[320];
  std::snprintf(line, sizeof line, format, args...);
  Log(line);
}

// Reads little-endian: bytes 01 02 00 00 give 0x0201 = 513.
uint32_t ColourLe32(const uint8_t* b) {
  return uint32_t(b[0]) | (uint32_t(b[1]) << 8) | (uint32_t(b[2]) << 16) | (uint32_t(b[3]) << 24);
}

// A kind missing from the model table yields product id 0.
uint32_t ColourProductId(TDeviceKind kind) {
  const auto row = FindModelByKind(kind);
  return row ? row->ProductId : 0;
}

// The status mode a requested mode shows.
uint8_t ExpectedStatusMode(THidMode mode) {
  // Modes not listed, such as hmSign or hmDialog, map to kStatusNone.
  switch (mode) {
    case hmStandBy: return THidInputVGTinzelMBase::kStatusStandBy;
    case hmViewDoc:
    case hmViewDocSign: return THidInputVGTinzelMBase::kStatusView;
    case hmConfiguration:
    case hmConfigurationTransparent:
    case hmConfigurationNoHourglass: return THidInputVGTinzelMBase::kStatusConfiguration;
    default: return THidInputVGTinzelMBase::kStatusNone;
  }
}

// Button polling runs only in the two view modes and dialog mode.
bool PollsButtons(THidMode mode) { return mode == hmViewDoc || mode == hmViewDocSign || mode == hmDialog; }
bool IsConfigurationMode(THidMode mode) {
  return mode == hmConfiguration || mode == hmConfigurationTransparent || mode == hmConfigurationNoHourglass;
}

// Cuts a name to at most kNameLength bytes; shorter names pass whole.
std::string_view NameCut(std::string_view name) {
  return name.substr(0, std::min(name.size(), THidInputVGTinzelMBase::kNameLength));
}

}  // namespace

THidInputVGTinzelMBase::THidInputVGTinzelMBase(uint32_t VID, uint32_t PID, std::string Serial)
    : THidInputVGEncryptedM(VID, PID, std::move(Serial)) {
  Log("THidInputVGTinzelMBase.Create: entering.");
  Log("THidInputVGTinzelMBase.Create: step 1.");
  // The poll thread is bound to this object, so the destructor ends it before any member goes.
  FPollThread = std::make_unique<THidInputVGTinzelMBase_ButtonPollThread>(*this);
  Log("THidInputVGTinzelMBase.Create: exiting.");
}

THidInputVGTinzelMBase::THidInputVGTinzelMBase(uint32_t VID, uint32_t PID, std::string Serial, TPvPadCom& padCom)
    : THidInputVGEncryptedM(VID, PID, std::move(Serial), padCom) {
  Log("THidInputVGTinzelMBase.Create: entering.");
  Log("THidInputVGTinzelMBase.Create: step 1.");
  FPollThread = std::make_unique<THidInputVGTinzelMBase_ButtonPollThread>(*this);
  Log("THidInputVGTinzelMBase.Create: exiting.");
}

THidInputVGTinzelMBase::~THidInputVGTinzelMBase() {
  // The poll thread calls this object: it ends before any part of it goes.
  if (FPollThread) FPollThread->Terminate();
  FPollThread.reset();
}

// FButtonPollOn is true only when enabling with a thread present, and ParseReport reads it to
// decide whether to keep pressed buttons. Without a thread this returns false.
bool THidInputVGTinzelMBase::EnableButtonPoll(bool Enabled) {
  FButtonPollOn = Enabled && FPollThread;
  return FPollThread && FPollThread->Enable(Enabled);
}

// Delegates to the poll thread's WaitForCallEnd; without a thread it does nothing.
void THidInputVGTinzelMBase::WaitForButtonCallbacks() {
  if (FPollThread) FPollThread->WaitForCallEnd();
}

// Prefers the serial the pad reported and falls back to the construction serial only while that is
// empty; the resource cache and runtime parameters are keyed by this value.
std::string THidInputVGTinzelMBase::ResourceSerial() const {
  return ReportedSerial().empty() ? Serial() : ReportedSerial();
}

// Resets cmd through PrepareCommand before setting the code, so each command fills only the bytes
// it needs.
void THidInputVGTinzelMBase::BeginCommand(uint8_t command) {
  PrepareCommand();
  cmd.Command() = command;
}

// True only when the feature report is sent and the awaited kind arrives within timeout ms; a
// refusal parses as horkNone, which is not the awaited kind.
bool THidInputVGTinzelMBase::FinishCommand(THidInReportKind kind, uint32_t timeout) {
  return SendFeatureCmd() && WaitForReport(kind, timeout);
}

// Copies at most kNameLength bytes of the name, starting at byte at; bytes after a shorter name
// keep what PrepareCommand left there.
void THidInputVGTinzelMBase::PutName(std::size_t at, std::string_view name) {
  const std::string_view cut = NameCut(name);
  std::memcpy(cmd.Bytes.data() + at, cut.data(), cut.size());
}

// Scope guard for calls that switch modes on the way; only the outermost guard on an object acts.
// At its start it records the status mode and the count of mode commands. At its end, if a mode
// command was sent since and the pad is still there, it sets standby or view mode again, using the
// last view sub-mode. Other earlier modes, or a status that could not be read, are not restored.
// For example, GetRamFreeSpace in view mode switches to configuration, sends command 80, and the
// guard switches back to hmViewDoc.
class THidInputVGTinzelMBase::TModeRestore {
 public:
  // The depth counts nested guards; inner ones take no snapshot and restore nothing.
  explicit TModeRestore(THidInputVGTinzelMBase& pad) : FPad(pad), FOuter(pad.FModeRestoreDepth++ == 0) {
    if (!FOuter) return;
    FSent = pad.FModeCommandsSent;
    try {
      const TPadStatus* status = pad.GetStatusNew();
      FBefore = status ? status->Mode : kStatusNone;
    } catch (const std::exception& e) {
      Log(std::string("THidInputVGTinzelMBase: no status before the mode switch. ") + e.what());
    }
  }
  ~TModeRestore() {
    --FPad.FModeRestoreDepth;
    // An unchanged FModeCommandsSent means nothing switched, so nothing is restored.
    if (!FOuter || FPad.FModeCommandsSent == FSent || FPad.Gone()) return;
    try {
      if (FBefore == kStatusStandBy)
        FPad.SetMode(hmStandBy);
      else if (FBefore == kStatusView)
        FPad.SetMode(FPad.FLastViewSubMode ? hmViewDocSign : hmViewDoc);
    } catch (const std::exception& e) {
      Log(std::string("THidInputVGTinzelMBase: the earlier mode was not set again. ") + e.what());
    }
  }
  TModeRestore(const TModeRestore&) = delete;
  TModeRestore& operator=(const TModeRestore&) = delete;
  uint8_t Before() const { return FBefore; }

 private:
  THidInputVGTinzelMBase& FPad;
  const bool FOuter;
  uint8_t FBefore = kStatusNone;
  uint64_t FSent = 0;
};

// The counter rises before sending, so even a failed mode command makes an enclosing TModeRestore
// put the earlier mode back. Command 1 carries mode in byte 2 and subMode in byte 3.
bool THidInputVGTinzelMBase::SetModeCommand(uint8_t mode, uint8_t subMode, uint32_t timeout, const char* failure) {
  ++FModeCommandsSent;
  BeginCommand(1);
  cmd.Bytes[2] = mode;
  cmd.Bytes[3] = subMode;
  if (FinishCommand(horkModeSet, timeout)) return true;
  Log(failure);
  return false;
}

// Stops button polling, and drops a held button, before switching when the new mode calls for it;
// polling restarts only after a successful switch to a view or dialog mode. hmSign and the
// remaining modes go to the parent, with the pen handlers already set for sign by SetDataHandler.
bool THidInputVGTinzelMBase::SetMode(THidMode Mode) {
  ProfilerScope profile("THidInputVGTinzelMBase.SetMode");
  std::scoped_lock step(FCommandLock);
  if (!IsOpened()) return false;
  SetDataHandler(Mode == hmSign);
  if (!PollsButtons(Mode)) EnableButtonPoll(false);
  // A kept press belongs to the view it was made in: gone once the pad
  // leaves it, kept across a configuration round trip that comes back.
  if (!PollsButtons(Mode) && !IsConfigurationMode(Mode)) FHeldButton = 0;
  bool result = false;
  switch (Mode) {
    case hmViewDoc:
    case hmViewDocSign:
      FLastViewSubMode = Mode == hmViewDocSign ? 1 : 0;
      result = SetModeCommand(kStatusView, FLastViewSubMode, 250,
                              "THidInputVGTinzelMBase.SetMode: HID_CMD_SET_PAD_MODE (ViewDoc/ViewDocSign) failed.");
      break;
    case hmConfiguration:
    case hmConfigurationTransparent:
    case hmConfigurationNoHourglass: {
      // Configuration, transparent and no-hourglass map to sub-modes 0, 1 and 2.
      const uint8_t subMode = Mode == hmConfiguration ? 0 : Mode == hmConfigurationTransparent ? 1 : 2;
      Log("THidInputVGTinzelMBase.SetMode: HID_CMD_SET_PAD_MODE setting configuration mode 7, parameter = " +
          std::to_string(subMode));
      result = SetModeCommand(kStatusConfiguration, subMode, 1000,
                              "THidInputVGTinzelMBase.SetMode: HID_CMD_SET_PAD_MODE (configuration) failed.");
      break;
    }
    case hmDialog:
      result = SetModeCommand(kStatusDialog, 0, 250,
                              "THidInputVGTinzelMBase.SetMode: HID_CMD_SET_PAD_MODE (dialog) failed.");
      break;
    default: result = THidInputVGEncryptedM::SetMode(Mode); break;
  }
  if (result && PollsButtons(Mode)) EnableButtonPoll(true);
  return result;
}

// Returns at once when the status already shows the expected mode. Otherwise it sets the mode and
// re-reads the status without pause until it matches, the pad is gone, or Timeout ms pass. For
// modes that map to kStatusNone, the status must show kStatusNone.
bool THidInputVGTinzelMBase::QuerySetMode(THidMode Mode, uint32_t Timeout) {
  std::scoped_lock step(FCommandLock);
  const uint8_t expected = ExpectedStatusMode(Mode);
  if (const TPadStatus* status = GetStatusNew(); status && status->Mode == expected) return true;
  if (!SetMode(Mode)) {
    Log("THidInputVGTinzelMBase.QuerySetMode: SetMode failed.");
    return false;
  }
  const uint32_t start = platform::TickCount();
  for (;;) {
    if (const TPadStatus* status = GetStatusNew(); status && status->Mode == expected) return true;
    // A pad that went away never changes: no use asking it for the rest of the time.
    if (Gone() || platform::TickCount() - start >= Timeout) break;
  }
  ColourLog("THidInputVGTinzelMBase.QuerySetMode: pad failed to change mode within %u millisecond(s).",
            unsigned(Timeout));
  return false;
}

// Maps each answer to the report kind a waiting command expects and keeps the values it carries:
// file size and id for 64, free RAM for 80, and a held button for status reports.
THidInReportKind THidInputVGTinzelMBase::ParseReport(const THIDInReport& Report) {
  const uint8_t* b = Report.Bytes.data();
  // Byte 2 carries the pad's result: 0 yields the kind, and anything else yields horkNone so the
  // waiter does not see success.
  const auto refusable = [&](THidInReportKind kind, const char* name) {
    if (b[2] == 0) {
      ColourLog("THidInputVGTinzelMBase.ParseReport: %s succeeded.", name);
      return kind;
    }
    ColourLog("THidInputVGTinzelMBase.ParseReport: %s failed (%u).", name, unsigned(b[2]));
    return horkNone;
  };
  switch (Report.Command()) {
    case 54: return horkRamToBufferCopied;
    case 58: return refusable(horkFileOpened, "HID_CMD_FILE_OPEN");
    case 59: return horkFileClosed;
    case 62: return refusable(horkFileToRamCopied, "HID_CMD_COPY_FILE_TO_RAM");
    case 64:
      // A refused file-info answer zeroes both values, so later reads of FFileSize and FFileId see
      // 0.
      if (b[2] != 0) {
        FFileSize = FFileId = 0;
        return horkNone;
      }
      // The size comes from bytes 3 to 6 and the id from bytes 7 to 10, both little-endian.
      FFileSize = ColourLe32(b + 3);
      FFileId = ColourLe32(b + 7);
      return horkFileInfoReceived;
    case 70: return horkPageNumberStrSet;
    // A refusal stores 0 but still yields the kind, so GetRamFreeSpace succeeds with 0.
    case 80: FReceivedRamFreeSpace = b[2] == 0 ? ColourLe32(b + 3) : 0; return horkRamFreeSpaceReceived;
    case 100: return horkBitmapFromBufferReloaded;
    case 101: return horkSignatureRectangleCreated;
    case 212: return horkButtonEnabledStateSet;
    case 220: return ParseDialogReport(Report);
    case 39: {
      const THidInReportKind kind = THidInputVGEncryptedM::ParseReport(Report);
      // A press in a status report is kept only while polling is on; a status without a press
      // leaves the kept one in place.
      if (kind == horkStatusReceived && PadStatus.ButtonEvent != 0 && FButtonPollOn) FHeldButton = PadStatus.ButtonEvent;
      return kind;
    }
    default: return THidInputVGEncryptedM::ParseReport(Report);
  }
}

bool THidInputVGTinzelMBase::ParseBitmapParamReport(const THIDInReport& Report) {
  if (Report.Command() != 18) return false;
  FReceivedBitmapParam = {Report.Address(), Report.Length(), 0};
  return true;
}

// The name goes from byte 2 and the mode character into byte 22; the call succeeds when the pad
// answers 58 with result 0 within 250 ms.
bool THidInputVGTinzelMBase::OpenFile(std::string_view Name, char Mode) {
  std::scoped_lock step(FCommandLock);
  if (!IsOpened()) return false;
  BeginCommand(58);
  PutName(2, Name);
  cmd.Bytes[22] = static_cast<uint8_t>(Mode);
  if (FinishCommand(horkFileOpened, 250)) return true;
  const std::string name(Name);
  ColourLog("THidInputVGTinzelMBase.OpenFile('%s', '%c'): failed.", name.c_str(), Mode);
  return false;
}

bool THidInputVGTinzelMBase::CloseFile() {
  std::scoped_lock step(FCommandLock);
  if (!IsOpened()) return false;
  BeginCommand(59);
  if (FinishCommand(horkFileClosed, 250)) return true;
  Log("THidInputVGTinzelMBase.CloseFile: failed.");
  return false;
}

bool THidInputVGTinzelMBase::CopyFileToRam(uint32_t Count) {
  std::scoped_lock step(FCommandLock);
  if (!IsOpened()) return false;
  BeginCommand(62);
  // Count goes little-endian into bytes 2 to 5: 300 gives 2C 01 00 00.
  for (int i = 0; i < 4; ++i) cmd.Bytes[2 + std::size_t(i)] = static_cast<uint8_t>(Count >> (8 * i));
  if (FinishCommand(horkFileToRamCopied, 100)) {
    // A successful copy resets FRamReadAttempts for the next read of the transfer RAM.
    FRamReadAttempts = 0;
    return true;
  }
  ColourLog("THidInputVGTinzelMBase.CopyFileToRam(%u): failed.", unsigned(Count));
  return false;
}

// id and Size are written only on success, from the values ParseReport stored for command 64
// during the wait.
bool THidInputVGTinzelMBase::GetFileInfo(std::string_view AFileName, uint32_t& id, uint32_t& Size) {
  std::scoped_lock step(FCommandLock);
  if (!IsOpened()) return false;
  BeginCommand(64);
  PutName(2, AFileName);
  if (!FinishCommand(horkFileInfoReceived, 1000)) {
    Log("THidInputVGTinzelMBase.GetFileInfo: failed.");
    return false;
  }
  Size = FFileSize;
  id = FFileId;
  return true;
}

bool THidInputVGTinzelMBase::SetPageNumberStr(std::string_view Text) {
  std::scoped_lock step(FCommandLock);
  if (!IsOpened()) return false;
  BeginCommand(70);
  PutName(2, Text);
  if (FinishCommand(horkPageNumberStrSet, 250)) return true;
  Log("THidInputVGTinzelMBase.SetPageNumberStr: failed.");
  return false;
}

// Param fills bytes 2 to 5, Size bytes 6 to 9, the name starts at byte 10 and Flag sits in byte
// 30.
bool THidInputVGTinzelMBase::ReloadBitmapFromBuffer(uint32_t Param, uint32_t Size, bool Flag, std::string_view Name) {
  std::scoped_lock step(FCommandLock);
  if (!IsOpened()) return false;
  BeginCommand(100);
  for (int i = 0; i < 4; ++i) {
    cmd.Bytes[2 + std::size_t(i)] = static_cast<uint8_t>(Param >> (8 * i));
    cmd.Bytes[6 + std::size_t(i)] = static_cast<uint8_t>(Size >> (8 * i));
  }
  PutName(10, Name);
  cmd.Bytes[30] = Flag ? 1 : 0;
  if (FinishCommand(horkBitmapFromBufferReloaded, 1000)) return true;
  Log("THidInputVGTinzelMBase.ReloadBitmapFromBuffer: failed.");
  return false;
}

bool THidInputVGTinzelMBase::EnableLcdButton(uint8_t ButtonCode, bool Enable) {
  std::scoped_lock step(FCommandLock);
  ColourLog("THidInputVGTinzelMBase.EnableLcdButton: button = %u, enable = %s", unsigned(ButtonCode),
            BoolText(Enable));
  // Only button codes 200 to 203 are sent; others fail without a command.
  if (!IsOpened() || ButtonCode < 200 || ButtonCode > 203) return false;
  BeginCommand(212);
  cmd.Bytes[2] = ButtonCode;
  cmd.Bytes[3] = Enable ? 1 : 0;
  if (FinishCommand(horkButtonEnabledStateSet, 250)) return true;
  Log("THidInputVGTinzelMBase.EnableLcdButton: failed.");
  return false;
}

// Answers from the runtime parameters when a nonzero value is stored for this serial. Otherwise it
// switches to configuration mode unless already there, asks with command 80, and lets TModeRestore
// put the earlier mode back. A result of 0 means failure or no free RAM, and the value is stored
// only when configuration mode was reached.
uint32_t THidInputVGTinzelMBase::GetRamFreeSpace() {
  std::scoped_lock step(FCommandLock);
  if (!IsOpened()) return 0;
  DriverGlobals* g = InstalledGlobals();
  // Every model of this class files its values under kind 11.
  TDeviceRuntimeParams* params = g && g->globDeviceRuntimeParams
                                     ? &g->globDeviceRuntimeParams->GetParams(dkVireoGlyphTinzelM, ResourceSerial())
                                     : nullptr;
  if (params && params->FreeRamSize != 0) {
    ColourLog("THidInputVGTinzelMBase.GetRamFreeSpace: free RAM size (2) is %d bytes.", int(params->FreeRamSize));
    return params->FreeRamSize;
  }
  bool answered = false;
  bool configuration = false;
  {
    TModeRestore restore(*this);
    const uint8_t before = restore.Before();
    configuration = before == kStatusConfiguration;
    if (configuration) {
      ColourLog("THidInputVGTinzelMBase.GetRamFreeSpace: pad is already in mode %d", int(before));
    } else {
      configuration = SetMode(hmConfigurationNoHourglass);
      ColourLog("THidInputVGTinzelMBase.GetRamFreeSpace: pad switched to configuration mode, switch result is %s",
                BoolText(configuration));
    }
    // Sent even when the switch failed; the answer is still returned, only not stored.
    BeginCommand(80);
    answered = FinishCommand(horkRamFreeSpaceReceived, 250);
  }
  if (!answered) {
    Log("THidInputVGTinzelMBase.GetRamFreeSpace: failed.");
    return 0;
  }
  if (configuration && params) {
    ColourLog("THidInputVGTinzelMBase.GetRamFreeSpace: free RAM size (1) is %d bytes.", int(FReceivedRamFreeSpace));
    params->FreeRamSize = FReceivedRamFreeSpace;
  } else {
    Log("THidInputVGTinzelMBase.GetRamFreeSpace: RAM size cannot be stored.");
  }
  return FReceivedRamFreeSpace;
}

// Returns 180 when the status shows the display rotated; 0 otherwise, including when no status
// could be read.
int32_t THidInputVGTinzelMBase::GetDisplayOrientation() {
  std::scoped_lock step(FCommandLock);
  if (!IsOpened()) return 0;
  const TPadStatus* status = GetStatusNew();
  return status && status->Rotated ? 180 : 0;
}

bool THidInputVGTinzelMBase::WasOpened() {
  std::scoped_lock step(FCommandLock);
  if (!IsOpened()) return false;
  const TPadStatus* status = GetStatusNew();
  // Reads bit 0 of the status open state.
  return status && (status->OpenState & 1) != 0;
}

// Reads a whole file through the transfer RAM in configuration-transparent mode. GetFileInfo gives
// the size, then up to kFileAttempts tries each open the file, copy and read repeatedly, and close
// it. A try counts only when exactly the stated size arrived; anything else clears Data. A 0-byte
// file completes at once with empty Data, and the outer TModeRestore puts standby or view back
// afterwards.
bool THidInputVGTinzelMBase::ReadResourceFile(std::string_view Name, std::string& Data) {
  std::scoped_lock step(FCommandLock);
  Data.clear();
  TModeRestore restore(*this);
  if (!QuerySetMode(hmConfigurationTransparent, kResourceModeTimeoutMs)) {
    Log("THidInputVGTinzelMBase.ReadResourceFile: QuerySetMode failed.");
    return false;
  }
  uint32_t id = 0, size = 0;
  if (!GetFileInfo(Name, id, size)) {
    Log("THidInputVGTinzelMBase.ReadResourceFile: GetFileInfo failed.");
    return false;
  }
  const std::string name(NameCut(Name));
  if (size > kMaxFileSize) {
    ColourLog("THidInputVGTinzelMBase.ReadResourceFile: file %s too large (%u bytes).", name.c_str(), unsigned(size));
    return false;
  }
  for (uint32_t attempt = 1; attempt <= kFileAttempts; ++attempt) {
    ColourLog("THidInputVGTinzelMBase.ReadResourceFile: reading file %s, attempt %d.", name.c_str(), int(attempt));
    if (!OpenFile(Name, 'r')) {
      Log("THidInputVGTinzelMBase.ReadResourceFile: OpenFile failed.");
      if (Gone()) return false;
      continue;
    }
    // An open file is closed on every way out.
    struct TFileClose {
      THidInputVGTinzelMBase* Pad;
      ~TFileClose() {
        if (Pad == nullptr) return;
        try {
          Pad->CloseFile();
        } catch (...) {
        }
      }
    } close{this};
    const uint32_t start = platform::TickCount();
    // The read stops at the size the pad told, or where it refuses.
    while (Data.size() < size && CopyFileToRam(kFileChunk)) {
      // An empty chunk ends the read early, and the result then fails the size check.
      const std::string chunk = ReadTransferRam(0);
      if (chunk.empty()) break;
      Data += chunk;
    }
    const unsigned took = unsigned(platform::TickCount() - start);
    // A chunk that runs past size also fails this check, since Data then exceeds size.
    const bool complete = Data.size() == size;
    if (complete) {
      ColourLog("THidInputVGTinzelMBase.ReadResourceFile: file %s received, size = %u, time = %u milliseconds.",
                name.c_str(), unsigned(Data.size()), took);
    } else {
      ColourLog(
          "THidInputVGTinzelMBase.ReadResourceFile: file %s received with error, size = %u, expected size = %u, "
          "time = %u milliseconds.",
          name.c_str(), unsigned(Data.size()), unsigned(size), took);
      Data.clear();
    }
    // The guard is disarmed before the explicit close, so the file is closed once and a failed
    // close can be logged.
    close.Pad = nullptr;
    if (!CloseFile()) Log("THidInputVGTinzelMBase.ReadResourceFile: CloseFile failed.");
    if (complete) return true;
    // A gone pad ends the retries; otherwise the next attempt reopens the file.
    if (Gone()) return false;
  }
  return false;
}

// Uses the cached copy only when the pad's file has the same size and, if an id was stored, the
// same id. A mismatch falls through to a full read, while a failed mode switch or info query is
// retried up to kFileAttempts times. A fresh read is stored with the id GetFileInfo left in
// FFileId. This guard is the outermost, so the nested reads restore nothing and the mode goes back
// once, at the end.
bool THidInputVGTinzelMBase::CachedReadResource(std::string_view ResourceName, std::string& Data) {
  std::scoped_lock step(FCommandLock);
  Data.clear();
  DriverGlobals* g = InstalledGlobals();
  TDeviceResourcesHolder* resources = g ? g->globDeviceResources.get() : nullptr;
  const std::string serial = ResourceSerial();
  std::string cached;
  uint32_t cachedId = 0;
  bool hasId = false;
  TModeRestore restore(*this);
  if (resources && resources->GetResource(dkVireoGlyphTinzelM, serial, ResourceName, cached, &cachedId, &hasId)) {
    for (int attempt = 1; attempt <= int(kFileAttempts); ++attempt) {
      if (!QuerySetMode(hmConfigurationTransparent, kResourceModeTimeoutMs)) {
        ColourLog("THidInputVGTinzelMBase.CachedReadResource: QuerySetMode failed (attempt %d).", attempt);
        if (Gone()) break;
        continue;
      }
      uint32_t id = 0, size = 0;
      if (!GetFileInfo(ResourceName, id, size)) {
        Log("THidInputVGTinzelMBase.CachedReadResource: GetFileInfo failed.");
        if (Gone()) break;
        continue;
      }
      if (size == cached.size() && (!hasId || id == cachedId)) {
        Data = std::move(cached);
        return true;
      }
      ColourLog("THidInputVGTinzelMBase.CachedReadResource: device file size = %d, stored file size = %d.", int(size),
                int(cached.size()));
      break;
    }
  }
  if (!ReadResourceFile(ResourceName, Data)) {
    Log("THidInputVGTinzelMBase.CachedReadResource: ReadResourceFile failed.");
    return false;
  }
  if (resources) {
    const uint32_t id = FFileId;
    resources->AddResource(dkVireoGlyphTinzelM, serial, ResourceName, Data, &id);
  }
  return true;
}

// Refuses a page whose stream plus decoded size exceeds the free RAM; an unknown free size (0)
// counts as kDefaultFreeRam, and the width is rounded up to even. For example, a 10000-byte stream
// at 801x480 needs 10000 + 480 * 802 * 2 = 779920. Then polling stops, the stream goes to the RAM
// buffer, the bitmap is reloaded into kPageBuffer and the page number is set, in that order.
TViewDocResult THidInputVGTinzelMBase::ShowPageFromStream(std::string_view PageNumber, std::string_view Stream,
                                                          uint32_t Width, uint32_t Height) {
  std::scoped_lock step(FCommandLock);
  uint64_t free = GetRamFreeSpace();
  if (free == 0) free = kDefaultFreeRam;
  const uint64_t needed = uint64_t(Stream.size()) + uint64_t(Height) * ((uint64_t(Width) + 1) / 2 * 2) * 2;
  if (needed > free) {
    Log("THidInputVGTinzelMBase.ShowPageFromStream: image too large.");
    return vdrImageTooLarge;
  }
  EnableButtonPoll(false);
  if (!SendToRamBuffer(Stream)) {
    Log("THidInputVGTinzelMBase.ShowPageFromStream: SendToRamBuffer failed.");
    return vdrError;
  }
  if (!ReloadBitmapFromBuffer(0, uint32_t(Stream.size()), true, kPageBuffer)) {
    Log("THidInputVGTinzelMBase.ShowPageFromStream: ReloadBitmapFromBuffer failed.");
    return vdrError;
  }
  if (!SetPageNumberStr(PageNumber)) {
    Log("THidInputVGTinzelMBase.ShowPageFromStream: SetPageNumberStr failed.");
    return vdrError;
  }
  return vdrSuccess;
}

TViewDocResult THidInputVGTinzelMBase::SetForegroundImage(std::string_view Stream) {
  std::scoped_lock step(FCommandLock);
  // Only the stream size is checked, against kDefaultFreeRam, without asking the pad.
  if (Stream.size() > kDefaultFreeRam) {
    Log("THidInputVGTinzelMBase.SetForegroundImage: image too large.");
    return vdrImageTooLarge;
  }
  EnableButtonPoll(false);
  if (!SendToRamBuffer(Stream)) {
    Log("THidInputVGTinzelMBase.SetForegroundImage: SendToRamBuffer failed.");
    return vdrError;
  }
  if (!ReloadBitmapFromBuffer(0, uint32_t(Stream.size()), true, kForegroundBuffer)) {
    Log("THidInputVGTinzelMBase.SetForegroundImage: ReloadBitmapFromBuffer failed.");
    return vdrError;
  }
  return vdrSuccess;
}

TViewDocResult THidInputVGTinzelMBase::ViewDocument(std::string_view PageNumber, const TBitmap& DocumentImage,
                                                    bool ShowSignButton, bool SetViewMode) {
  ProfilerScope profile("THidInputVGTinzelMBase.ViewDocument");
  std::scoped_lock step(FCommandLock);
  // TImgMaker works on a copy, so the caller's bitmap is never handed to it.
  TBitmap image = DocumentImage;
  TImgMaker maker(image);
  const bool converted = maker.Convert(false);
  ColourLog("THidInputVGTinzelMBase.ViewDocument: image size = %ux%u, ConvertResult = %s, data size = %u",
            unsigned(image.Width()), unsigned(image.Height()), BoolText(converted),
            unsigned(maker.DataStream().size()));
  TViewDocResult result = vdrError;
  if (!converted) {
    Log("THidInputVGTinzelMBase.ViewDocument: something went wrong.");
  } else {
    const auto& stream = maker.DataStream();
    result = ShowPageFromStream(PageNumber,
                                std::string_view(reinterpret_cast<const char*>(stream.data()), stream.size()),
                                uint32_t(image.Width()), uint32_t(image.Height()));
    // A successful page may also switch the pad to view mode, with the sign button when asked; a
    // failed switch turns the result into vdrError.
    if (result == vdrSuccess && SetViewMode && !SetMode(ShowSignButton ? hmViewDocSign : hmViewDoc)) {
      Log("THidInputVGTinzelMBase.ViewDocument: SetMode failed.");
      result = vdrError;
    }
  }
  Log("THidInputVGTinzelMBase.ViewDocument: exiting, result = " + std::to_string(int(result)));
  return result;
}

// With SignOnCurrentPage set, nothing is sent and true is returned, skipping the signature
// rectangle too. Otherwise a stored sign page is shown or, when there is none, a one-time
// foreground image. The rectangle is sent only when that step succeeded or there was nothing to
// show.
bool THidInputVGTinzelMBase::PrepareSignPage() {
  std::scoped_lock step(FCommandLock);
  Log("THidInputVGTinzelMBase.PrepareSignPage: entering.");
  DriverGlobals* g = InstalledGlobals();
  bool result = true;
  if (g == nullptr || !g->SignOnCurrentPage) {
    std::optional<std::vector<uint8_t>> page;
    std::string foreground, pageText;
    int32_t width = 0, height = 0;
    if (g) {
      std::scoped_lock hold(g->ValueLock);
      page = g->SignPageStream;
      width = g->SignPageWidth;
      height = g->SignPageHeight;
      pageText = g->DocumentText;
      // The foreground goes once, whether it arrives or not.
      if (!page) foreground = std::exchange(g->SignInfoForeground, std::string());
    }
    // Stays true when there is neither a page nor a foreground.
    bool preliminary = true;
    if (page) {
      // Negative stored sizes count as 0.
      preliminary = ShowPageFromStream(pageText,
                                       std::string_view(reinterpret_cast<const char*>(page->data()), page->size()),
                                       uint32_t(std::max(width, 0)), uint32_t(std::max(height, 0))) == vdrSuccess;
      // The free-RAM query may have passed through other modes: the sign
      // mode's handlers and receiving go back in place.
      SetDataHandler(true);
      EnableDataReceiving(hmSign);
    } else if (!foreground.empty()) {
      preliminary = SetForegroundImage(foreground) == vdrSuccess;
    }
    Log(std::string("THidInputVGTinzelMBase.PrepareSignPage: step A, preliminary result = ") + BoolText(preliminary));
    result = preliminary && THidInputVGEncryptedM::PrepareSignPage();
  }
  Log(std::string("THidInputVGTinzelMBase.PrepareSignPage: exiting, result = ") + BoolText(result));
  return result;
}

// Asks for the sign-on-page mode when signing on the current page or when a sign page stream is
// stored; otherwise returns 0.
uint8_t THidInputVGTinzelMBase::GetSignModeParam() {
  DriverGlobals* g = InstalledGlobals();
  if (g == nullptr) return 0;
  if (g->SignOnCurrentPage) return kStatusSignOnPage;
  std::scoped_lock hold(g->ValueLock);
  return g->SignPageStream ? kStatusSignOnPage : 0;
}

// The product id comes from the model table by kind; VID and serial pass through.
THidInputVGTinzelM::THidInputVGTinzelM(uint32_t VID, std::string Serial)
    : THidInputVGTinzelMBase(VID, ColourProductId(dkVireoGlyphTinzelM), std::move(Serial)) {}
THidInputVGTinzelM::THidInputVGTinzelM(uint32_t VID, std::string Serial, TPvPadCom& padCom)
    : THidInputVGTinzelMBase(VID, ColourProductId(dkVireoGlyphTinzelM), std::move(Serial), padCom) {}
THidInputVGTinzelM2::THidInputVGTinzelM2(uint32_t VID, std::string Serial)
    : THidInputVGTinzelMBase(VID, ColourProductId(dkVireoGlyphTinzelM2), std::move(Serial)) {}
THidInputVGTinzelM2::THidInputVGTinzelM2(uint32_t VID, std::string Serial, TPvPadCom& padCom)
    : THidInputVGTinzelMBase(VID, ColourProductId(dkVireoGlyphTinzelM2), std::move(Serial), padCom) {}
THidInputVGPurevon::THidInputVGPurevon(uint32_t VID, std::string Serial)
    : THidInputVGTinzelMBase(VID, ColourProductId(dkVireoGlyphPurevon), std::move(Serial)) {}
THidInputVGPurevon::THidInputVGPurevon(uint32_t VID, std::string Serial, TPvPadCom& padCom)
    : THidInputVGTinzelMBase(VID, ColourProductId(dkVireoGlyphPurevon), std::move(Serial), padCom) {}
THidInputVGPlushen::THidInputVGPlushen(uint32_t VID, std::string Serial)
    : THidInputVGTinzelMBase(VID, ColourProductId(dkVireoGlyphPlushen), std::move(Serial)) {}
THidInputVGPlushen::THidInputVGPlushen(uint32_t VID, std::string Serial, TPvPadCom& padCom)
    : THidInputVGTinzelMBase(VID, ColourProductId(dkVireoGlyphPlushen), std::move(Serial), padCom) {}

// The key services are not used; each factory builds its pad with the constructor that takes no
// TPvPadCom.
std::unique_ptr<THidInputBase> MakeHidInputVGTinzelM(uint32_t Vid, const std::string& Serial,
                                                     const THidV1KeyServices&) {
  return std::make_unique<THidInputVGTinzelM>(Vid, Serial);
}
std::unique_ptr<THidInputBase> MakeHidInputVGTinzelM2(uint32_t Vid, const std::string& Serial,
                                                      const THidV1KeyServices&) {
  return std::make_unique<THidInputVGTinzelM2>(Vid, Serial);
}
std::unique_ptr<THidInputBase> MakeHidInputVGPurevon(uint32_t Vid, const std::string& Serial,
                                                     const THidV1KeyServices&) {
  return std::make_unique<THidInputVGPurevon>(Vid, Serial);
}
std::unique_ptr<THidInputBase> MakeHidInputVGPlushen(uint32_t Vid, const std::string& Serial,
                                                     const THidV1KeyServices&) {
  return std::make_unique<THidInputVGPlushen>(Vid, Serial);
}

}  // namespace pvpad
