#pragma once
// Every HID pad after the first generation: 65-byte feature commands with a
// 58-byte payload from byte 7, and pen reports 03 carrying two points and a
// run-length fragment of the pad's ink raster.
//
// Commands (byte 1) -> answer kind, ms waited:
//   1 mode (param 1 stand-by, 4/0 sign, 3 prepare)  horkModeSet 250
//   11 clock write (Length 7, bytes 7-13 BCD)        none
//   17 firmware version                              horkFirmwareVersionReceived 250
//   18 bitmap parameters                             horkBitmapParamReceived (caller's)
//   19 ink bitmap (bands of 8 rows)                  horkBitmapReceived (caller's)
//   20/21 preliminary/final document hash (32 bytes) 1000 / 60000
//   22 admin key (32 bytes)                          none
//   24 transfer RAM read (bytes 2-3 address)         horkTransferRamReceived 1500
//   36 clear transfer RAM                            horkTransferRamCleared 250
//   39 status                                        horkStatusReceived 250
//   40 unlock (key of at most 32 bytes)              horkDeviceUnlocked 250
//   56 copy data id to RAM                           horkCopyDataToRamReceived 1000
//   57 user input                                    horkUserInputReceived 250
//   101 signature rectangle                          horkSignatureRectangleCreated 250
//   120 brightness                                   horkBrightnessSet 2000
//   211 frame-buffer data (at most 57 bytes)         horkFramebufDataSent 250
#include <PVPad.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "capture/SignaturePreview.h"
#include "devices/hid/HidInputVG.h"
#include "devices/hid/HidPenDecryption.h"
#include "platform/Bitmap.h"
#include "record/HidReport03.h"
#include "record/SmoothData.h"

namespace pvpad {

struct TPadStatus {
  uint8_t PadLocked, AdminKeySet, PreDocHashSet, FinalDocHashSet, AesContextSet, Mode, Rotated, RsaSignStatus,
      ButtonEvent, BatteryState, RotationButtonVisible, Brightness, OpenState, UserScriptExecutionState;
};
static_assert(sizeof(TPadStatus) == 14);
using PPadStatus = TPadStatus*;

struct TBitmapParam {
  uint16_t Width = 0, Height = 0, Databytes = 0;
};

class THidInputVGEncrypted : public THidInputVG {
 public:
  static constexpr uint32_t kTransferRamTimeoutMs = 1500;
  static constexpr uint32_t kMaxRamReadRestarts = 3;
  static constexpr int kMaxBitmapSide = 4096;
  // The third generation's signature raster.
  static constexpr int kSignatureRasterWidth = 690, kSignatureRasterHeight = 184;

  THidInputVGEncrypted(uint32_t VID, uint32_t PID, std::string Serial);
  THidInputVGEncrypted(uint32_t VID, uint32_t PID, std::string Serial, TPvPadCom& padCom);
  ~THidInputVGEncrypted() override;

  bool Open() override;
  void Close() override;
  bool SetMode(THidMode Mode) override;
  uint32_t GetFeatureReportSize() override { return THIDInReport::kSize; }
  bool IsReportValid(const THIDInReport&) override { return true; }
  bool ParseClockReport(const THIDInReport& Report) override;
  bool WriteTime(const TSystemTime& Time) override;
  THidInReportKind ParseReport(const THIDInReport& Report) override;
  virtual bool ParseBitmapParamReport(const THIDInReport& Report);
  // The transfer RAM from Address on; empty after more than 3 restarts of
  // the current CopyDataToRam.
  virtual std::string ReadTransferRam(uint16_t Address);

  bool QueryFirmwareVersion(THidInputVGEncryptedFirmwareVersion& Data);
  std::string QueryFirmwareVersionString();
  bool ReadBitmapParam(uint32_t Timeout, TBitmapParam& BitmapParam);
  // The pad's ink bitmap encoded as typeOfPic (0 JPEG, 1 BMP), owned here
  // until the next call; null (LenOfImage 0) on failure.
  const uint8_t* ReadHighResBitmap(uint32_t Timeout, int typeOfPic, uint32_t& LenOfImage);
  bool SetPreliminaryDocumentHash(const uint8_t* Hash, uint32_t Size);
  bool SetFinalDocumentHash(const uint8_t* Hash, uint32_t Size);
  bool SetAdminKey(const uint8_t* Key, uint32_t Size);
  bool CopyDataToRam(uint8_t dataId);
  std::string GetEncryptedAesKey();
  std::string GetSignedDocHash() { return ReadRamData(1); }
  std::string ReadPublicKey() { return ReadRamData(2); }
  std::string ReadCertificate() { return ReadRamData(3); }
  std::string ReadNotaryInfo() { return ReadRamData(4); }
  // The 32-bit status of a 4-byte status answer; 0 otherwise.
  uint32_t GetStatus();
  const TPadStatus* GetStatusNew();
  uint8_t GetUserInput();
  bool Unlock(const std::string& Key);
  bool CreateSignatureRectangle(uint16_t X, uint16_t Y, uint16_t Width, uint16_t Height, uint32_t Color);
  bool SetBrightness(uint8_t Brightness);
  bool WriteBitmapData(uint16_t Address, uint32_t Size, const uint8_t* BitmapData, uint8_t WriteMode);
  void SetShowBitmapOnSign(bool value) { FShowBitmapOnSign = value; }
  // The display port: command 211 and the sign preparation (1/3).
  bool LcdWriteFrameBuffer(uint16_t address, uint16_t size, const uint8_t* data, uint8_t writeMode) override;
  bool LcdPrepareSignature(bool showOnSign) override;

