#pragma once
#include <atomic>
// The models with a colour display (kinds 11, 12, 14, 15): further pad modes
// (document view, configuration, dialog), a file system read through the
// transfer RAM and a local cache, pages and pictures sent into named RAM
// buffers, display buttons. Every command takes the object's command lock
// (CommandLock()), which is also what separates a button-poll cycle from the
// host's commands.
//
// Commands (byte 1) -> answer kind, ms waited:
//   1 mode: 5/0-1 view (with sign button)  horkModeSet 250
//           7/0-2 configuration (transparent, no hourglass)  horkModeSet 1000
//           10 dialog                      horkModeSet 250
//           6 sign on the stored page (GetSignModeParam, as sign mode)
//   54 copy RAM to buffer (HidInputVGEncryptedM.h)
//   58 open file: bytes 2-21 name, 22 mode character   horkFileOpened 250
//   59 close file                                      horkFileClosed 250
//   62 copy file to RAM: bytes 2-5 count               horkFileToRamCopied 100
//   64 file info: bytes 2-21 name; answer 3-6 size, 7-10 id  horkFileInfoReceived 1000
//   70 page number text: bytes 2-21                    horkPageNumberStrSet 250
//   80 free RAM; answer 3-6                            horkRamFreeSpaceReceived 250
//   100 reload bitmap from buffer: 2-5 param, 6-9 size, 10-29 name, 30 flag
//                                                      horkBitmapFromBufferReloaded 1000
//   212 display button: byte 2 code (200-203), 3 on/off  horkButtonEnabledStateSet 250
//   220 dialog scripts (HidInputVGTinzelMDialog.cpp)   horkDialogSuccess
// Answers 58 and 62 with a non-zero byte 2 are refusals (horkNone); so is 64.
// Names and texts are cut to 20 characters.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "devices/display/LcdHl.h"
#include "devices/hid/DialogScript.h"
#include "devices/hid/HidInputVGEncryptedM.h"
#include "platform/Bitmap.h"

namespace pvpad {

class THidInputVGTinzelMBase_ButtonPollThread;

class THidInputVGTinzelMBase : public THidInputVGEncryptedM {
 public:
  static constexpr std::size_t kNameLength = 20;
  static constexpr uint32_t kFileChunk = 4096;
  static constexpr uint32_t kFileAttempts = 3;
  // The largest pad file read (and cached).
  static constexpr uint32_t kMaxFileSize = 16u << 20;
  // The limit of a page when the pad tells no free RAM, and of a foreground.
  static constexpr uint32_t kDefaultFreeRam = 0x100000;
  static constexpr uint32_t kResourceModeTimeoutMs = 2000;
  // Pad status modes.
  static constexpr uint8_t kStatusStandBy = 1, kStatusView = 5, kStatusSignOnPage = 6, kStatusConfiguration = 7,
                           kStatusDialog = 10, kStatusNone = 255;
  // RAM buffer names.
  static constexpr std::string_view kPageBuffer = "Bmp_PdfPage";
  static constexpr std::string_view kForegroundBuffer = "Bmp_SignInfoFg";

  THidInputVGTinzelMBase(uint32_t VID, uint32_t PID, std::string Serial);
  THidInputVGTinzelMBase(uint32_t VID, uint32_t PID, std::string Serial, TPvPadCom& padCom);
  ~THidInputVGTinzelMBase() override;

  // Document view, configuration and dialog modes here, the rest as the
  // encrypted models; the button poll runs only in view and dialog modes.
  bool SetMode(THidMode Mode) override;
  THidInReportKind ParseReport(const THIDInReport& Report) override;
  // Width from bytes 3-4, height from bytes 5-6.
  bool ParseBitmapParamReport(const THIDInReport& Report) override;
  TPreviewClass GetSignaturePreviewClass() const override { return pcVGTinzel; }
  // The stored sign page or sign-info foreground, then the signature
  // rectangle; false when a transfer failed.
  bool PrepareSignPage() override;
  // 6 with a stored sign page or when signing on the page shown, else 0.
  uint8_t GetSignModeParam() override;

  // True once the pad's status shows the mode (stand-by 1, views 5,
  // configurations 7; other modes never match), switching when it does not.
  bool QuerySetMode(THidMode Mode, uint32_t Timeout);

  bool OpenFile(std::string_view Name, char Mode);
  bool CloseFile();
  bool CopyFileToRam(uint32_t Count);
  bool GetFileInfo(std::string_view AFileName, uint32_t& id, uint32_t& Size);
  bool SetPageNumberStr(std::string_view Text);
  bool ReloadBitmapFromBuffer(uint32_t Param, uint32_t Size, bool Flag, std::string_view Name);
  // Codes 200-203 only; others send nothing and give false.
  bool EnableLcdButton(uint8_t ButtonCode, bool Enable);

  // Free transfer RAM in bytes (0: no answer), learnt once a serial number.
  uint32_t GetRamFreeSpace();
  // 180 when the status says rotated, else 0.
  int32_t GetDisplayOrientation();
  // Another program had the pad open (status OpenState bit 0).
  bool WasOpened();

  // A pad file, read whole; Data empty on failure.
  bool ReadResourceFile(std::string_view Name, std::string& Data);
  // The same through the device-resource cache.
  bool CachedReadResource(std::string_view ResourceName, std::string& Data);

