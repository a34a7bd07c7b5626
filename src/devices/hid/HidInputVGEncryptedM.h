#pragma once
// The later encrypted models with several HID interfaces: sign mode with
// status polling, and bulk transfers into the pad's RAM over one writer
// thread per interface not named "Interface 2".
//   25 write RAM (by WriteFile, see HidWriterThread.h)
//   54 copy RAM to buffer (param, bytes 3-6 value) -> horkRamToBufferCopied 250
//   101 signature rectangle (each sign start) -> horkSignatureRectangleCreated 250
#include <memory>
#include <string_view>
#include <vector>

#include "devices/hid/HidInputVGEncrypted.h"
#include "devices/hid/HidWriterThread.h"

namespace pvpad {

class THidInputVGEncryptedM : public THidInputVGEncrypted {
 public:
  static constexpr uint32_t kRamSize = 4096;
  static constexpr uint32_t kPieceSize = 58;
  static constexpr uint32_t kHandOverTimeoutMs = 5000;
  static constexpr uint32_t kSignModeTimeoutMs = 30000;

  THidInputVGEncryptedM(uint32_t VID, uint32_t PID, std::string Serial);
  THidInputVGEncryptedM(uint32_t VID, uint32_t PID, std::string Serial, TPvPadCom& padCom);
  ~THidInputVGEncryptedM() override;

  void Close() override;
  bool SetMode(THidMode Mode) override;
  THidInReportKind ParseReport(const THIDInReport& Report) override;
  // What the pad shows at the sign start; false fails the start.
  virtual bool PrepareSignPage();
  virtual uint8_t GetSignModeParam() { return 0; }
  // The preview class of the model.
  virtual TPreviewClass GetSignaturePreviewClass() const { return pcVGEncrypted; }
  // The firmware the odd-width fix of a Roamix preview is chosen by; false
  // when the pad did not tell it.
  virtual bool OddFixFirmware(THidInputVGEncryptedFirmwareVersion&) { return false; }

  THidInputVGTinzelM_DeviceData* GetSibling(std::size_t Index);
  std::size_t SiblingCount();
  void SetDataHandler(bool Enable);
  bool WriteTransferRam(std::size_t Index, const uint8_t* Data, uint32_t Size, uint16_t Address);
  bool SendToRamBuffer(std::string_view Stream);
  bool CopyRamToBuffer(uint8_t Param, uint32_t Value);

 protected:
  bool EnsureSiblings();
  void FreeSiblings() noexcept;
  // Interfaces that take writes and pen reports.
  std::vector<uint32_t> UsableInterfaces();

  int64_t tt = 0, wt = 0, ct = 0;
  std::vector<std::unique_ptr<THidInputVGTinzelM_DeviceData>> FSiblings;
  bool FSiblingsAllocated = false;
};

// The black-and-white branch: the handler follows the sign mode, no clock.
class THidInputVGEncryptedM_BW : public THidInputVGEncryptedM {
 public:
  using THidInputVGEncryptedM::THidInputVGEncryptedM;
  bool SetMode(THidMode Mode) override;
  bool ReadTime(uint32_t, TSystemTime&) override { return false; }
  // Width from bytes 3-4, height from bytes 5-6.
  bool ParseBitmapParamReport(const THIDInReport& Report) override;
  uint8_t GetSignModeParam() override;
};

// The model classes: each fixes its product id from the model table.
class THidInputVGRoamix final : public THidInputVGEncryptedM_BW {
 public:
  THidInputVGRoamix(uint32_t VID, std::string Serial);
  THidInputVGRoamix(uint32_t VID, std::string Serial, TPvPadCom& padCom);
  TPreviewClass GetSignaturePreviewClass() const override { return pcVGRoamix; }
  // Asks the firmware version (command 17) once a pad object.
  bool OddFixFirmware(THidInputVGEncryptedFirmwareVersion& version) override;

 private:
  bool FFirmwareAsked = false, FFirmwareKnown = false;
  THidInputVGEncryptedFirmwareVersion FOddFixFirmware{};
};
class THidInputVGVintor final : public THidInputVGEncryptedM_BW {
 public:
  THidInputVGVintor(uint32_t VID, std::string Serial);
  THidInputVGVintor(uint32_t VID, std::string Serial, TPvPadCom& padCom);
  TPreviewClass GetSignaturePreviewClass() const override { return pcVGVintor; }
};
class THidInputVGVitalix final : public THidInputVGEncryptedM_BW {
 public:
  THidInputVGVitalix(uint32_t VID, std::string Serial);
  THidInputVGVitalix(uint32_t VID, std::string Serial, TPvPadCom& padCom);
  TPreviewClass GetSignaturePreviewClass() const override { return pcVGVitalix; }
};

}  // namespace pvpad