  // The pen-data handler: frames into the driver's record.
  void OnHIDData(uint32_t p_device, uint32_t p_endPointId, const uint8_t* p_data, uint32_t p_dataLength);
  // Pen reports held while a data key is fetched: the longest fetch the
  // pad's time limits allow (preliminary hash 1000 ms, RAM clear 250, copy
  // 1000, four RAM reads of 1500 and three pauses of 100: 8550 ms) at a
  // report a millisecond, about 0.6 MB.
  static constexpr std::size_t kMaxHeldPenReports = 9000;
  // What the hold did since the decryption was set.
  struct THeldPenRelease {
    std::size_t Recorded = 0;  // held reports recorded decrypted
    std::size_t Dropped = 0;   // reports past the bound, lost
  };
  // The real-time decryption the handler asks about every pen report (null:
  // every report as received); set by the capture start. Held reports go.
  void SetPenDecryption(THidPenDecryption* decryption);
  // Once the decryption is no longer pending: records the reports held
  // meanwhile, decrypted, or drops them when no key came; before any later
  // report is recorded. Logs how many it recorded.
  THeldPenRelease ReleaseHeldPenReports();
  std::size_t HeldPenReports();
  uint32_t FrameTime() const { return FFrameTime; }
  // The time code of the next pen frame back to 0, under BioDataLock.
  void RestartFrameTime();
  const std::string& TransferRam() const { return FTransferRam; }
  const std::string& EncryptedAesKeyChunks() const { return FEncryptedAesKey; }
  const std::string& SignedDocHashChunks() const { return FSignedDocHash; }
  const std::string& CryptographicInfoChunks() const { return FCryptographicInfo; }
  const TBitmapParam& ReceivedBitmapParam() const { return FReceivedBitmapParam; }
  const TBitmap& HighResBitmap() const { return highResBitmap; }

 protected:
  // Installs the pen-data handler on an interface; with `receive` receiving
  // starts there too (interface 0 follows the mode instead).
  void InstallPenDataHandler(uint32_t endPoint, bool receive);
  // Removes it from every interface that has it; never throws.
  void RemovePenDataHandlers() noexcept;
  bool SendModeCommand(uint8_t param, const char* failure);
  bool SendHash(uint8_t command, const uint8_t* Hash, uint32_t Size, uint32_t timeout);
  std::string ReadRamData(uint8_t dataId);
  // Payload bytes of an answer: at most the 58 from byte 7 on.
  static uint16_t PayloadLength(const THIDInReport& Report);

  uint32_t ReceivedStatus = 0;
  bool FStatusHadLength4 = false;
  TPadStatus PadStatus{};
  uint8_t UserInput = 255;
  TBitmap highResBitmap;
  uint32_t ExpectedBitmapDataSize = 0;
  std::string FEncryptedAesKey, FSignedDocHash, FCryptographicInfo;
  std::string FTransferRam;
  uint16_t FTransferRamStart = 0;  // the address FTransferRam's first byte came from
  bool FTransferRamGap = false;    // an answer skipped bytes: the attempt failed
  THidInputVGEncryptedFirmwareVersion FFirmwareVersion{};
  std::string FFirmwareVersionString;
  bool FShowBitmapOnSign = false;
  // Stops a preview taken out of SignaturePreview and waits for it: called
  // outside SPCS, as the preview's thread may be painting.
  static void FreePreview(std::unique_ptr<TSignaturePreviewVGEncrypted> preview, bool log);

  // The live preview: the pen handler feeds it, sign mode replaces it.
  std::mutex SPCS;
  std::unique_ptr<TSignaturePreviewVGEncrypted> SignaturePreview;  // under SPCS
  TBitmapParam FReceivedBitmapParam;
  std::atomic<uint32_t> FFrameTime{0};  // written under BioDataLock
  uint32_t FRamReadAttempts = 0;
  std::string FHighResImage;  // the last ReadHighResBitmap result

 private:
  struct THeldPenReport {
    std::array<uint8_t, THIDReport03::kSize> Bytes;
    uint32_t TimeCode;  // that of its first point, taken when it came
  };
  // Two frames of a report; with `timeCode` at that time, else at FFrameTime.
  void AddPenFrames(const THIDReport03& report, const uint32_t* timeCode);
  // FHeldLock held for these three.
  void TakePenReport(THidPenDecryption& decryption, const uint8_t* data, const THIDReport03& report);
  void HoldPenReport(const uint8_t* data);
  void FlushHeldPenReports(THidPenDecryption& decryption, THidPenAction action);

  std::mutex m_handlerLock;  // FHandlerEndPoints
  std::vector<uint32_t> FHandlerEndPoints;
  std::atomic<THidPenDecryption*> FPenDecryption{nullptr};
  // FHeld and its counts. Taken by the handler around recording a pen
  // report while a decryption is set, so held reports go first; taken before
  // BioDataLock and the decryption's key lock.
  std::mutex FHeldLock;
  std::vector<THeldPenReport> FHeld;
  THeldPenRelease FHeldCounts;
};

}  // namespace pvpad