  // A document page: encoded, sent as "Bmp_PdfPage", then (SetViewMode) the view mode.
  TViewDocResult ViewDocument(std::string_view PageNumber, const TBitmap& DocumentImage, bool ShowSignButton,
                              bool SetViewMode);
  // An encoded page or foreground; stops at the first failed step.
  TViewDocResult ShowPageFromStream(std::string_view PageNumber, std::string_view Stream, uint32_t Width,
                                    uint32_t Height);
  TViewDocResult SetForegroundImage(std::string_view Stream);

  // The serial number the pad's values and files are filed under.
  std::string ResourceSerial() const;
  uint32_t ReceivedRamFreeSpace() const { return FReceivedRamFreeSpace; }
  uint32_t FileSize() const { return FFileSize; }
  uint32_t FileId() const { return FFileId; }

  // The button poll on or off; the previous state. Once it returns false no
  // poll cycle runs.
  bool EnableButtonPoll(bool Enabled);
  // The press the last status showed, or one a status read outside the poll
  // kept for it; handed out once (the poll's cycle).
  uint8_t TakeButtonEvent() { return FHeldButton.exchange(0); }
  // Waits for a display-button callback still running (none begins once the
  // poll is off); at once on the poll thread. With no lock of ours held.
  void WaitForButtonCallbacks();

  // Dialog scripts (command 220, DialogScript.h); HidInputVGTinzelMDialog.cpp.
  // A script by name (at most 19 characters) or from the buffer, loaded in
  // configuration mode; true once the pad's status shows it running.
  bool DialogLoadScript(int32_t baseMetaId, bool fromBuffer, const std::string& fileName);
  // Dialog mode.
  bool DialogExecuteScript();
  bool DialogGetLastEvent(int32_t& lastEvent);
  // A byte, 16-bit or 32-bit variable; false for an answer about other ids.
  bool DialogReadData(int32_t metaId, int32_t variableId, int32_t& data);
  // The pads take no writes: always false, nothing sent.
  bool DialogWriteData(int32_t metaId, int32_t variableId, int32_t data);
  bool DialogSetButtonGrayed(int32_t metaId);
  bool DialogSetGuiElement(int32_t metaId);
  bool DialogClear();

 protected:
  // The answer of a dialog-script command (220); HidInputVGTinzelMDialog.cpp.
  THidInReportKind ParseDialogReport(const THIDInReport& Report);

  // Starts a command in `cmd` (command byte set, the rest zero).
  void BeginCommand(uint8_t command);
  // Sends `cmd` and waits for the answer.
  bool FinishCommand(THidInReportKind kind, uint32_t timeout);
  // A name or text of at most 20 characters at `at`.
  void PutName(std::size_t at, std::string_view name);
  bool SetModeCommand(uint8_t mode, uint8_t subMode, uint32_t timeout, const char* failure);
  // Held (under the command lock) by the reads that switch a pad to the
  // configuration mode: on every way out a pad they switched goes back to
  // the mode its status showed first (stand-by, or the view with its last
  // sub-mode, the poll then on again). Nested ones leave it to the outer.
  class TModeRestore;
  int FModeRestoreDepth = 0;     // under the command lock
  uint64_t FModeCommandsSent = 0;  // mode commands sent, under the command lock

  std::unique_ptr<THidInputVGTinzelMBase_ButtonPollThread> FPollThread;
  uint32_t FReceivedRamFreeSpace = 0;
  uint32_t FFileSize = 0;
  uint32_t FFileId = 0;
  // The sub-mode of the last view switch (1: with sign button).
  uint8_t FLastViewSubMode = 0;
  // The pad clears its button event once a status is read: one read outside
  // the poll while it is on keeps the press here for the poll's next cycle.
  std::atomic<bool> FButtonPollOn{false};
  std::atomic<uint8_t> FHeldButton{0};

  // --- Document viewer and dialog scripts -----------------------------------
  // The last dialog answer (220), filled by ParseDialogReport.
  int32_t FDialogLastEvent = 0, FDialogMetaId = 0, FDialogVariableId = 0;
  uint8_t FDialogDataType = 0;
  uint32_t FDialogData = 0;
  // A built-in script (bytes 3-6 0xFFFFFFFF), 250 ms for its answer.
  bool RunBuiltinScript(TBuiltinScript script, int32_t metaId);
  bool SendDialogCommand(uint32_t timeoutMs);
  // ---------------------------------------------------------------------------
};

// The model classes: each fixes its product id from the model table.
class THidInputVGTinzelM final : public THidInputVGTinzelMBase {
 public:
  THidInputVGTinzelM(uint32_t VID, std::string Serial);
  THidInputVGTinzelM(uint32_t VID, std::string Serial, TPvPadCom& padCom);
};
class THidInputVGTinzelM2 final : public THidInputVGTinzelMBase {
 public:
  THidInputVGTinzelM2(uint32_t VID, std::string Serial);
  THidInputVGTinzelM2(uint32_t VID, std::string Serial, TPvPadCom& padCom);
};
class THidInputVGPurevon final : public THidInputVGTinzelMBase {
 public:
  THidInputVGPurevon(uint32_t VID, std::string Serial);
  THidInputVGPurevon(uint32_t VID, std::string Serial, TPvPadCom& padCom);
  bool ReadTime(uint32_t, TSystemTime&) override { return false; }
};
class THidInputVGPlushen final : public THidInputVGTinzelMBase {
 public:
  THidInputVGPlushen(uint32_t VID, std::string Serial);
  THidInputVGPlushen(uint32_t VID, std::string Serial, TPvPadCom& padCom);
};

}  // namespace pvpad
